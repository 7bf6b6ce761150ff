#include "data/Synchronisation.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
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

// Whether the run's time is spent, so that the next step's exchange would not even start.
bool OutOfTime(const ExchangeHooks& hooks) {
    return hooks.Deadline && std::chrono::steady_clock::now() >= *hooks.Deadline;
}

// Why the next step's exchange is not started, if it is not.
std::optional<Kind> NotStarted(const ExchangeHooks& hooks) {
    if (hooks.GivenUp) {
        try {
            if (hooks.GivenUp()) return Kind::GivenUp;
        } catch (...) {
            // Counts as not given up, as in the exchange itself.
        }
    }
    if (OutOfTime(hooks)) return Kind::OutOfTime;
    return std::nullopt;
}

SyncStepEnd ExchangeEnd(PostOutcome outcome) {
    if (outcome.Status == PostStatus::Succeeded) return Ended(Kind::Done);
    if (outcome.Status == PostStatus::NotKept) return Ended(Kind::NotSaved);
    return SyncStepEnd{Kind::ExchangeFailed, std::move(outcome), {}};
}

// A history that cannot be read ends this step before its exchange, and only this step.
SyncStepEnd SendUpload(const AppSettings& settings, const ExchangeHooks& hooks) {
    if (const auto why = NotStarted(hooks)) return Ended(*why);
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

// A list request's reply, kept in a file of its own until its import says whether it may replace
// the list file.
struct ListReply {
    SyncStepEnd End;                  // Done once the whole list came
    std::unique_ptr<ReplyFile> File;  // holds it meanwhile
};

// A non-empty reply to a list request is the whole new content of that file.
ListReply DownloadList(const AppSettings& settings, std::string_view fileName, ExchangeHooks hooks) {
    ListReply list;
    if (const auto why = NotStarted(hooks)) {
        list.End = Ended(*why);
        return list;
    }
    try {
        list.File = std::make_unique<ReplyFile>(ListImport::ListFolderName, fileName);
        hooks.Receiver = list.File.get();
        list.End = ExchangeEnd(WebService::PostFormWithOutcome(
            WebService::SyncAddress(),
            WebService::BuildDownloadForm(settings.Setting1, settings.Setting2, std::string(fileName)),
            hooks));
        if (list.End.What == Kind::Done && list.File->Empty()) list.End = Ended(Kind::Unchanged);
    } catch (const std::exception& failure) {
        list.End = NotRun(failure.what());
    }
    if (list.End.What != Kind::Done) list.File.reset();  // the old file stays
    return list;
}

using ImportFrom = ListImportEnd (*)(std::string_view, const TextFormats::ImportProgress&);

// Reads a list that came into its table and, once the table took it, puts it in place of the list
// file; a list that is refused or cannot be stored leaves file and table as they were.
SyncStepEnd Import(ListReply& list, ImportFrom import, const TextFormats::ImportProgress& progress) {
    if (list.End.What != Kind::Done) return list.End;
    try {
        const std::string staged = list.File->StagedName();
        if (staged.empty()) return Ended(Kind::NotSaved);
        const ListImportEnd imported = import(staged, progress);
        switch (imported.What) {
            case ListImportEnd::Kind::Imported:
                // Should the rename fail all the same, the table holds the new list and the old file
                // stays; the next list that comes replaces both.
                if (!list.File->Commit()) return Ended(Kind::FileNotSaved);
                return Ended(imported.Items == 0 ? Kind::Emptied : Kind::Done);
            case ListImportEnd::Kind::NoList:  // nothing but a byte-order mark came
                return Ended(Kind::Unchanged);
            case ListImportEnd::Kind::Malformed:
                return Ended(Kind::Refused);
            case ListImportEnd::Kind::NotStored:
                break;
        }
        return SyncStepEnd{Kind::NotStored, {}, imported.Reason};
    } catch (const std::exception& failure) {
        return SyncStepEnd{Kind::NotStored, {}, StoreFailureText(failure)};
    }
}

}  // namespace

SyncOutcome Synchronisation::Run(const AppSettings& settings, const Hooks& hooks) {
    const auto starts = [&hooks](Step step) {
        if (hooks.StepStarts) hooks.StepStarts(step);
    };
    const ExchangeHooks exchange{nullptr, hooks.WhileWaiting,
                                 std::chrono::steady_clock::now() + WebService::Limits().RunTimeOut,
                                 hooks.GivenUp};
    SyncOutcome outcome;
    starts(Step::Upload);
    outcome.Upload = SendUpload(settings, exchange);
    starts(Step::CatalogList);
    ListReply catalog = DownloadList(settings, ListImport::CatalogListFile, exchange);
    outcome.CatalogList = catalog.End;
    starts(Step::LookupList);
    ListReply lookup = DownloadList(settings, ListImport::LookupListFile, exchange);
    outcome.LookupList = lookup.End;
    if (catalog.File || lookup.File) {
        starts(Step::Imports);
        outcome.CatalogList = Import(catalog, &TextFormats::ImportCatalogItemsFrom, hooks.WhileWaiting);
        outcome.LookupList = Import(lookup, &TextFormats::ImportLookupItemsFrom, hooks.WhileWaiting);
    }
    return outcome;
}

}  // namespace quillmere::data
