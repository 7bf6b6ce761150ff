#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CodeStore.h"
#include "app/DataEntryPage.h"
#include "app/MainMenuPage.h"
#include "app/SettingsPage.h"
#include "data/DocumentFiles.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/SharedTexts.h"
#include "data/TextFormats.h"
#include "data/TimeMark.h"
#include "data/UploadBlock.h"
#include "data/WebService.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/RefusingAddress.h"
#include "tests/support/TempFolder.h"
#include "toolkit/BusyRun.h"
#include "toolkit/Button.h"
#include "toolkit/Entry.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"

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
constexpr std::string_view AllDone = "Upload sent, lists updated.";
// And while it runs.
constexpr std::string_view UploadStep = "Synchronising: sending the upload\u2026";
constexpr std::string_view CatalogStep = "Synchronising: asking for the catalogue list\u2026";
constexpr std::string_view LookupStep = "Synchronising: asking for the question list\u2026";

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

// The menu at the root of a navigation stack in a window of the default size, as launching leaves it.
struct ShownMenu {
    std::shared_ptr<MainMenuPage> Menu = std::make_shared<MainMenuPage>();
    std::shared_ptr<toolkit::NavigationPage> Navigation = std::make_shared<toolkit::NavigationPage>(Menu);
    toolkit::Window Window{Navigation};

    ShownMenu() { Window.Show(); }
    std::shared_ptr<toolkit::Button> Button(std::string_view name) const {
        return Menu->FindByName<toolkit::Button>(name);
    }
};

// A menu page over a fresh documents folder whose database holds settings, old lists and, when
// asked, two finished entries; the web client talks to a loopback service only.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk::Initialize();
        savedLimits_ = WebService::Limits();
        savedAddress_ = WebService::SyncAddress();
        // The program's own limits: a loaded machine answers late, not never.
        WebService::SetLimits(data::WebLimits{});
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
        shown_.reset();
        tk::ProcessEvents();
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

    // The menu is built once the database holds what the test stored, as at launch.
    const ShownMenu& Launch() {
        if (!shown_) {
            data::LocalStore::CloseForTesting();
            shown_ = std::make_unique<ShownMenu>();
        }
        return *shown_;
    }
    void PressSync() {
        const auto button = Launch().Button(MainMenuPage::SyncButtonName);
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
    std::unique_ptr<ShownMenu> shown_;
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
    EXPECT_EQ(tk::Notices::Latest(), "Upload sent, catalogue updated, questions unchanged.");
}

TEST_F(SyncTest, FailedUploadStillFetchesTheLists) {
    service_.AnswerWith(Loopback::Kind::Upload, Loopback::Answer::ErrorStatus);
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());

    PressSync();

    EXPECT_EQ(service_.Requests().size(), 3u);
    EXPECT_THAT(CatalogCodes(), ElementsAre("ABC123", "DEF456"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Question one", "Question two"));
    EXPECT_EQ(tk::Notices::Latest(), "Upload failed (error 500), lists updated.");
}

// A list that breaks its format is received but not taken: its table and its file stay as they were,
// so that the file still holds what the table was read from, and the line says so.
TEST_F(SyncTest, AMalformedListLeavesItsFileAndTableAndIsSaidToBeRefused) {
    const struct {
        const char* Name;
        std::string Catalog;
        std::string Lookup;
        std::string Line;
    } cases[] = {
        {"both malformed", std::string(Loopback::MalformedListBody), std::string(Loopback::MalformedListBody),
         "Upload sent, lists refused (malformed)."},
        {"the catalogue malformed", std::string(Loopback::MalformedListBody), NewLookup(),
         "Upload sent, catalogue malformed, questions updated."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        service_.SetListFile(std::string(CatalogListFile), c.Catalog);
        service_.SetListFile(std::string(LookupListFile), c.Lookup);

        PressSync();

        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), OldCatalogFile);
        EXPECT_THAT(CatalogCodes(), ElementsAre("OLD001"));
        const bool lookupTaken = c.Lookup == NewLookup();
        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile),
                  lookupTaken ? NewLookup() : OldLookupFile);
        const std::vector<std::string> questions =
            lookupTaken ? std::vector<std::string>{"Question one", "Question two"}
                        : std::vector<std::string>{"Old question"};
        EXPECT_EQ(LookupTexts(), questions);
        EXPECT_EQ(tk::Notices::Latest(), c.Line);
        // Nothing is left of the refused list.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.DocumentsFolder() /
                                                                    std::string(ListFolderName)),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

