#include "data/Synchronisation.h"

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "data/HistoryRow.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/ReplyFile.h"
#include "data/StoreFailureText.h"
#include "data/TextFormats.h"
#include "data/TimeMark.h"
#include "data/UploadBlock.h"

namespace quillmere::data {
namespace {

using Kind = SyncStepEnd::Kind;

SyncStepEnd Ended(Kind what) { return SyncStepEnd{what, {}, {}}; }
SyncStepEnd NotRun(std::string reason) { return SyncStepEnd{Kind::NotRun, {}, std::move(reason)}; }

SyncStepEnd ExchangeEnd(PostOutcome outcome) {
    if (outcome.Status == PostStatus::Succeeded) return Ended(Kind::Done);
    if (outcome.Status == PostStatus::NotKept) return Ended(Kind::NotSaved);
    return SyncStepEnd{Kind::ExchangeFailed, std::move(outcome), {}};
}

// A history that cannot be read ends this step before its exchange, and only this step.
SyncStepEnd SendUpload(const AppSettings& settings, const ExchangeHooks& hooks) {
    WebForm form;
    try {
        const std::vector<HistoryRow> rows = LocalStore::BuildHistoryRows();
        std::string block = UploadBlock::Build(settings.Setting5, rows, TimeMark::PlatformText());
        form = WebService::BuildUploadForm(settings.Setting1, settings.Setting2, settings.Setting5);
        std::string length = std::to_string(UploadBlock::CountUtf16Units(block));
        form.push_back({std::string(WebService::TextField), std::move(block)});
        form.push_back({std::string(WebService::LengthField), std::move(length)});
    } catch (const std::exception& failure) {
        return NotRun(StoreFailureText(failure));
    }
    return ExchangeEnd(WebService::PostFormWithOutcome(WebService::SyncAddress(), form, hooks));
}

// A non-empty reply to a list request is the whole new content of that file.
SyncStepEnd DownloadList(const AppSettings& settings, std::string_view fileName, ExchangeHooks hooks) {
    try {
        ReplyFile file(ListImport::ListFolderName, fileName);
        hooks.Receiver = &file;
        SyncStepEnd end = ExchangeEnd(WebService::PostFormWithOutcome(
            WebService::SyncAddress(),
            WebService::BuildDownloadForm(settings.Setting1, settings.Setting2, std::string(fileName)),
            hooks));
        if (end.What != Kind::Done) return end;
        if (file.Empty()) return Ended(Kind::Unchanged);
        return Ended(file.Commit() ? Kind::Done : Kind::NotSaved);
    } catch (const std::exception& failure) {
        return NotRun(failure.what());
    }
}

// Reads a saved list into its table; a failure there is this list's only.
void Import(SyncStepEnd& list, void (*import)()) {
    if (list.What != Kind::Done) return;
    try {
        import();
    } catch (const std::exception& failure) {
        list = NotRun(StoreFailureText(failure));
    }
}

}  // namespace

SyncOutcome Synchronisation::Run(const AppSettings& settings, const Hooks& hooks) {
    const auto starts = [&hooks](Step step) {
        if (hooks.StepStarts) hooks.StepStarts(step);
    };
    const ExchangeHooks exchange{nullptr, hooks.WhileWaiting};
    SyncOutcome outcome;
    starts(Step::Upload);
    outcome.Upload = SendUpload(settings, exchange);
    starts(Step::CatalogList);
    outcome.CatalogList = DownloadList(settings, ListImport::CatalogListFile, exchange);
    starts(Step::LookupList);
    outcome.LookupList = DownloadList(settings, ListImport::LookupListFile, exchange);
    if (outcome.CatalogList.What == Kind::Done || outcome.LookupList.What == Kind::Done) {
        starts(Step::Imports);
        Import(outcome.CatalogList, &TextFormats::ImportCatalogItems);
        Import(outcome.LookupList, &TextFormats::ImportLookupItems);
    }
    return outcome;
}

}  // namespace quillmere::data
