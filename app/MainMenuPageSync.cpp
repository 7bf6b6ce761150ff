#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/MainMenuPage.h"
#include "data/HistoryRow.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/ReplyFile.h"
#include "data/StoreFailureText.h"
#include "data/TextFormats.h"
#include "data/TimeMark.h"
#include "data/UploadBlock.h"
#include "data/WebService.h"
#include "toolkit/BusyRun.h"
#include "toolkit/Notices.h"

namespace quillmere::app {
namespace {

using data::PostOutcome;
using data::PostStatus;

// What the menu says while a run lasts, step by step.
constexpr std::string_view UploadStep = "Synchronising: sending the upload\u2026";
constexpr std::string_view CatalogStep = "Synchronising: asking for the catalogue list\u2026";
constexpr std::string_view LookupStep = "Synchronising: asking for the question list\u2026";
constexpr std::string_view ImportStep = "Synchronising: reading the new lists\u2026";
constexpr std::string_view SyncFailedText = "Synchronisation failed";
// A reason of the device's own (a database failure) is cut to this many bytes, so that the parts of
// the line after it still show.
constexpr std::size_t MaxOwnReasonLength = 32;

// How one step of the run ended.
struct StepEnd {
    enum class Kind {
        Done,            // the upload was accepted, or a list was saved over its file
        Unchanged,       // the service sent no list: the file and table stay
        NotSaved,        // a list came but its file could not be written
        ExchangeFailed,  // see Outcome
        NotRun,          // a failure on the device kept the step from its exchange; see Reason
    };
    Kind What = Kind::NotRun;
    PostOutcome Outcome;
    std::string Reason;
};

StepEnd Ended(StepEnd::Kind what) { return StepEnd{what, {}, {}}; }
StepEnd NotRun(std::string reason) { return StepEnd{StepEnd::Kind::NotRun, {}, std::move(reason)}; }

StepEnd ExchangeEnd(PostOutcome outcome) {
    if (outcome.Status == PostStatus::Succeeded) return Ended(StepEnd::Kind::Done);
    if (outcome.Status == PostStatus::NotKept) return Ended(StepEnd::Kind::NotSaved);
    return StepEnd{StepEnd::Kind::ExchangeFailed, std::move(outcome), {}};
}

// Uploads the history of every stored entry (nothing is ever marked as sent). A history that cannot
// be read ends the step before its exchange, and only this step.
StepEnd SendUpload(const data::AppSettings& settings, const data::ExchangeHooks& hooks) {
    data::WebForm form;
    try {
        const std::vector<data::HistoryRow> rows = data::LocalStore::BuildHistoryRows();
        std::string block = data::UploadBlock::Build(settings.Setting5, rows, data::TimeMark::PlatformText());
        form = data::WebService::BuildUploadForm(settings.Setting1, settings.Setting2, settings.Setting5);
        std::string length = std::to_string(data::UploadBlock::CountUtf16Units(block));
        form.push_back({std::string(data::WebService::TextField), std::move(block)});
        form.push_back({std::string(data::WebService::LengthField), std::move(length)});
    } catch (const std::exception& failure) {
        return NotRun(data::StoreFailureText(failure));
    }
    return ExchangeEnd(data::WebService::PostFormWithOutcome(data::WebService::SyncAddress(), form, hooks));
}

// Asks the service for one list file. A non-empty reply is the whole new content of that file: it goes
// into the file as it arrives, and replaces the old one only once the exchange succeeded, so that
// no more than a piece of it is ever held.
StepEnd DownloadList(const data::AppSettings& settings, std::string_view fileName, data::ExchangeHooks hooks) {
    try {
        data::ReplyFile file(data::ListImport::ListFolderName, fileName);
        hooks.Receiver = &file;
        StepEnd end = ExchangeEnd(data::WebService::PostFormWithOutcome(
            data::WebService::SyncAddress(),
            data::WebService::BuildDownloadForm(settings.Setting1, settings.Setting2, std::string(fileName)), hooks));
        if (end.What != StepEnd::Kind::Done) return end;
        if (file.Empty()) return Ended(StepEnd::Kind::Unchanged);
        return Ended(file.Commit() ? StepEnd::Kind::Done : StepEnd::Kind::NotSaved);
    } catch (const std::exception& failure) {
        return NotRun(failure.what());
    }
}

// Reads a saved list into its table; a failure there is this list's only.
void Import(StepEnd& list, void (*import)()) {
    if (list.What != StepEnd::Kind::Done) return;
    try {
        import();
    } catch (const std::exception& failure) {
        list = NotRun(data::StoreFailureText(failure));
    }
}

// Why an exchange failed: in full when the line says nothing else, else in a word or two.
std::string WhyItFailed(const PostOutcome& outcome, bool inFull) {
    switch (outcome.Status) {
        case PostStatus::NotReached:
            return inFull ? "the service could not be reached" : "unreachable";
        case PostStatus::TimedOut:
            return inFull ? "no answer in time" : "no answer";
        case PostStatus::ErrorStatus:
            return (inFull ? "the service answered with error " : "error ") + std::to_string(outcome.HttpStatus);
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

std::string UploadPart(const StepEnd& upload) {
    switch (upload.What) {
        case StepEnd::Kind::ExchangeFailed:
            return "Upload failed (" + WhyItFailed(upload.Outcome, false) + ")";
        case StepEnd::Kind::NotRun:
            return "Upload not sent (" + OwnReason(upload.Reason) + ")";
        default:
            return "Upload sent";
    }
}

std::string ListState(const StepEnd& list) {
    switch (list.What) {
        case StepEnd::Kind::Done:
            return "updated";
        case StepEnd::Kind::Unchanged:
            return "unchanged";
        case StepEnd::Kind::NotSaved:
            return "not saved";
        case StepEnd::Kind::ExchangeFailed:
            return "failed (" + WhyItFailed(list.Outcome, false) + ")";
        case StepEnd::Kind::NotRun:
            break;
    }
    return "failed (" + OwnReason(list.Reason) + ")";
}

bool FailedAlike(const StepEnd& a, const StepEnd& b) {
    return a.What == StepEnd::Kind::ExchangeFailed && b.What == StepEnd::Kind::ExchangeFailed &&
           a.Outcome.Status == b.Outcome.Status && a.Outcome.HttpStatus == b.Outcome.HttpStatus;
}

// One short line: how the upload went, then the two lists (together when they ended alike). Three
// exchanges that failed alike are one failure. It names no value that was sent.
std::string ResultLine(const StepEnd& upload, const StepEnd& catalog, const StepEnd& lookup) {
    if (FailedAlike(upload, catalog) && FailedAlike(upload, lookup)) {
        return std::string(SyncFailedText) + ": " + WhyItFailed(upload.Outcome, true) + ".";
    }
    const std::string catalogState = ListState(catalog);
    const std::string lookupState = ListState(lookup);
    const std::string lists = catalogState == lookupState ? "lists " + catalogState
                                                          : "catalogue " + catalogState + ", questions " + lookupState;
    return UploadPart(upload) + ", " + lists + ".";
}

}  // namespace

// One run on the main thread: upload, catalogue request, question list request, then the imports of
// the lists saved, catalogue first. A step that fails does not stop the next. The window stays
// painted and says which step runs, and input made meanwhile is dropped, so that no click waits to
// act once the run is over.
void MainMenuPage::SyncWithServer(toolkit::Element&, const toolkit::EventArgs&) {
    toolkit::Notices::DescribeFailure(std::string(SyncFailedText));
    toolkit::BusyRun run{std::string(UploadStep)};
    const data::ExchangeHooks hooks{nullptr, [] { toolkit::BusyRun::KeepPainted(); }};

    const StepEnd upload = SendUpload(Settings, hooks);
    run.Step(std::string(CatalogStep));
    StepEnd catalog = DownloadList(Settings, data::ListImport::CatalogListFile, hooks);
    run.Step(std::string(LookupStep));
    StepEnd lookup = DownloadList(Settings, data::ListImport::LookupListFile, hooks);
    if (catalog.What == StepEnd::Kind::Done || lookup.What == StepEnd::Kind::Done) {
        run.Step(std::string(ImportStep));
        Import(catalog, &data::TextFormats::ImportCatalogItems);
        Import(lookup, &data::TextFormats::ImportLookupItems);
    }
    // Shown before the run ends, so that it is on screen as soon as input is taken again.
    toolkit::Notices::ShowOnOneLine(ResultLine(upload, catalog, lookup));
}

}  // namespace quillmere::app