// A reply too short to hold any item (a service that answers a refusal as text, say) empties the
// table, as a list with no items does; the line says so rather than that the list was updated.
TEST_F(SyncTest, AListThatHoldsNoItemEmptiesItsTableAndIsSaidToHaveDoneSo) {
    const std::string refusal = "Not authorised\n";
    service_.SetListFile(std::string(CatalogListFile), refusal);
    service_.SetListFile(std::string(LookupListFile), refusal);

    PressSync();

    EXPECT_EQ(tk::Notices::Latest(), "Upload sent, lists emptied.");
    EXPECT_THAT(CatalogCodes(), ElementsAre());
    EXPECT_THAT(LookupTexts(), ElementsAre());
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), refusal);
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile), refusal);
}

// A silent service fails each exchange once no byte came for the stall limit, however long the
// total limit; three exchanges that failed alike are said once.
TEST_F(SyncTest, UnreachableSilentOrFailingServiceChangesNothing) {
    StoreEntries();
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    const quillmere::testing::RefusingAddress refusing;
    data::WebLimits shortStall;
    shortStall.StallTimeOut = std::chrono::milliseconds(300);
    const struct {
        const char* Name;
        std::string Address;
        Loopback::Answer Given;
        std::string Line;
        data::WebLimits Limits = {};
    } cases[] = {
        {"unreachable", refusing.Address(), Loopback::Answer::Normal,
         "Synchronisation failed: the service could not be reached."},
        {"silent", service_.Address(), Loopback::Answer::Delay, "Synchronisation failed: no answer in time.",
         shortStall},
        {"failing", service_.Address(), Loopback::Answer::ErrorStatus,
         "Synchronisation failed: the service answered with error 500."},
        {"cutting every reply short", service_.Address(), Loopback::Answer::CutShort,
         "Synchronisation failed: the replies came cut short."},
    };
    service_.SetDelay(std::chrono::seconds(30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WebService::SetLimits(c.Limits);
        service_.AnswerAllWith(c.Given);
        WebService::SetSyncAddress(c.Address);

        PressSync();

        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), OldCatalogFile);
        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile), OldLookupFile);
        EXPECT_THAT(CatalogCodes(), ElementsAre("OLD001"));
        EXPECT_THAT(LookupTexts(), ElementsAre("Old question"));
        EXPECT_EQ(data::LocalStore::LoadAllEntries().size(), 2u);
        EXPECT_EQ(tk::Notices::Latest(), c.Line);
    }
    EXPECT_THAT(KindsSeen(), ElementsAre(Loopback::Kind::Upload, Loopback::Kind::ListRequest, Loopback::Kind::ListRequest,
                                         Loopback::Kind::Upload, Loopback::Kind::ListRequest, Loopback::Kind::ListRequest,
                                         Loopback::Kind::Upload, Loopback::Kind::ListRequest, Loopback::Kind::ListRequest));
}

// A list that breaks off before its end is not taken: its table and its file stay as they were,
// whichever list it is, and the line says that it came cut short.
TEST_F(SyncTest, AListCutShortLeavesItsFileAndTableAndIsSaidToHaveComeCutShort) {
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    service_.AnswerWith(Loopback::Kind::ListRequest, Loopback::Answer::CutShort);

    PressSync();

    EXPECT_EQ(tk::Notices::Latest(), "Upload sent, lists came cut short.");
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), OldCatalogFile);
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile), OldLookupFile);
    EXPECT_THAT(CatalogCodes(), ElementsAre("OLD001"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Old question"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.DocumentsFolder() /
                                                                std::string(ListFolderName)),
                            std::filesystem::directory_iterator()),
              2);  // nothing left of the parts that came
}

