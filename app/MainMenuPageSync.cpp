#include <string>
#include <string_view>

#include "app/MainMenuPage.h"
#include "data/Synchronisation.h"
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
// A reason of the device's own (a database failure) is cut to this many bytes, so that the parts of
// the line after it still show.
constexpr std::size_t MaxOwnReasonLength = 32;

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

std::string OwnReason(std::string reason) {
    if (reason.size() <= MaxOwnReasonLength) return reason;
    std::size_t cut = MaxOwnReasonLength;
    while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0U) == 0x80U) --cut;
    reason.erase(cut);
    return reason + "\u2026";
}

std::string UploadPart(const SyncStepEnd& upload) {
    switch (upload.What) {
        case Kind::ExchangeFailed:
            return "Upload failed (" + WhyItFailed(upload.Outcome, false) + ")";
        case Kind::NotRun:
            return "Upload not sent (" + OwnReason(upload.Reason) + ")";
        default:
            return "Upload sent";
    }
}

std::string ListState(const SyncStepEnd& list) {
    switch (list.What) {
        case Kind::Done:
            return "updated";
        case Kind::Unchanged:
            return "unchanged";
        case Kind::NotSaved:
            return "not saved";
        case Kind::ExchangeFailed:
            return "failed (" + WhyItFailed(list.Outcome, false) + ")";
        case Kind::NotRun:
            break;
    }
    return "failed (" + OwnReason(list.Reason) + ")";
}

bool FailedAlike(const SyncStepEnd& a, const SyncStepEnd& b) {
    return a.What == Kind::ExchangeFailed && b.What == Kind::ExchangeFailed &&
           a.Outcome.Status == b.Outcome.Status && a.Outcome.HttpStatus == b.Outcome.HttpStatus;
}

// One short line: how the upload went, then the two lists (together when they ended alike). Three
// exchanges that failed alike are one failure. It names no value that was sent.
std::string ResultLine(const data::SyncOutcome& run) {
    if (FailedAlike(run.Upload, run.CatalogList) && FailedAlike(run.Upload, run.LookupList)) {
        return std::string(SyncFailedText) + ": " + WhyItFailed(run.Upload.Outcome, true) + ".";
    }
    const std::string catalog = ListState(run.CatalogList);
    const std::string lookup = ListState(run.LookupList);
    const std::string lists =
        catalog == lookup ? "lists " + catalog : "catalogue " + catalog + ", questions " + lookup;
    return UploadPart(run.Upload) + ", " + lists + ".";
}

}  // namespace

// The window stays painted and says which step runs, and input made meanwhile is dropped, so that
// no click waits to act once the run is over.
void MainMenuPage::SyncWithServer(toolkit::Element&, const toolkit::EventArgs&) {
    toolkit::Notices::DescribeFailure(std::string(SyncFailedText));
    toolkit::BusyRun run(StepText(Step::Upload));
    const data::SyncOutcome outcome = data::Synchronisation::Run(
        Settings, {[&run](Step step) { run.Step(StepText(step)); }, [] { toolkit::BusyRun::KeepPainted(); }});
    // Shown before the run ends, so that it is on screen as soon as input is taken again.
    toolkit::Notices::ShowOnOneLine(ResultLine(outcome));
}

}  // namespace quillmere::app
