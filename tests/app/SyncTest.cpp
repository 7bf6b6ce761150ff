#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainMenuPage.h"
#include "data/DocumentFiles.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/SharedTexts.h"
#include "data/TextFormats.h"
#include "data/TimeMark.h"
#include "data/UploadBlock.h"
#include "data/WebService.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/TempFolder.h"
#include "toolkit/BusyCursor.h"
#include "toolkit/Button.h"
#include "toolkit/Notices.h"

namespace quillmere::app {
namespace {

using data::ListImport::CatalogListFile;
using data::ListImport::ListFolderName;
using data::ListImport::LookupListFile;
using data::WebService;
using ::testing::ElementsAre;
using Loopback = quillmere::testing::LoopbackService;
namespace tk = quillmere::toolkit;

// What the menu page says at the end of a run.
constexpr std::string_view AllDone = "Synchronisation: upload sent; catalogue list downloaded; question list downloaded.";

const std::string NewCatalog =
    "catalogue\n"
    "version 2\n"
    "0;ABC123;Item one;Title one;x;extra;kind;ok\n"
    "odd line\n"
    "0;DEF456;Item two;Title two;x;extra;kind;ok\n";

std::string NewLookup() {
    std::string text = "questions\nshort\n";
    for (int line = 2; line < 73; ++line) text += "filler\n";
    return text + "Question one\nQuestion two\n" + std::string(data::ListImport::ListEndMarker) + "\n";
}

const std::string OldCatalogFile = "old catalogue file";
const std::string OldLookupFile = "old lookup file";

data::EntryRecord Entry(std::optional<std::string> slot1, std::string start, std::string stop) {
    data::EntryRecord entry;
    entry.ItemName = "Item one";
    entry.ItemCode = "ABC123";
    entry.DayKey = "20240229";
    entry.TimeStamp = "20240229" + start;
    entry.StartTime = std::move(start);
    entry.StopTime = std::move(stop);
    entry.Slot1 = std::move(slot1);
    return entry;
}

std::vector<std::string> CatalogCodes() {
    std::vector<std::string> codes;
    for (const auto& item : data::LocalStore::LoadCatalogItems()) codes.push_back(item.Code.value_or("<none>"));
    return codes;
}

std::vector<std::string> LookupTexts() {
    std::vector<std::string> texts;
    for (const auto& item : data::LocalStore::LoadLookupItems()) texts.push_back(item.Text.value_or("<none>"));
    return texts;
}

// A menu page over a fresh documents folder whose database holds settings, old lists and, when
// asked, two finished entries; the web client talks to a loopback service only.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLimits_ = WebService::Limits();
        savedAddress_ = WebService::SyncAddress();
        WebService::SetLimits({std::chrono::milliseconds(500), std::chrono::milliseconds(500), savedLimits_.MaxReplyBytes});
        WebService::SetSyncAddress(service_.Address());
        data::TextFormats::SetClockForTesting([] { return mapping::DateTime(2024, 3, 1, 12, 0, 0); });

        tk::Notices::Clear();
        data::LocalStore::CloseForTesting();
        data::LocalStore::Open();
        settings_.Setting1 = "first & value";
        settings_.Setting2 = "second=välue";
        settings_.Setting5 = "mark;with\nseparators, ü and 😀";
        data::LocalStore::SaveSettings(settings_);
        data::LocalStore::ReplaceTableA({OldCatalogItem()});
        data::LocalStore::ReplaceTableB({data::LookupItem{"Old question", 1}});
        data::DocumentFiles::WriteText(ListFolderName, CatalogListFile, OldCatalogFile);
        data::DocumentFiles::WriteText(ListFolderName, LookupListFile, OldLookupFile);
    }

    void TearDown() override {
        tk::Notices::Clear();
        data::LocalStore::CloseForTesting();
        data::TextFormats::SetClockForTesting({});
        WebService::SetSyncAddress(savedAddress_);
        WebService::SetLimits(savedLimits_);
    }

    static data::CatalogItem OldCatalogItem() {
        data::CatalogItem item;
        item.Code = "OLD001";
        return item;
    }

    static void StoreEntries() {
        data::EntryRecord first = Entry("Q;1", "080000", "090000");
        first.Slot2 = "Q2";
        first.Slot3 = "";
        data::LocalStore::SaveEntriesOfDay(
            {first, Entry(std::string(data::PaneTwoMarker), "090000", "091500")}, "20240229");
    }

