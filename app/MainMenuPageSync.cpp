#include <string>
#include <string_view>
#include <vector>

#include "app/MainMenuPage.h"
#include "data/DocumentFiles.h"
#include "data/HistoryRow.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/TextFormats.h"
#include "data/TimeMark.h"
#include "data/UploadBlock.h"
#include "data/WebService.h"
#include "toolkit/BusyCursor.h"
#include "toolkit/Notices.h"

namespace quillmere::app {
namespace {

using data::PostOutcome;
using data::PostStatus;

// What the menu says while and after a run. The line at the end names each exchange and how it went,
// never a value that was sent.
constexpr std::string_view SyncRunningText = "Synchronising\u2026";
constexpr std::string_view SyncFailedText = "Synchronisation failed";
constexpr std::string_view SyncLineStart = "Synchronisation: ";
constexpr std::string_view UploadName = "upload";
constexpr std::string_view CatalogListName = "catalogue list";
constexpr std::string_view LookupListName = "question list";

// How a list request ended: the exchange, whether a list came back and whether its file holds it.
struct ListDownload {
    PostOutcome Outcome;
    bool Written = false;
    bool Kept = false;
};

// Asks the service for one list file; a non-empty reply is the whole new content of that file.
ListDownload DownloadList(const data::AppSettings& settings, std::string_view fileName) {
    ListDownload download;
    download.Outcome = data::WebService::PostFormWithOutcome(
        data::WebService::SyncAddress(),
        data::WebService::BuildDownloadForm(settings.Setting1, settings.Setting2, std::string(fileName)));
    const std::string& reply = download.Outcome.Reply;
    if (reply.empty()) return download;
    data::DocumentFiles::WriteText(data::ListImport::ListFolderName, fileName, reply);
    download.Written = true;
    // The write says nothing of a failure; the file read back does (without the mark reading drops).
    constexpr std::string_view mark = data::DocumentFiles::ByteOrderMark;
    std::string_view expected = reply;
    if (expected.starts_with(mark)) expected.remove_prefix(mark.size());
    download.Kept = data::DocumentFiles::ReadText(data::ListImport::ListFolderName, fileName) == expected;
    return download;
}

// Why an exchange failed, in the user's words.
std::string WhyItFailed(const PostOutcome& outcome) {
    switch (outcome.Status) {
        case PostStatus::NotReached:
            return "the service could not be reached";
        case PostStatus::TimedOut:
            return "no answer in time";
        case PostStatus::ErrorStatus:
            return "the service answered with error " + std::to_string(outcome.HttpStatus);
        case PostStatus::ReplyTooLong:
            return "the reply was too long";
        case PostStatus::SecureConnectionFailed:
            return "the secure connection failed";
        case PostStatus::BadAddress:
            return "the service address is not usable";
        case PostStatus::Succeeded:
        case PostStatus::Failed:
            break;
    }
    return "the exchange failed";
}

std::string Failed(std::string_view name, const PostOutcome& outcome) {
    return std::string(name) + " failed (" + WhyItFailed(outcome) + ")";
}

std::string UploadPart(const PostOutcome& upload) {
    return upload.Status == PostStatus::Succeeded ? std::string(UploadName) + " sent"
                                                  : Failed(UploadName, upload);
}

std::string ListPart(std::string_view name, const ListDownload& download) {
    if (download.Outcome.Status != PostStatus::Succeeded) return Failed(name, download.Outcome);
    if (!download.Written) return std::string(name) + " unchanged (the service sent none)";
    if (!download.Kept) return std::string(name) + " not saved (its file could not be written)";
    return std::string(name) + " downloaded";
}

}  // namespace

// Uploads the history of every stored entry (nothing is ever marked as sent), then fetches both
// lists. Everything blocks the main thread, under a busy cursor; the web client's time-outs bound how
// long. The menu then says in one line how each exchange went.
void MainMenuPage::SyncWithServer(toolkit::Element&, const toolkit::EventArgs&) {
    toolkit::Notices::DescribeFailure(std::string(SyncFailedText));
    toolkit::Notices::Show(std::string(SyncRunningText));
    const toolkit::BusyCursor busy;

    const std::vector<data::HistoryRow> rows = data::LocalStore::BuildHistoryRows();
    const std::string block =
        data::UploadBlock::Build(Settings.Setting5, rows, data::TimeMark::PlatformText());

    data::WebForm form =
        data::WebService::BuildUploadForm(Settings.Setting1, Settings.Setting2, Settings.Setting5);
    form.push_back({std::string(data::WebService::TextField), block});
    form.push_back({std::string(data::WebService::LengthField),
                    std::to_string(data::UploadBlock::CountUtf16Units(block))});
    // The lists are fetched whatever became of the upload.
    const PostOutcome upload = data::WebService::PostFormWithOutcome(data::WebService::SyncAddress(), form);

    const ListDownload catalog = DownloadList(Settings, data::ListImport::CatalogListFile);
    const ListDownload lookup = DownloadList(Settings, data::ListImport::LookupListFile);
    if (catalog.Written) data::TextFormats::ImportCatalogItems();
    if (lookup.Written) data::TextFormats::ImportLookupItems();

    toolkit::Notices::Show(std::string(SyncLineStart) + UploadPart(upload) + "; " +
                           ListPart(CatalogListName, catalog) + "; " + ListPart(LookupListName, lookup) +
                           ".");
}

}  // namespace quillmere::app
