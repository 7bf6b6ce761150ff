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
// A result line longer than this may not fit the width of a phone held upright (390 pixels).
constexpr std::size_t MaxLineCharacters = 56;
// A reason of the device's own (a database failure) is cut to this many bytes, or to the shorter
// length where the line would not fit, so that the parts of the line after it still show.
constexpr std::size_t OwnReasonLengths[] = {32, 20};

// Why an exchange failed: in full when the line says nothing else, else in a word or two.
std::string WhyItFailed(const PostOutcome& outcome, bool inFull) {
    switch (outcome.Status) {
        case PostStatus::NotReached:
            return inFull ? "the service could not be reached" : "unreachable";
        case PostStatus::TimedOut:
            return inFull ? "no answer in time" : "no answer";
        case PostStatus::ErrorStatus:
            return (inFull ? "the service answered with error " : "error ") +
                   std::to_string(outcome.HttpStatus);
        case PostStatus::ReplyTooLong:
            return inFull ? "the reply was too long" : "reply too long";
        case PostStatus::SecureConnectionFailed:
            return inFull ? "the secure connection failed" : "insecure connection";
        case PostStatus::BadAddress:
            return inFull ? "the service address is not usable" : "bad address";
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
    std::size_t OwnReasonLength = OwnReasonLengths[0];
};

std::string UploadPart(const SyncStepEnd& upload, const Wording& wording) {
    const bool withReason = wording.UploadReason;
    switch (upload.What) {
        case Kind::ExchangeFailed:
            return withReason ? "Upload failed (" + WhyItFailed(upload.Outcome, false) + ")"
                              : "Upload failed";
        case Kind::NotRun:
            return withReason ? "Upload not sent (" +
                                    data::Utf8Text::Shortened(upload.Reason, wording.OwnReasonLength) + ")"
                              : "Upload not sent";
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
        case Kind::Unchanged:
            return "unchanged";
        case Kind::NotSaved:
            return "not saved";
        case Kind::Refused:
            // The short form still says why the list that came was not taken.
            return withReason ? "refused (malformed)" : "malformed";
        case Kind::NotStored:
            return because("not stored", data::Utf8Text::Shortened(list.Reason, wording.OwnReasonLength));
        case Kind::ExchangeFailed:
            return because("failed", WhyItFailed(list.Outcome, false));
        case Kind::NotRun:
            break;
    }
    return because("failed", data::Utf8Text::Shortened(list.Reason, wording.OwnReasonLength));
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
// failed alike are one failure. Where the line would be too long, reasons are left out: the
// upload's first, then the lists'.
std::string MainMenuPage::SyncResultLine(const data::SyncOutcome& run) {
    if (FailedAlike(run.Upload, run.CatalogList) && FailedAlike(run.Upload, run.LookupList)) {
        return std::string(SyncFailedText) + ": " + WhyItFailed(run.Upload.Outcome, true) + ".";
    }
    // With the reasons of: the upload and the lists, the lists, the upload, none; a reason of the
    // device's own cut shorter before it is left out.
    std::string line;
    for (const auto& [uploadReason, listReasons] :
         {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
        for (const std::size_t length : OwnReasonLengths) {
            const Wording wording{uploadReason, listReasons, length};
            line = UploadPart(run.Upload, wording) + ", " + ListsPart(run, wording) + ".";
            if (data::Utf8Text::CodePointCount(line) <= MaxLineCharacters) return line;
        }
    }
    return line;
}

// The window stays painted and says which step runs, and input made meanwhile is dropped, so that
// no click waits to act once the run is over.
void MainMenuPage::SyncWithServer(toolkit::Element&, const toolkit::EventArgs&) {
    toolkit::Notices::DescribeFailure(std::string(SyncFailedText));
    toolkit::BusyRun run(StepText(Step::Upload));
    const data::SyncOutcome outcome = data::Synchronisation::Run(
        Settings, {[&run](Step step) { run.Step(StepText(step)); }, [] { toolkit::BusyRun::KeepPainted(); }});
    // Shown before the run ends, so that it is on screen as soon as input is taken again.
    toolkit::Notices::ShowOnOneLine(SyncResultLine(outcome));
}

}  // namespace quillmere::app