    // The page is built once the database holds what the test stored, as at launch.
    void PressSync() {
        data::LocalStore::CloseForTesting();
        const auto page = std::make_shared<MainMenuPage>();
        const auto button = page->FindByName<toolkit::Button>(MainMenuPage::SyncButtonName);
        ASSERT_NE(button, nullptr);
        button->SendClicked();
    }

    std::string ExpectedBlock() const {
        return data::UploadBlock::Build(settings_.Setting5, data::LocalStore::BuildHistoryRows(),
                                        data::TimeMark::PlatformText());
    }

    std::vector<Loopback::Kind> KindsSeen() const {
        std::vector<Loopback::Kind> kinds;
        for (const auto& request : service_.Requests()) kinds.push_back(Loopback::KindOf(request));
        return kinds;
    }

    quillmere::testing::TempFolder folder_;
    Loopback service_;
    data::AppSettings settings_;
    data::WebLimits savedLimits_;
    std::string savedAddress_;
};

TEST_F(SyncTest, UploadsTheHistoryThenReplacesBothLists) {
    StoreEntries();
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());

    PressSync();

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const auto& upload = requests[0];
    EXPECT_EQ(Loopback::KindOf(upload), Loopback::Kind::Upload);
    EXPECT_THAT(upload.FieldNames(),
                ElementsAre(WebService::FirstValueField, WebService::SecondValueField, WebService::SubjectField,
                            WebService::ActionField, WebService::TextField, WebService::LengthField));
    EXPECT_EQ(upload.Field(WebService::FirstValueField), settings_.Setting1);
    EXPECT_EQ(upload.Field(WebService::SecondValueField), settings_.Setting2);
    ASSERT_FALSE(data::LocalStore::BuildHistoryRows().empty());
    EXPECT_EQ(upload.Field(WebService::TextField), ExpectedBlock());
    EXPECT_EQ(upload.LengthMatches, true);

    for (const auto& [request, name] : {std::pair{requests[1], CatalogListFile}, std::pair{requests[2], LookupListFile}}) {
        EXPECT_EQ(Loopback::KindOf(request), Loopback::Kind::ListRequest);
        EXPECT_EQ(request.Field(WebService::SubjectField), std::string(name));
        EXPECT_EQ(request.Field(WebService::FirstValueField), settings_.Setting1);
        EXPECT_EQ(request.Field(WebService::SecondValueField), settings_.Setting2);
    }

    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), NewCatalog);
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile), NewLookup());
    EXPECT_THAT(CatalogCodes(), ElementsAre("ABC123", "DEF456"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Question one", "Question two"));
    EXPECT_EQ(tk::Notices::Latest(), AllDone);
}

TEST_F(SyncTest, ServiceAnsweringOnlyTheCatalogueChangesOnlyTheCatalogue) {
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);

    PressSync();

    ASSERT_THAT(KindsSeen(), ElementsAre(Loopback::Kind::Upload, Loopback::Kind::ListRequest,
                                         Loopback::Kind::ListRequest));
    // Without entries the block is still sent: header, closing piece and device piece.
    EXPECT_EQ(service_.Requests()[0].Field(WebService::TextField),
              data::UploadBlock::Build(settings_.Setting5, {}, data::TimeMark::PlatformText()));
    EXPECT_THAT(CatalogCodes(), ElementsAre("ABC123", "DEF456"));
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile), OldLookupFile);
    EXPECT_THAT(LookupTexts(), ElementsAre("Old question"));
    EXPECT_EQ(tk::Notices::Latest(),
              "Synchronisation: upload sent; catalogue list downloaded; question list unchanged (the service sent "
              "none).");
}