// A service that keeps every exchange alive with a piece now and then holds the menu no longer
// than the run's limit, and the line says which exchanges ran out of time.
TEST_F(SyncTest, ATricklingServiceHoldsTheRunNoLongerThanItsLimit) {
    using std::chrono::milliseconds;
    std::string longCatalog = NewCatalog;
    for (int row = 0; row < 50; ++row) longCatalog += "0;X" + std::to_string(row) + ";Item;Title;x;extra;kind;ok\n";
    service_.SetListFile(std::string(CatalogListFile), longCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    service_.AnswerWith(Loopback::Kind::ListRequest, Loopback::Answer::Trickle);
    service_.SetDelay(milliseconds(100));
    data::WebLimits limits;
    limits.ExchangeTimeOut = milliseconds(2000);
    limits.RunTimeOut = milliseconds(1500);
    WebService::SetLimits(limits);
    std::vector<std::string> steps;
    service_.SetRequestObserver([&] { steps.push_back(tk::BusyRun::ShownStep()); });  // one request at a time

    const auto start = std::chrono::steady_clock::now();
    PressSync();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_LT(took, milliseconds(2200));
    EXPECT_THAT(steps, ElementsAre(UploadStep, CatalogStep));
    EXPECT_EQ(tk::Notices::Latest(), "Upload sent, catalogue out of time, questions not asked.");
    EXPECT_THAT(CatalogCodes(), ElementsAre("OLD001"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Old question"));
}

// A list file that is a symbolic link is replaced by a regular file holding the new list: what the
// link points to is never written through it.
TEST_F(SyncTest, AListFileThatIsALinkIsReplacedNotWrittenThrough) {
    namespace fs = std::filesystem;
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    const fs::path lists = folder_.DocumentsFolder() / std::string(ListFolderName);
    const fs::path target = folder_.DocumentsFolder() / "elsewhere.txt";
    std::ofstream(target) << "not a list";
    fs::remove(lists / std::string(CatalogListFile));
    fs::create_symlink(target, lists / std::string(CatalogListFile));

    PressSync();

    EXPECT_EQ(tk::Notices::Latest(), AllDone);
    EXPECT_FALSE(fs::is_symlink(lists / std::string(CatalogListFile)));
    EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile), NewCatalog);
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a list");
}

// A list that its table took but whose file cannot take the old file's place is not told as updated.
TEST_F(SyncTest, AListStoredWhoseFileWasNotSavedIsNotToldAsUpdated) {
    namespace fs = std::filesystem;
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    const fs::path lists = folder_.DocumentsFolder() / std::string(ListFolderName);
    fs::remove(lists / std::string(CatalogListFile));
    fs::create_directories(lists / std::string(CatalogListFile) / "in the way");

    PressSync();

    EXPECT_EQ(tk::Notices::Latest(), "Upload sent, catalogue file not saved, questions updated.");
    EXPECT_THAT(CatalogCodes(), ElementsAre("ABC123", "DEF456"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Question one", "Question two"));
}

// A list that cannot be kept on the device leaves its old file and its table, and the line says
// which it was: not saved (no room for its file) or not stored (the database would not take it).
TEST_F(SyncTest, AListThatCannotBeKeptLeavesItsFileAndTable) {
    namespace fs = std::filesystem;
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    const fs::path documents = folder_.DocumentsFolder();
    const fs::path lists = documents / std::string(ListFolderName);
    const fs::path database = documents / std::string(data::LocalStore::DatabaseFolderName);
    const auto readOnly = [](const fs::path& folder) {
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    };
    const auto writable = [](const fs::path& folder) {
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    };
    const struct {
        const char* Name;
        std::function<void()> Arrange;
        std::function<void()> Run;
        std::function<void()> Restore;
        std::string Line;
        bool ListsTaken;
    } cases[] = {
        {"the documents folder read-only, its folders not", [&] { readOnly(documents); },
         [&] { quillmere::testing::AsOrdinaryUser([&] { PressSync(); }); }, [&] { writable(documents); },
         std::string(AllDone), true},
        {"the list folder read-only", [&] { readOnly(lists); },
         [&] { quillmere::testing::AsOrdinaryUser([&] { PressSync(); }); }, [&] { writable(lists); },
         "Upload sent, lists not saved.", false},
        {"a disk that fills while the lists come", [] {},
         [&] { quillmere::testing::WithFileSizeLimit(64, [&] { PressSync(); }); }, [] {},
         "Upload sent, lists not saved.", false},
        {"the database folder read-only", [&] { readOnly(database); },
         [&] { quillmere::testing::AsOrdinaryUser([&] { PressSync(); }); }, [&] { writable(database); },
         "Upload sent, lists not stored (database folder is read-only).", false},
    };
    Launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        data::LocalStore::ReplaceTableA({OldCatalogItem()});
        data::LocalStore::ReplaceTableB({data::LookupItem{"Old question", 1}});
        data::DocumentFiles::WriteText(ListFolderName, CatalogListFile, OldCatalogFile);
        data::DocumentFiles::WriteText(ListFolderName, LookupListFile, OldLookupFile);
        c.Arrange();

        c.Run();
        c.Restore();

        EXPECT_EQ(tk::Notices::Latest(), c.Line);
        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, CatalogListFile),
                  c.ListsTaken ? NewCatalog : OldCatalogFile);
        EXPECT_EQ(data::DocumentFiles::ReadText(ListFolderName, LookupListFile),
                  c.ListsTaken ? NewLookup() : OldLookupFile);
        const std::vector<std::string> codes =
            c.ListsTaken ? std::vector<std::string>{"ABC123", "DEF456"} : std::vector<std::string>{"OLD001"};
        EXPECT_EQ(CatalogCodes(), codes);
        EXPECT_EQ(std::distance(fs::directory_iterator(lists), fs::directory_iterator()),
                  2);  // nothing left over
    }

    // The list folder is a file: no list file can be written.
    fs::remove_all(lists);
    std::ofstream(lists) << "not a folder";
    PressSync();
    EXPECT_EQ(tk::Notices::Latest(), "Upload sent, lists not saved.");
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

TEST_F(SyncTest, TheRunSaysWhichStepRunsAndItsLineShowsNoValueOfTheForms) {
    StoreEntries();
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    std::mutex lock;
    std::vector<std::string> stepAtEachRequest;
    service_.SetRequestObserver([&] {
        const std::lock_guard guard(lock);
        stepAtEachRequest.push_back(tk::BusyRun::ShownStep());
    });

    PressSync();

    {
        const std::lock_guard guard(lock);
        EXPECT_THAT(stepAtEachRequest, ElementsAre(UploadStep, CatalogStep, LookupStep));
    }
    EXPECT_FALSE(tk::BusyRun::IsBusy());
    const std::string line = tk::Notices::Latest();
    EXPECT_EQ(line, AllDone);
    for (const std::string& secret : {*settings_.Setting1, *settings_.Setting2, *settings_.Setting5,
                                      data::TimeMark::PlatformText(), service_.Address()}) {
        if (secret.empty()) continue;
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
}

// Clicks and keys on the focused button, used while the run waits on the service, act neither during
// the run nor after it: no page opens, no second run starts, and the result stays on the menu until
// the user opens a page after reading it. The same input once the run is over acts as ever.
TEST_F(SyncTest, InputMadeDuringTheRunIsDroppedAndTheResultStays) {
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    const ShownMenu& shown = Launch();
    const auto dataEntry = shown.Button(MainMenuPage::DataEntryButtonName);
    const auto sync = shown.Button(MainMenuPage::SyncButtonName);
    service_.SetRequestObserver([&] {
        tk::QueueClickAsUser(*dataEntry);
        tk::QueueClickAsUser(*sync);
        tk::QueueKeyAsUser(*sync, tk::UserKey::Space);
        tk::QueueKeyAsUser(*sync, tk::UserKey::Enter);
    });

    PressSync();
    service_.SetRequestObserver({});
    tk::ProcessEvents();

    EXPECT_EQ(service_.Requests().size(), 3u);  // the queued clicks and keys on Synchronise started no run
    EXPECT_TRUE(shown.Window.IsVisible());
    EXPECT_EQ(shown.Navigation->StackDepth(), 1);
    EXPECT_EQ(shown.Window.ShownNotices(), std::vector<std::string>{std::string(AllDone)});

    tk::QueueKeyAsUser(*sync, tk::UserKey::Space);
    tk::ProcessEvents();
    EXPECT_EQ(service_.Requests().size(), 6u);
    dataEntry->SendClicked();
    EXPECT_NE(std::dynamic_pointer_cast<DataEntryPage>(shown.Navigation->CurrentPage()), nullptr);
    EXPECT_TRUE(shown.Window.ShownNotices().empty());
    tk::QueueCloseAsUser();
    tk::ProcessEvents();
    EXPECT_FALSE(shown.Window.IsVisible());
}

// The window closed while the run waits on a service that takes its time: the exchange is given up
// at once, the lists are not asked for, nothing else of the input acts, and the window closes once
// the run is over, as asked.
TEST_F(SyncTest, TheWindowClosedDuringTheRunEndsTheRunAndCloses) {
    service_.AnswerWith(Loopback::Kind::Upload, Loopback::Answer::Delay);
    service_.SetDelay(std::chrono::seconds(30));
    const ShownMenu& shown = Launch();
    const auto dataEntry = shown.Button(MainMenuPage::DataEntryButtonName);
    service_.SetRequestObserver([&] {
        tk::QueueClickAsUser(*dataEntry);
        tk::QueueCloseAsUser();
    });

    const auto start = std::chrono::steady_clock::now();
    PressSync();
    const auto took = std::chrono::steady_clock::now() - start;
    service_.SetRequestObserver({});

    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_THAT(KindsSeen(), ElementsAre(Loopback::Kind::Upload));
    EXPECT_FALSE(tk::BusyRun::IsBusy());
    EXPECT_EQ(OldCatalogFile, data::DocumentFiles::ReadText(ListFolderName, CatalogListFile));
    tk::ProcessEvents();
    EXPECT_EQ(shown.Navigation->StackDepth(), 1);
    EXPECT_FALSE(shown.Window.IsVisible());
}

// The history cannot be built (its table is gone): the lists are still fetched and read, and the
// line says why the upload was not sent.
TEST_F(SyncTest, AHistoryThatCannotBeBuiltStillLetsTheListsCome) {
    service_.SetListFile(std::string(CatalogListFile), NewCatalog);
    service_.SetListFile(std::string(LookupListFile), NewLookup());
    Launch();
    data::LocalStore::Database()->ExecuteSql(R"(DROP TABLE "EntryRecord")");

    PressSync();

    EXPECT_THAT(KindsSeen(), ElementsAre(Loopback::Kind::ListRequest, Loopback::Kind::ListRequest));
    EXPECT_THAT(CatalogCodes(), ElementsAre("ABC123", "DEF456"));
    EXPECT_THAT(LookupTexts(), ElementsAre("Question one", "Question two"));
    EXPECT_FALSE(tk::BusyRun::IsBusy());
    EXPECT_EQ(tk::Notices::Latest(), "Upload not sent (a database error), lists updated.");
}

// Settings saved on the settings page between two synchronisations from the same menu are what the
// second sends, also when they were empty at launch (a first set-up).
TEST_F(SyncTest, TheSettingsSavedLastAreSent) {
    data::LocalStore::SaveSettings(data::AppSettings());
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    const ShownMenu& shown = Launch();
    EXPECT_EQ(shown.Menu->Settings.Setting1, "");
    PressSync();
    ASSERT_EQ(service_.Requests().size(), 3u);
    EXPECT_EQ(service_.Requests()[0].Field(WebService::FirstValueField), "");

    shown.Button(MainMenuPage::SettingsButtonName)->SendClicked();
    const auto settings = std::dynamic_pointer_cast<SettingsPage>(shown.Navigation->CurrentPage());
    ASSERT_NE(settings, nullptr);
    settings->FindByName<tk::Entry>(SettingsPage::CodeEntryName)->SetTextAsUser("4711");
    settings->FindByName<tk::Button>(SettingsPage::CodeButtonName)->SendClicked();
    settings->FindByName<tk::Entry>(SettingsPage::Setting1EntryName)->SetTextAsUser("account");
    settings->FindByName<tk::Entry>(SettingsPage::Setting2EntryName)->SetTextAsUser("key");
    settings->FindByName<tk::Entry>(SettingsPage::Setting5EntryName)->SetTextAsUser("mark");
    settings->FindByName<tk::Button>(SettingsPage::SaveButtonName)->SendClicked();
    ASSERT_EQ(shown.Navigation->CurrentPage(), shown.Menu);

    PressSync();

    auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 6u);
    requests.erase(requests.begin(), requests.begin() + 3);
    for (const auto& request : requests) {
        EXPECT_EQ(request.Field(WebService::FirstValueField), "account");
        EXPECT_EQ(request.Field(WebService::SecondValueField), "key");
    }
    EXPECT_EQ(requests[0].Field(WebService::SubjectField),
              fmt::format(fmt::runtime(WebService::RequestTagFormat), "20240301120000", "mark"));
}

}  // namespace
}  // namespace quillmere::app
