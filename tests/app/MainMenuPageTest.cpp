/*
 * Drives the main menu page in a shown window and compares the notices, pages and stored files
 * with what is expected. Each test creates its temporary folder before the menu, because building
 * the menu opens the database in the documents folder. The open store, the standing notices, the
 * test clock and the web service's address and limits belong to the whole process, so the fixture
 * or the test itself resets them. The synchronisation tests run the sync button against a loopback
 * service, while the last one feeds step results straight into the function that words the line.
 * Many tests also save screenshots for a person to look at.
 */
#include "app/MainMenuPage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/DataEntryPage.h"
#include "app/SettingsPage.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/Synchronisation.h"
#include "data/TextFormats.h"
#include "data/WebService.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/TempFolder.h"
#include "toolkit/BusyRun.h"
#include "toolkit/Button.h"
#include "toolkit/EmbeddedResources.h"
#include "toolkit/Entry.h"
#include "toolkit/Image.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"

namespace quillmere::app {
namespace {

namespace tk = quillmere::toolkit;
using testing::TempFolder;

// Resolves the link to the running executable, so the pictures land beside the test program
// whatever the working directory is. This relies on Linux's /proc. Creating the folder again when
// it already exists is no error, so each caller can simply ask for the path.
std::filesystem::path ScreenshotFolder() {
    auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

using Strings = std::vector<std::string>;

// Reads in binary mode so the bytes compare exactly. A file that cannot be opened gives the empty
// string, which makes a comparison with expected content fail instead of throwing.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The menu at the root of a navigation stack in a shown window, as launching leaves it.
struct ShownMenu {
    // The order of these three members matters: the default initialiser of Navigation reads Menu,
    // and that of Window reads Navigation. They are destroyed in reverse, so the window goes
    // before the stack and page it shows.
    std::shared_ptr<MainMenuPage> Menu;
    std::shared_ptr<tk::NavigationPage> Navigation = std::make_shared<tk::NavigationPage>(Menu);
    tk::Window Window{Navigation};

    // The default argument is evaluated at each call, so a fresh menu is built, and the database
    // opened, at that moment. A test that must build the menu under special conditions builds it
    // first and passes it in.
    explicit ShownMenu(std::shared_ptr<MainMenuPage> menu = std::make_shared<MainMenuPage>()) : Menu(std::move(menu)) {
        Window.Resize(420, 640);
        Window.Show();
    }
    // The name must be that of a button on the menu, as the pointer found is used without a check.
    // It searches the menu itself, not the page on top of the stack.
    void Press(std::string_view buttonName) const { Menu->FindByName<tk::Button>(buttonName)->SendClicked(); }
    template <class T>
    std::shared_ptr<T> Top() const {
        // Gives null when the page on top is of another type, so callers assert on the result
        // before using it.
        return std::dynamic_pointer_cast<T>(Navigation->CurrentPage());
    }
};

// Keeps one test's open database and notices from reaching the next, by clearing both before and
// after each test body.
class MainMenuPageTest : public ::testing::Test {
  protected:
    // With the store closed, the next menu built has to open the database anew, in the folder that
    // the test has prepared by then.
    void SetUp() override {
        data::LocalStore::CloseForTesting();
        tk::Initialize();
        tk::Notices::Clear();
    }
    // Runs after the locals of the test body are destroyed, so its window and temporary folder are
    // already gone here. Events still queued are processed last, before another test starts.
    void TearDown() override {
        tk::Notices::Clear();
        data::LocalStore::CloseForTesting();
        tk::ProcessEvents();
    }
};

// The two near-misses sort after "test-fixture/menu-picture.png": one goes on after ".png" and the
// other differs only in its capitals. Choosing either would show that the match was not made on
// the exact end of the name.
TEST_F(MainMenuPageTest, ShowsTheLastEmbeddedPictureWhoseNameEndsWithTheSuffix) {
    const TempFolder folder;
    // Matches before and after the application's own picture, and near-misses after the last match.
    ASSERT_THAT(tk::EmbeddedResourceNames(),
                ::testing::IsSupersetOf({"a-fixture/menu-picture.png", "images/menu-picture.png",
                                         "test-fixture/menu-picture.png", "zz-fixture/menu-picture.png.orig",
                                         "zz-fixture/Menu-Picture.png"}));
    const ShownMenu shown;
    const auto image = shown.Menu->FindByName<tk::Image>(MainMenuPage::MenuImageName);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Source().ResourceName(), "test-fixture/menu-picture.png");
    EXPECT_TRUE(image->HasPicture());
    EXPECT_EQ(image->ImageAspect(), tk::Aspect::AspectFit);
    EXPECT_TRUE(shown.Window.SaveScreenshot((ScreenshotFolder() / "menu-page.png").string()));
}

// Writes settings through the store, then lets the menu find them on its own.
TEST_F(MainMenuPageTest, BuildingOpensTheDatabaseAndLoadsItsOwnSettings) {
    const TempFolder folder;
    data::LocalStore::Open();
    data::AppSettings stored;
    stored.Setting1 = "account";
    // No value at all, as opposed to an empty text: loading must keep the two apart.
    stored.Setting2 = std::nullopt;
    stored.Setting5 = "mark";
    stored.Setting6 = "six";
    data::LocalStore::SaveSettings(stored);
    // Closing here means the values below can come only from the database file, and that it is the
    // menu which opens it again.
    data::LocalStore::CloseForTesting();

    const ShownMenu shown;
    ASSERT_NE(data::LocalStore::Database(), nullptr);
    EXPECT_EQ(shown.Menu->Settings.Setting1, "account");
    EXPECT_EQ(shown.Menu->Settings.Setting2, std::nullopt);
    EXPECT_EQ(shown.Menu->Settings.Setting5, "mark");
    EXPECT_EQ(shown.Menu->Settings.Setting6, "six");
    EXPECT_EQ(shown.Navigation->RootPage(), shown.Menu);
    EXPECT_FALSE(shown.Navigation->HasBackButton());
}

// The buttons never depend on the database: when it could not be set up, the pages open on empty
// settings and lists.
TEST_F(MainMenuPageTest, ButtonsOpenAFreshPageEachTimeWhetherOrNotTheDatabaseOpened) {
    // Prepare runs once the temporary folder exists and before the menu is built, the only moment
    // at which it can influence how the database opens.
    struct Case {
        const char* Name;
        bool DatabaseOpens;
        std::function<void(const TempFolder&)> Prepare;
    };
    const Case cases[] = {
        {"usable documents folder", true, [](const TempFolder&) {}},
        {"XDG_DATA_HOME is a file", false,
         [](const TempFolder& folder) {
             // A plain file where a folder is needed: nothing can be created beneath it, so no
             // documents folder can come into being there.
             const auto file = folder.Path() / "not-a-folder";
             std::ofstream(file) << "x";
             ::setenv("XDG_DATA_HOME", file.c_str(), 1);
         }},
        {"database folder is a file", false,
         [](const TempFolder& folder) {
             // The parent folder has to exist first, because writing a file does not create it.
             // The file then takes the very name that the database folder needs.
             std::filesystem::create_directories(folder.DocumentsFolder());
             std::ofstream(folder.DocumentsFolder() / data::LocalStore::DatabaseFolderName) << "x";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // SetUp ran only once for the whole loop, so a database opened by the previous case would
        // otherwise still be open and hide the failure that this case prepares.
        data::LocalStore::CloseForTesting();
        const TempFolder folder;
        c.Prepare(folder);
        const ShownMenu shown;
        EXPECT_EQ(data::LocalStore::Database() != nullptr, c.DatabaseOpens);
        // Failing to open must leave empty texts in the settings, not leftovers of the previous
        // case.
        if (!c.DatabaseOpens) {
            EXPECT_EQ(shown.Menu->Settings.Setting1, "");
            EXPECT_EQ(shown.Menu->Settings.Setting5, "");
        }

        std::shared_ptr<tk::Page> previous;
        // The buttons alternate, so each one is pressed a second time after its first page has
        // been closed and the other button's page has come and gone.
        for (const std::string_view button :
             {MainMenuPage::SettingsButtonName, MainMenuPage::DataEntryButtonName,
              MainMenuPage::SettingsButtonName, MainMenuPage::DataEntryButtonName}) {
            shown.Press(button);
            // Two is the menu plus the one page just opened. The press back at the end of each
            // round returns the stack to the menu, so the count holds for the next button.
            ASSERT_EQ(shown.Navigation->StackDepth(), 2);
            const auto opened = shown.Navigation->CurrentPage();
            if (button == MainMenuPage::SettingsButtonName) {
                const auto settings = std::dynamic_pointer_cast<SettingsPage>(opened);
                ASSERT_NE(settings, nullptr);
                // The page opened from the menu must cope with the missing database too, showing
                // an empty entry.
                if (!c.DatabaseOpens) {
                    EXPECT_EQ(settings->FindByName<tk::Entry>(SettingsPage::Setting1EntryName)->Text(), "");
                }
            } else {
                EXPECT_NE(std::dynamic_pointer_cast<DataEntryPage>(opened), nullptr);
            }
            EXPECT_TRUE(shown.Navigation->HasBackButton());
            EXPECT_NE(opened, previous);
            previous = opened;  // kept alive, so a reused page could not hide behind a recycled address
            ASSERT_TRUE(shown.Navigation->PressBackButton());
            EXPECT_EQ(shown.Navigation->CurrentPage(), shown.Menu);
        }
    }
}

TEST_F(MainMenuPageTest, TheSecondDataEntryPageStartsAfresh) {
    const TempFolder folder;
    const ShownMenu shown;
    shown.Press(MainMenuPage::DataEntryButtonName);
    // Holding the first page keeps it alive after it is popped, so the second page cannot be given
    // the same address and the comparison below means something.
    const auto first = shown.Top<DataEntryPage>();
    ASSERT_NE(first, nullptr);
    first->FindByName<tk::Entry>(DataEntryPage::CodeEntryName)->SetTextAsUser("ABC");
    ASSERT_TRUE(shown.Navigation->PressBackButton());

    shown.Press(MainMenuPage::DataEntryButtonName);
    const auto second = shown.Top<DataEntryPage>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // An entry that nobody has filled has no value at all; "ABC" here would mean that the text
    // typed earlier had survived.
    EXPECT_EQ(second->FindByName<tk::Entry>(DataEntryPage::CodeEntryName)->Text(), std::nullopt);
}

TEST_F(MainMenuPageTest, ADamagedDatabaseIsKeptAsideAndTheUserToldWhereOnce) {
    const TempFolder folder;
    // The clock supplies the suffix of the kept file: 2024-03-01 07:05:09 becomes
    // "damaged-20240301-070509". Without a fixed time neither the name nor the notice could be
    // predicted.
    data::TextFormats::SetClockForTesting([] { return mapping::DateTime(2024, 3, 1, 7, 5, 9); });
    const auto database = folder.DocumentsFolder() / "database";
    std::filesystem::create_directories(database);
    // Plain text is no SQLite database, so opening it fails as a damaged file would.
    std::ofstream(database / "quillmere.db3") << "a note saved over the database\n";

    {
        // The inner block ends the life of this menu and window before the database is opened a
        // second time below.
        const ShownMenu shown;
        const auto kept = database / "quillmere.db3.damaged-20240301-070509";
        EXPECT_EQ(ReadWhole(kept), "a note saved over the database\n");
        ASSERT_NE(data::LocalStore::Database(), nullptr);
        EXPECT_EQ(shown.Menu->Settings.Setting1, "");
        EXPECT_EQ(shown.Window.ShownNotices(),
                  Strings{"The database file was damaged. It is kept as " + kept.string() +
                          " and a new database was started; none of its rows could be read."});
        EXPECT_TRUE(shown.Window.SaveScreenshot((ScreenshotFolder() / "menu-damaged-database.png").string()));
    }
    data::TextFormats::SetClockForTesting({});

    // The next start finds the new database sound and says nothing.
    data::LocalStore::CloseForTesting();
    // The notice of the first start would otherwise still stand and be taken for one of the
    // second.
    tk::Notices::Clear();
    const ShownMenu next;
    EXPECT_TRUE(next.Window.ShownNotices().empty());
}

using quillmere::testing::WithFullDisk;

// Covers two ways for storing to fail, each with a wording of its own, and follows the notice from
// the menu to the pages opened from it.
TEST_F(MainMenuPageTest, WhenNothingCanBeStoredEveryPageSaysSo) {
    const struct {
        const char* Name;
        bool FullDisk;
        std::string Expected;
        const char* Screenshot;
    } cases[] = {
        {"a full disk at the first start", true,
         "Entries and settings cannot be stored: the disk could not be written or read.", "menu-cannot-store.png"},
        {"the database folder is a file", false,
         "Entries and settings cannot be stored: the database file cannot be opened or created.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        data::LocalStore::CloseForTesting();
        tk::Notices::Clear();
        const TempFolder folder;
        std::shared_ptr<MainMenuPage> menu;
        // Only the building of the menu happens while the disk is full, since that is when the
        // database is opened. The window and the screenshot come afterwards, under normal
        // conditions.
        if (c.FullDisk) {
            WithFullDisk([&] { menu = std::make_shared<MainMenuPage>(); });
        } else {
            std::filesystem::create_directories(folder.DocumentsFolder());
            std::ofstream(folder.DocumentsFolder() / data::LocalStore::DatabaseFolderName) << "x";
            menu = std::make_shared<MainMenuPage>();
        }
        const ShownMenu shown(menu);
        EXPECT_EQ(data::LocalStore::Database(), nullptr);
        EXPECT_EQ(shown.Window.ShownNotices(), Strings{c.Expected});
        // Null means that no picture is wanted for the case.
        if (c.Screenshot != nullptr) {
            EXPECT_TRUE(shown.Window.SaveScreenshot((ScreenshotFolder() / c.Screenshot).string()));
        }
        // The pages that would store something say it as well.
        for (const std::string_view button : {MainMenuPage::DataEntryButtonName, MainMenuPage::SettingsButtonName}) {
            shown.Press(button);
            ASSERT_EQ(shown.Navigation->StackDepth(), 2);
            // The list must hold the line exactly once: the opened page may repeat it but must not
            // add a second copy under the first.
            EXPECT_EQ(shown.Window.ShownNotices(), Strings{c.Expected});
            ASSERT_TRUE(shown.Navigation->PressBackButton());
        }
    }
}

// The added column is computed when a row is read, so adding it succeeds and the failure comes
// later. Its expression takes the absolute value of the least 64-bit integer, which does not fit
// in 64 bits; SQLite reports this as the "integer overflow" quoted in the notice.
TEST_F(MainMenuPageTest, SettingsThatCannotBeReadStillBringUpTheMenu) {
    const TempFolder folder;
    data::LocalStore::Open();
    // A settings table whose rows SQLite can count but not read.
    data::LocalStore::Database()->ExecuteSql(
        R"(ALTER TABLE "AppSettings" ADD COLUMN "Broken" INTEGER AS (abs(-9223372036854775807 - 1)))");
    // Makes the menu open the altered database itself.
    data::LocalStore::CloseForTesting();

    const ShownMenu shown;
    EXPECT_EQ(shown.Menu->Settings.Setting1, "");  // as when nothing is stored
    EXPECT_EQ(shown.Window.ShownNotices(),
              Strings{"The stored settings could not be read: integer overflow."});
}

// Whatever became of its exchanges, the line a synchronisation leaves fits one line of a window of
// a phone held upright, and says a failure shared by all three exchanges once. Screenshots to look at.
TEST_F(MainMenuPageTest, TheSynchronisationLineFitsOneLineAtTheDefaultWidth) {
    using Loopback = quillmere::testing::LoopbackService;
    using Answer = Loopback::Answer;
    using Kind = Loopback::Kind;
    const TempFolder folder;
    Loopback service;
    const std::string catalog = "catalogue\nversion 2\n0;ABC123;Item one;Title one;x;extra;kind;ok\n";
    // Far longer than the 300 ms stall limit set below, so a delayed answer counts as no answer at
    // all.
    service.SetDelay(std::chrono::seconds(30));
    // The address and limits are shared by the whole process; they are put back at the end so that
    // later tests do not talk to this service.
    const std::string savedAddress = data::WebService::SyncAddress();
    const data::WebLimits savedLimits = data::WebService::Limits();
    data::WebService::SetSyncAddress(service.Address());
    // The program's limits, but for the silent service, which must not hold the test long.
    data::WebLimits shortStall;
    shortStall.StallTimeOut = std::chrono::milliseconds(300);
    ShownMenu shown;
    shown.Window.Resize(390, 700);
    const auto lists = folder.DocumentsFolder() / std::string(data::ListImport::ListFolderName);
    // Makes an Arrange step. The answer is captured by value because the parameter ends with this
    // call; the service is captured by reference as it outlives the cases.
    const auto answerAll = [&service](Answer answer) {
        return [&service, answer] { service.AnswerAllWith(answer); };
    };
    // The cases run in order on one service and one database, and several undo or build on what
    // the one before arranged. Moving or removing a case can therefore change the line that a
    // later one gets.
    const struct {
        const char* Name;
        std::function<void()> Arrange;
        std::string Line;
        const char* Screenshot;
        // Left out, this gives the default limits; only the silent service shortens the stall
        // time.
        data::WebLimits Limits = {};
    } cases[] = {
        {"a service that answers", answerAll(Answer::Normal),
         "Upload sent, catalogue updated, questions unchanged.", "menu-synchronised.png"},
        {"a service that fails", answerAll(Answer::ErrorStatus),
         "Synchronisation failed: the service answered with error 500.", "menu-sync-error-500.png"},
        {"a silent service", answerAll(Answer::Delay), "Synchronisation failed: no answer in time.",
         "menu-sync-no-answer.png", shortStall},
        {"a service that fails the upload only",
         [&] {
             // The general answer is set first and the upload's own answer after it, so that only
             // the upload fails.
             service.AnswerAllWith(Answer::Normal);
             service.AnswerWith(Kind::Upload, Answer::ErrorStatus);
         },
         "Upload failed, catalogue updated, questions unchanged.", "menu-sync-upload-failed.png"},
        {"a malformed catalogue",
         [&] {
             // Ends the error that the previous case set for uploads.
             service.AnswerAllWith(Answer::Normal);
             service.SetListFile(std::string(data::ListImport::CatalogListFile),
                                 "catalogue\nversion 2\ntoo;few\n\n");
         },
         "Upload sent, catalogue malformed, questions unchanged.", "menu-sync-malformed.png"},
        {"lists that cannot be saved",
         [&] {
             // Puts the well-formed catalogue back, so that saving is the only thing left to fail:
             // a file now stands where the list folder belongs.
             service.SetListFile(std::string(data::ListImport::CatalogListFile), catalog);
             std::filesystem::remove_all(lists);
             std::ofstream(lists) << "not a folder";
         },
         "Upload sent, catalogue not saved, questions unchanged.", "menu-sync-not-saved.png"},
        {"a database that cannot take the list",
         [&] {
             // Removes that obstacle again, then adds a trigger that aborts each insert into the
             // catalogue table, so the list can be saved but not stored.
             std::filesystem::remove(lists);
             data::LocalStore::Database()->ExecuteSql(
                 R"(CREATE TRIGGER "NoItems" BEFORE INSERT ON "CatalogItem" BEGIN SELECT RAISE(ABORT, 'no'); END)");
         },
         "Upload sent, catalogue not stored, questions unchanged.", "menu-sync-not-stored.png"},
        {"a history that cannot be built, a catalogue and a question list that holds no question",
         [&] {
             // Lifts the trigger so the catalogue can be stored again. Dropping the entry table
             // then leaves the upload without the rows it is built from.
             data::LocalStore::Database()->ExecuteSql(R"(DROP TRIGGER "NoItems")");
             data::LocalStore::Database()->ExecuteSql(R"(DROP TABLE "EntryRecord")");
             service.SetListFile(std::string(data::ListImport::LookupListFile),
                                 "questions\nshort");  // empties the table
         },
         "Upload not sent, catalogue updated, questions emptied.", "menu-sync-no-history.png"},
    };
    // The catalogue that the first cases receive. No question list is supplied until the last
    // case, which is why the earlier lines say "questions unchanged".
    service.SetListFile(std::string(data::ListImport::CatalogListFile), catalog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set for each case, so the short stall time does not carry over to the cases after the
        // silent service.
        data::WebService::SetLimits(c.Limits);
        c.Arrange();
        shown.Press(MainMenuPage::SyncButtonName);
        tk::ProcessEvents();
        EXPECT_EQ(shown.Window.ShownNotices(), Strings{c.Line});  // whole, not cut
        EXPECT_TRUE(shown.Window.SaveScreenshot((ScreenshotFolder() / c.Screenshot).string()));
    }
    data::WebService::SetLimits(savedLimits);
    data::WebService::SetSyncAddress(savedAddress);
}

// Each step of a run shows whole in a window of a phone held upright, while the run waits on the
// service and while it stores a long list, and then the line it leaves. Screenshots to look at.
TEST_F(MainMenuPageTest, EveryStepOfASynchronisationShowsWholeAt390Pixels) {
    using Loopback = quillmere::testing::LoopbackService;
    const TempFolder folder;
    Loopback service;
    std::string catalog = "catalogue\nversion 2\n";
    // Twice the progress interval, so that storing the list passes the point at which progress is
    // reported. The row number makes each code different: C0, C1 and so on.
    for (std::uint32_t row = 0; row < 2 * data::TextFormats::ImportProgressInterval; ++row) {
        catalog += "0;C" + std::to_string(row) + ";Item;Title;x;extra;kind;ok\n\n";
    }
    service.SetListFile(std::string(data::ListImport::CatalogListFile), catalog);
    service.AnswerAllWith(Loopback::Answer::Delay);
    // Long enough for each waiting step to be seen, yet short enough for the answers to arrive,
    // unlike the 30 seconds of the test above.
    service.SetDelay(std::chrono::milliseconds(300));
    const std::string savedAddress = data::WebService::SyncAddress();
    data::WebService::SetSyncAddress(service.Address());
    ShownMenu shown;
    shown.Window.Resize(390, 700);
    // Looks at the window each time the busy run lets events through, until the run is over.
    std::vector<Strings> seen;
    // Queues itself again after each look, and so runs whenever the busy run processes events. It
    // refers to itself by reference and must outlive the run.
    std::function<void()> look = [&] {
        // Ends the chain: without it the function would go on queueing itself after the
        // synchronisation is over.
        if (!tk::BusyRun::IsBusy()) return;
        const Strings now = shown.Window.ShownNotices();
        if (seen.empty() || seen.back() != now) {
            seen.push_back(now);
            // The size is taken after the new entry is added, so the pictures are numbered from 1.
            const auto png = ScreenshotFolder() / ("menu-sync-step-" + std::to_string(seen.size()) + ".png");
            EXPECT_TRUE(shown.Window.SaveScreenshot(png.string()));
        }
        tk::QueueOnMainThread(look);
    };
    // Queued before the press, so the first look happens inside the busy run. Processing events
    // between here and the press would find no run going on and end the looking at once.
    tk::QueueOnMainThread(look);

    shown.Press(MainMenuPage::SyncButtonName);
    tk::ProcessEvents();
    data::WebService::SetSyncAddress(savedAddress);

    // The final line is among the texts seen while the run is still busy, so it has to be shown
    // before the run ends.
    EXPECT_EQ(seen, (std::vector<Strings>{{"Synchronising: sending the upload\u2026"},
                                          {"Synchronising: asking for the catalogue list\u2026"},
                                          {"Synchronising: asking for the question list\u2026"},
                                          {"Synchronising: reading the new lists\u2026"},
                                          {"Upload sent, catalogue updated, questions unchanged."}}));
    EXPECT_EQ(shown.Window.ShownNotices(), seen.back());
}

// Every way a run can end leaves a line that a window of a phone held upright shows whole, however the
// three steps ended together. A reason of the device's own is as long as the line lets it be.
TEST_F(MainMenuPageTest, EveryOutcomeOfASynchronisationFitsOneLineAt390Pixels) {
    using Kind = data::SyncStepEnd::Kind;
    using data::PostStatus;
    const TempFolder folder;
    ShownMenu shown;
    shown.Window.Resize(390, 700);
    // Contains "read-only", the words searched for below to tell whether the cause is still in the
    // line.
    const std::string longReason = "the database folder is read-only, so no journal file can be created";
    std::vector<data::SyncStepEnd> exchangeFailures;
    for (const PostStatus status :
         {PostStatus::NotReached, PostStatus::TimedOut, PostStatus::CutShort, PostStatus::ErrorStatus,
          PostStatus::ReplyTooLong, PostStatus::SecureConnectionFailed, PostStatus::BadAddress, PostStatus::Failed,
          PostStatus::GivenUp}) {
        // Only an error status carries a number, here 503; the other failures have 0.
        exchangeFailures.push_back(
            {Kind::ExchangeFailed, {"", status, status == PostStatus::ErrorStatus ? 503 : 0}, ""});
    }
    std::vector<data::SyncStepEnd> uploads = exchangeFailures;
    uploads.push_back({Kind::Done, {}, ""});
    uploads.push_back({Kind::NotRun, {}, longReason});
    uploads.push_back({Kind::GivenUp, {}, ""});
    // The lists can fail in the same exchanges as the upload, so they start from the same nine
    // failures.
    std::vector<data::SyncStepEnd> lists = exchangeFailures;
    for (const Kind kind : {Kind::Done, Kind::Emptied, Kind::FileNotSaved, Kind::Unchanged, Kind::NotSaved,
                            Kind::Refused, Kind::OutOfTime, Kind::GivenUp})
        lists.push_back({kind, {}, ""});
    lists.push_back({Kind::NotStored, {}, longReason});
    lists.push_back({Kind::NotRun, {}, longReason});

    int cut = 0;
    int causeLost = 0;
    for (const auto& upload : uploads) {
        for (const auto& catalog : lists) {
            for (const auto& lookup : lists) {
                const std::string line = MainMenuPage::SyncResultLine({upload, catalog, lookup});
                tk::Notices::ShowOnOneLine(line);
                tk::ProcessEvents();
                // The notices shown differ from the line when it was cut. Each cut is counted, but
                // only the first five are reported one by one, to keep a broad failure readable.
                if (shown.Window.ShownNotices() != Strings{line} && ++cut <= 5)
                    ADD_FAILURE() << "cut: " << line;
                // Lists that failed alike for a cause of the device's own say what it is.
                const bool sameCause = catalog.What == lookup.What && !catalog.Reason.empty() && !lookup.Reason.empty();
                // Only two equal ends with a reason come this far, NotStored twice or NotRun
                // twice, which with the 12 uploads makes 24 lines to check.
                if (sameCause && line.find("read-only") == std::string::npos && ++causeLost <= 5)
                    ADD_FAILURE() << "cause lost: " << line;
            }
        }
    }
    // The totals show how widespread a failure is beyond the five examples printed.
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(causeLost, 0);
}

}  // namespace
}  // namespace quillmere::app
