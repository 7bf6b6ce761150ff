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

namespace quillmere::app {
namespace {

// Asks the service for one list file; a non-empty reply is the whole new content of that file.
// Whether the file was replaced.
bool DownloadList(const data::AppSettings& settings, std::string_view fileName) {
    const std::string reply = data::WebService::PostForm(
        data::WebService::SyncAddress(),
        data::WebService::BuildDownloadForm(settings.Setting1, settings.Setting2, std::string(fileName)));
    if (reply.empty()) return false;
    data::DocumentFiles::WriteText(data::ListImport::ListFolderName, fileName, reply);
    return true;
}

}  // namespace

// Uploads the history of every stored entry (nothing is ever marked as sent), then fetches both
// lists. Everything blocks the main thread; the web client's time-outs bound how long.
void MainMenuPage::SyncWithServer(toolkit::Element&, const toolkit::EventArgs&) {
    const std::vector<data::HistoryRow> rows = data::LocalStore::BuildHistoryRows();
    const std::string block = data::UploadBlock::Build(Settings.Setting5, rows, data::TimeMark::PlatformText());

    data::WebForm form = data::WebService::BuildUploadForm(Settings.Setting1, Settings.Setting2, Settings.Setting5);
    form.push_back({std::string(data::WebService::TextField), block});
    form.push_back({std::string(data::WebService::LengthField), std::to_string(data::UploadBlock::CountUtf16Units(block))});
    // The reply is not examined: the lists are fetched whatever became of the upload.
    data::WebService::PostForm(data::WebService::SyncAddress(), form);

    const bool catalogWritten = DownloadList(Settings, data::ListImport::CatalogListFile);
    const bool lookupWritten = DownloadList(Settings, data::ListImport::LookupListFile);
    if (catalogWritten) data::TextFormats::ImportCatalogItems();
    if (lookupWritten) data::TextFormats::ImportLookupItems();
}

}  // namespace quillmere::app
