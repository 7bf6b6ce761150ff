#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "app/MainMenuPage.h"
#include "data/Synchronisation.h"
#include "data/Utf8Text.h"
#include "toolkit/BusyRun.h"
#include "toolkit/Notices.h"

namespace quillmere::app {
namespace {

using data::PostOutcome;
using data::PostStatus;
using data::SyncStepEnd;
using Kind = data::SyncStepEnd::Kind;
using Step = data::Synchronisation::Step;

// What the menu says while a run lasts, step by step.
std::string StepText(Step step) {
    switch (step) {
        case Step::Upload:
            return "Synchronising: sending the upload\u2026";
        case Step::CatalogList:
            return "Synchronising: asking for the catalogue list\u2026";
        case Step::LookupList:
            return "Synchronising: asking for the question list\u2026";
        case Step::Imports:
            break;
    }
    return "Synchronising: reading the new lists\u2026";
}

constexpr std::string_view SyncFailedText = "Synchronisation failed";
// How far a reason of the device's own (a database failure) is cut, so that the parts of the line
// after it still show: whole up to the longer length; its cause alone (its first clause: "the
// database folder is read-only", without what follows from it); the cause without its article; the
// cause cut to the shorter length with an ellipsis.
enum class Cut { None, Cause, Bare, Short };
constexpr std::size_t LongReason = 40;
constexpr std::size_t ShortReason = 20;
// Where the cause of a reason ends and what follows from it begins.
constexpr std::string_view ClauseBreaks[] = {", ", "; ", " ("};

std::string CutReason(std::string_view reason, Cut cut) {
    if (cut == Cut::None) return data::Utf8Text::Shortened(std::string(reason), LongReason);
    std::size_t end = reason.size();
    for (const std::string_view boundary : ClauseBreaks) end = std::min(end, reason.find(boundary));
    std::string_view cause = reason.substr(0, end);
    if (cut != Cut::Cause && cause.starts_with("the ")) cause.remove_prefix(4);
    return data::Utf8Text::Shortened(std::string(cause), cut == Cut::Short ? ShortReason : LongReason);
}

// Why an exchange failed: in full when the line says nothing else, else in a word or two.
std::string WhyItFailed(const PostOutcome& outcome, bool inFull) {
    switch (outcome.Status) {
        case PostStatus::NotReached:
            return inFull ? "the service could not be reached" : "unreachable";
        case PostStatus::TimedOut:
            return inFull ? "no answer in time" : "out of time";
        case PostStatus::CutShort:
            return inFull ? "the replies came cut short" : "reply cut short";
        case PostStatus::ErrorStatus:
            return (inFull ? "the service answered with error " : "error ") +
                   std::to_string(outcome.HttpStatus);
        case PostStatus::ReplyTooLong:
            return inFull ? "the reply was too long" : "reply too long";
        case PostStatus::SecureConnectionFailed:
            return inFull ? "the secure connection failed" : "insecure connection";
        case PostStatus::BadAddress:
            return inFull ? "the service address is not usable" : "bad address";
        case PostStatus::GivenUp:
            return inFull ? "it was stopped" : "stopped";
        case PostStatus::Succeeded:
        case PostStatus::NotKept:
        case PostStatus::Failed:
            break;
    }
    return inFull ? "the exchange failed" : "exchange failed";
}

// How much of the reasons a line says.
struct Wording {
    bool UploadReason = true;
    bool ListReasons = true;
    Cut ReasonCut = Cut::None;
    // The upload that did not go, however: "Upload failed" (the last resort of a crowded line).
    bool UploadFailedOnly = false;
};

std::string UploadPart(const SyncStepEnd& upload, const Wording& wording) {
    const bool withReason = wording.UploadReason;
    if (wording.UploadFailedOnly && upload.What != Kind::Done) return "Upload failed";
    switch (upload.What) {
        case Kind::ExchangeFailed:
            if (upload.Outcome.Status == PostStatus::TimedOut && withReason) return "Upload out of time";
            return withReason ? "Upload failed (" + WhyItFailed(upload.Outcome, false) + ")"
                              : "Upload failed";
        case Kind::NotRun:
            return withReason ? "Upload not sent (" + CutReason(upload.Reason, wording.ReasonCut) + ")"
                              : "Upload not sent";
        case Kind::OutOfTime:
            return "Upload not sent (out of time)";
        case Kind::GivenUp:
            return "Upload not sent (stopped)";
        default:
            return "Upload sent";
    }
}

std::string ListState(const SyncStepEnd& list, const Wording& wording) {
    const bool withReason = wording.ListReasons;
    const auto because = [withReason](std::string state, const std::string& reason) {
        return withReason ? state + " (" + reason + ")" : state;
    };
    switch (list.What) {
        case Kind::Done:
            return "updated";
        case Kind::Emptied:
            return "emptied";
        case Kind::FileNotSaved:
            // The table took the list: the short form still says that its file is the old one.
            return withReason ? "stored (file not saved)" : "file not saved";
        case Kind::Unchanged:
            return "unchanged";
        case Kind::NotSaved:
            return "not saved";
        case Kind::Refused:
            // The short form still says why the list that came was not taken.
            return withReason ? "refused (malformed)" : "malformed";
        case Kind::NotStored:
            return because("not stored", CutReason(list.Reason, wording.ReasonCut));
        case Kind::OutOfTime:
        case Kind::GivenUp:
            return "not asked";
        case Kind::ExchangeFailed:
            // Which list ran out of time or broke off is said even where reasons are left out.
            if (list.Outcome.Status == PostStatus::TimedOut) return "out of time";
            if (list.Outcome.Status == PostStatus::CutShort) return withReason ? "came cut short" : "cut short";
            return because("failed", WhyItFailed(list.Outcome, false));
        case Kind::NotRun:
            break;
    }
    return because("failed", CutReason(list.Reason, wording.ReasonCut));
}

std::string ListsPart(const data::SyncOutcome& run, const Wording& wording) {
    const std::string catalog = ListState(run.CatalogList, wording);
    const std::string lookup = ListState(run.LookupList, wording);
    return catalog == lookup ? "lists " + catalog : "catalogue " + catalog + ", questions " + lookup;
}

bool FailedAlike(const SyncStepEnd& a, const SyncStepEnd& b) {
    return a.What == Kind::ExchangeFailed && b.What == Kind::ExchangeFailed &&
           a.Outcome.Status == b.Outcome.Status && a.Outcome.HttpStatus == b.Outcome.HttpStatus;
}

}  // namespace

// How the upload went, then the two lists (together when they ended alike). Three exchanges that
// failed alike are one failure. Where the line would not fit, a reason of the device's own is cut
// to its cause, then the upload's reason is left out, then causes are cut short, then the lists'
// reasons are left out: what the user can act on (a read-only folder, say) stays longest. Which
// list ran out of time, broke off, was malformed or kept its old file is said in every wording.
std::string MainMenuPage::SyncResultLine(const data::SyncOutcome& run) {
    if (FailedAlike(run.Upload, run.CatalogList) && FailedAlike(run.Upload, run.LookupList)) {
        return std::string(SyncFailedText) + ": " + WhyItFailed(run.Upload.Outcome, true) + ".";
    }
    static constexpr Wording Wordings[] = {
        {true, true, Cut::None},   {true, true, Cut::Cause},   {true, true, Cut::Bare},
        {false, true, Cut::None},  {false, true, Cut::Cause},  {false, true, Cut::Bare},
        {false, true, Cut::Bare, true},
        {true, true, Cut::Short},  {false, true, Cut::Short},  {true, false, Cut::None},
        {true, false, Cut::Cause}, {true, false, Cut::Bare},   {true, false, Cut::Short},
        {false, false, Cut::None}, {false, false, Cut::None, true},
    };
    std::string line;
    for (const Wording& wording : Wordings) {
        line = UploadPart(run.Upload, wording) + ", " + ListsPart(run, wording) + ".";
        if (toolkit::Notices::FitsOnOneLine(line)) return line;
    }
    return line;
}

// The window stays painted and says which step runs, and input made meanwhile is dropped, so that
// no click waits to act once the run is over. A window the user closes meanwhile ends the run at
// once, and then closes.
void MainMenuPage::SyncWithServer(toolkit::Element&, const toolkit::EventArgs&) {
    toolkit::Notices::DescribeFailure(std::string(SyncFailedText));
    toolkit::BusyRun run(StepText(Step::Upload));
    const data::SyncOutcome outcome =
        data::Synchronisation::Run(Settings, {[&run](Step step) { run.Step(StepText(step)); },
                                              [] { toolkit::BusyRun::KeepPainted(); },
                                              [] { return toolkit::BusyRun::CloseAsked(); }});
    // Shown before the run ends, so that it is on screen as soon as input is taken again.
    toolkit::Notices::ShowOnOneLine(SyncResultLine(outcome));
}

}  // namespace quillmere::app