TEST_F(SyncTest, FailedUploadStillFetchesTheLists) {
    service_.AnswerWith(Loopback::Kind::Upload, Loopback::Answer::ErrorStatus);
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());

    PressSync();

    EXPECT_EQ(service_.Requests().size(), 3u);
    EXPECT_THAT(CatalogCodes(), ElementsAre("ABC123", "DEF456"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Question one", "Question two"));
    EXPECT_EQ(tk::Notices::Latest(), "Synchronisation: upload failed (the service answered with error 500); "
                                     "catalogue list downloaded; question list downloaded.");
}

TEST_F(SyncTest, MalformedListsAreWrittenButLeaveTheTablesAlone) {
    service_.AnswerWith(Loopback::Kind::ListRequest, Loopback::Answer::MalformedList);

    PressSync();

    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), Loopback::MalformedListBody);
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile), Loopback::MalformedListBody);
    EXPECT_THAT(CatalogCodes(), ElementsAre("OLD001"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Old question"));
}

TEST_F(SyncTest, UnreachableOrStalledServiceChangesNothing) {
    StoreEntries();
    std::string closedPort;
    {
        const Loopback gone;
        closedPort = gone.Address();
    }
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled" : "unreachable");
        service_.AnswerAllWith(Loopback::Answer::Delay);
        WebService::SetSyncAddress(stalled ? service_.Address() : closedPort);

        PressSync();

        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), OldCatalogFile);
        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile), OldLookupFile);
        EXPECT_THAT(CatalogCodes(), ElementsAre("OLD001"));
        EXPECT_THAT(LookupTexts(), ElementsAre("Old question"));
        EXPECT_EQ(data::LocalStore::LoadAllEntries().size(), 2u);
        const std::string why = stalled ? "no answer in time" : "the service could not be reached";
        EXPECT_EQ(tk::Notices::Latest(), "Synchronisation: upload failed (" + why + "); catalogue list failed (" +
                                             why + "); question list failed (" + why + ").");
    }
    EXPECT_EQ(service_.Requests().size(), 3u);
}

TEST_F(SyncTest, AListThatCannotBeWrittenIsSaidNotToBeSaved) {
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    // The list folder is a file: no list file can be written.
    const auto lists = folder_.DocumentsFolder() / std::string(ListFolderName);
    std::filesystem::remove_all(lists);
    std::ofstream(lists) << "not a folder";

    PressSync();

    EXPECT_EQ(tk::Notices::Latest(), "Synchronisation: upload sent; catalogue list not saved (its file could not be "
                                     "written); question list not saved (its file could not be written).");
    EXPECT_THAT(CatalogCodes(), ElementsAre("OLD001"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Old question"));
}

TEST_F(SyncTest, AListBeginningWithAByteOrderMarkIsSaved) {
    service_.SetListFile(std::string(CatalogListFile), "\xEF\xBB\xBF" + NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());

    PressSync();

    EXPECT_EQ(tk::Notices::Latest(), AllDone);
    EXPECT_THAT(CatalogCodes(), ElementsAre("ABC123", "DEF456"));
}

TEST_F(SyncTest, TheRunShowsABusyCursorAndItsLineShowsNoValueOfTheForms) {
    StoreEntries();
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    std::mutex lock;
    std::vector<bool> busyAtEachRequest;
    service_.SetRequestObserver([&] {
        const std::lock_guard guard(lock);
        busyAtEachRequest.push_back(tk::BusyCursor::IsShown());
    });

    PressSync();

    {
        const std::lock_guard guard(lock);
        EXPECT_EQ(busyAtEachRequest, (std::vector<bool>{true, true, true}));
    }
    EXPECT_FALSE(tk::BusyCursor::IsShown());
    const std::string line = tk::Notices::Latest();
    EXPECT_EQ(line, AllDone);
    for (const std::string& secret : {*settings_.Setting1, *settings_.Setting2, *settings_.Setting5,
                                      data::TimeMark::PlatformText(), service_.Address()}) {
        if (secret.empty()) continue;
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
}

TEST_F(SyncTest, AFailureOfTheLocalDatabaseEndsTheRunBeforeAnyPostAndIsShown) {
    data::LocalStore::CloseForTesting();
    const auto page = std::make_shared<MainMenuPage>();
    data::LocalStore::Database()->ExecuteSql(R"(DROP TABLE "EntryRecord")");
    ::testing::internal::CaptureStderr();
    page->FindByName<toolkit::Button>(MainMenuPage::SyncButtonName)->SendClicked();
    ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_FALSE(tk::BusyCursor::IsShown());
    EXPECT_EQ(tk::Notices::Latest().rfind("Synchronisation failed: no such table: EntryRecord", 0), 0u)
        << tk::Notices::Latest();
}

}  // namespace
}  // namespace quillmere::app
