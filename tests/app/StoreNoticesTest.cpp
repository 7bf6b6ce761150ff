/*
 * Checks how trouble with the database file reaches the user as notices on the pages. The fixture
 * can store ten days of work, overwrite one page of the file and set the clock to a day that page
 * held, so that opening the data-entry page or synchronising runs into the damage. The tests then
 * compare what the window shows with a line worked out from the rows that were lost. The last test
 * needs no file and checks only the wording. The store, the notices and the after-event hook are
 * shared by the whole process and are reset around each test.
 */
#include "app/StoreNotices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DataEntryPage.h"
#include "app/MainMenuPage.h"
#include "data/LocalStore.h"
#include "data/WebService.h"
#include "tests/data/DamagedStore.h"
#include "tests/data/FixedClock.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"

namespace quillmere::app {
namespace {

namespace fs = std::filesystem;
namespace tk = quillmere::toolkit;
using Strings = std::vector<std::string>;

class StoreNoticesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data::LocalStore::CloseForTesting();
        tk::Initialize();
        tk::Notices::Clear();
        TellStoreChangesAfterEachEvent();
    }
    void TearDown() override {
        // An empty function takes the hook away, so that later tests in this process do not run
        // it.
        tk::Notices::SetAfterEachEvent({});
        tk::Notices::Clear();
        data::LocalStore::CloseForTesting();
        tk::ProcessEvents();
    }

    // Ten days of work whose middle entry page is damaged; the clock is on a day with entries on it,
    // so that the data-entry page meets the damage when it reads the day.
    void DamageADayOfWork() {
        data::testing::StoreTenDaysOfWork();
        // Read before the damage is done: the row numbers have to be taken from the page while it
        // can still be parsed.
        const std::string sound = data::testing::ReadWhole(File());
        const std::vector<std::uint32_t> leaves = data::testing::LeafPagesOf(File(), "EntryRecord");
        // With five leaf pages this picks index 2, the third, so there are sound entries on both
        // sides of the damage.
        const std::uint32_t damaged = leaves[leaves.size() / 2];
        // The number of rows on that page, which DamageLine takes off the total.
        lost_ = data::testing::RowidsOnLeaf(sound, damaged).size();
        {
            // The inner block ends the connection before the file is overwritten underneath it.
            data::testing::RawConnection connection(File(), SQLITE_OPEN_READONLY);
            day_ = connection
                       .Texts(R"(SELECT "DayKey" FROM "EntryRecord" WHERE rowid = )" +
                              std::to_string(data::testing::RowidsOnLeaf(sound, damaged).front()))
                       .at(0);
        }
        data::testing::OverwritePages(File(), {damaged});
        // A day key of "20240229" is cut into 2024, 02 and 29. The time of 10:00:00 comes back as
        // "100000" in the name of the kept file.
        clock_.emplace(mapping::DateTime(std::stoi(day_.substr(0, 4)), std::stoi(day_.substr(4, 2)),
                                         std::stoi(day_.substr(6)), 10, 0, 0));
    }
    fs::path File() const { return temp_.DocumentsFolder() / "database" / "quillmere.db3"; }
    // The line that tells of the damage DamageADayOfWork made.
    std::string DamageLine() const {
        // Valid only after DamageADayOfWork, which sets the day and the number of lost rows. The
        // sum is 2111 rows, so a damaged page that held 25 of them would give 2086 in the message.
        return "The database file was damaged. It is kept as " + File().string() + ".damaged-" + day_ +
               "-100000 and a new database was started with the " +
               std::to_string(2000 + 40 + 40 + 1 + 30 - lost_) + " rows that could still be read.";
    }

    quillmere::testing::TempFolder temp_;
    // Empty until the damaged day is known. It is destroyed with the fixture, so the clock stays
    // fixed through TearDown.
    std::optional<data::testing::FixedClock> clock_;
    std::string day_;
    std::size_t lost_ = 0;
};

TEST_F(StoreNoticesTest, DamageMetOnAPageIsToldOnThatPageOnce) {
    // The damage comes before the menu is built, because building the menu already sets up the
    // database.
    DamageADayOfWork();
    const auto menu = std::make_shared<MainMenuPage>();
    const auto navigation = std::make_shared<tk::NavigationPage>(menu);
    tk::Window window(navigation);
    window.Show();
    ASSERT_TRUE(window.ShownNotices().empty());  // the start reads none of the damaged pages

    menu->FindByName<tk::Button>(MainMenuPage::DataEntryButtonName)->SendClicked();
    ASSERT_NE(std::dynamic_pointer_cast<DataEntryPage>(navigation->CurrentPage()), nullptr);
    EXPECT_EQ(window.ShownNotices(), Strings{DamageLine()});

    // The page is left and opened a second time: the new database has taken the damaged one's
    // place by then, so the line must not come again.
    ASSERT_TRUE(navigation->PressBackButton());
    menu->FindByName<tk::Button>(MainMenuPage::DataEntryButtonName)->SendClicked();
    EXPECT_TRUE(window.ShownNotices().empty());
}

// The synchronisation's upload reads every entry and meets the damage; its own result line is told
// beside where the file is kept.
TEST_F(StoreNoticesTest, ASynchronisationThatMeetsDamageShowsItsResultBesideWhereTheFileIsKept) {
    DamageADayOfWork();
    // The present limits and address are saved by the member initialisers, before the constructor
    // body changes them. The destructor puts them back even when an assertion leaves the test
    // early.
    struct NoService {
        data::WebLimits Saved = data::WebService::Limits();
        std::string SavedAddress = data::WebService::SyncAddress();
        NoService() {
            // Half a second keeps the failing exchanges short; the limit on the reply size is
            // carried over unchanged.
            data::WebService::SetLimits(
                {std::chrono::milliseconds(500), std::chrono::milliseconds(500), Saved.MaxReplyBytes});
            data::WebService::SetSyncAddress("http://127.0.0.1:9/");  // nothing answers there
        }
        ~NoService() {
            data::WebService::SetSyncAddress(SavedAddress);
            data::WebService::SetLimits(Saved);
        }
    } noService;
    const auto menu = std::make_shared<MainMenuPage>();
    const auto navigation = std::make_shared<tk::NavigationPage>(menu);
    tk::Window window(navigation);
    window.Show();

    menu->FindByName<tk::Button>(MainMenuPage::SyncButtonName)->SendClicked();

    ASSERT_FALSE(tk::Notices::Latest().empty());
    // The damage is told first and the result of the run after it. The result is compared with the
    // latest notice, so its wording is not fixed here.
    EXPECT_EQ(window.ShownNotices(), (Strings{DamageLine(), tk::Notices::Latest()}));
}

TEST_F(StoreNoticesTest, WhenTheDamagedFileCannotBeKeptAsideEveryPageSaysThatNothingCanBeStored) {
    DamageADayOfWork();
    // Moving a file aside changes its folder, not the file, so taking the write permission from
    // the folder is enough to prevent it.
    fs::permissions(File().parent_path(), fs::perms::owner_write, fs::perm_options::remove);
    // Permission bits do not hold back the superuser, so the steps run as an ordinary user even
    // when the tests are started as root.
    quillmere::testing::AsOrdinaryUser([&] {
        const auto menu = std::make_shared<MainMenuPage>();
        const auto navigation = std::make_shared<tk::NavigationPage>(menu);
        const tk::Window window(navigation);
        ::testing::internal::CaptureStderr();
        menu->FindByName<tk::Button>(MainMenuPage::DataEntryButtonName)->SendClicked();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(data::LocalStore::Database(), nullptr);
        EXPECT_EQ(tk::Notices::Standing(),
                  "Entries and settings cannot be stored: the damaged database file could not be kept aside "
                  "(Permission denied).");
        // A failed ASSERT leaves only the lambda, so the permission is still given back below.
        ASSERT_TRUE(navigation->PressBackButton());
        // Unlike the line about a kept file, which is shown once, the standing notice is there
        // again on the next page, as nothing can be stored there either.
        EXPECT_EQ(window.ShownNotices(), Strings{tk::Notices::Standing()});
    });
    // Without write permission the folder could not be emptied when the temporary folder is
    // removed.
    fs::permissions(File().parent_path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(StoreNoticesTest, TheLineSaysHowManyRowsWereCarriedOverOrThatNoNewDatabaseCouldBeStarted) {
    // With no rows carried over, the wording depends on the rows passed over: 0 and 0 says that
    // none could be read, 0 and 1 that none could be stored, since one was read. The first case
    // has lost its settings too but does not say so, as losing every row already covers it. When
    // no new database was started, the text ends there.
    const struct {
        std::int64_t Rows;
        bool Started;
        bool SettingsLost;
        std::string Expected;
        // Last and with a default, so that only the cases with rows passed over need to give it.
        std::int64_t PassedOver = 0;
    } cases[] = {
        {0, true, true,
         "The database file was damaged. It is kept as /d/x.db3.damaged and a new database was started; "
         "none of its rows could be read."},
        {1, true, false,
         "The database file was damaged. It is kept as /d/x.db3.damaged and a new database was started "
         "with the one row that could still be read."},
        {0, false, false,
         "The database file was damaged. It is kept as /d/x.db3.damaged; no new database could be started."},
        {30, true, true,
         "The database file was damaged. It is kept as /d/x.db3.damaged and a new database was started "
         "with the 30 rows that could still be read. Its settings could not be read and are empty now."},
        {2000, true, false,
         "The database file was damaged. It is kept as /d/x.db3.damaged and a new database was started "
         "with the 2000 rows that could still be read. 3 rows that could be read could not be stored in the "
         "new database; they are only in the kept file.",
         3},
        {0, true, true,
         "The database file was damaged. It is kept as /d/x.db3.damaged and a new database was started; "
         "none of its rows could be stored in it. One row that could be read could not be stored in the "
         "new database; it is only in the kept file. Its settings could not be read and are empty now.",
         1},
    };
    for (const auto& c : cases) {
        // The rows passed over are counted apart from those carried over: 2000 and 3 are told as
        // 2000 rows in the new database and 3 only in the kept file.
        EXPECT_EQ(
            DamageRecoveryNotice(data::DamageRecovery{"/d/x.db3.damaged", c.Rows, c.SettingsLost, c.PassedOver},
                                 c.Started),
            c.Expected);
    }
}

}  // namespace
}  // namespace quillmere::app
