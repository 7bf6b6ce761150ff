#include "app/StoreNotices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/DataEntryPage.h"
#include "app/MainMenuPage.h"
#include "data/LocalStore.h"
#include "tests/data/DamagedStore.h"
#include "tests/data/FixedClock.h"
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
        tk::Notices::SetAfterEachEvent({});
        tk::Notices::Clear();
        data::LocalStore::CloseForTesting();
        tk::ProcessEvents();
    }

    quillmere::testing::TempFolder temp_;
};

TEST_F(StoreNoticesTest, DamageMetOnAPageIsToldOnThatPageOnce) {
    data::testing::StoreTenDaysOfWork();
    const fs::path file = temp_.DocumentsFolder() / "database" / "quillmere.db3";
    const std::string sound = data::testing::ReadWhole(file);
    const std::vector<std::uint32_t> leaves = data::testing::LeafPagesOf(file, "EntryRecord");
    const std::uint32_t damaged = leaves[leaves.size() / 2];
    const std::vector<std::int64_t> lost = data::testing::RowidsOnLeaf(sound, damaged);
    std::string day;
    {
        data::testing::RawConnection connection(file, SQLITE_OPEN_READONLY);
        day =
            connection
                .Texts(R"(SELECT "DayKey" FROM "EntryRecord" WHERE rowid = )" + std::to_string(lost.front()))
                .at(0);
    }
    data::testing::OverwritePages(file, {damaged});
    // The user works on a day whose entries are partly on the damaged page.
    const data::testing::FixedClock clock(mapping::DateTime(
        std::stoi(day.substr(0, 4)), std::stoi(day.substr(4, 2)), std::stoi(day.substr(6)), 10, 0, 0));

    const auto menu = std::make_shared<MainMenuPage>();
    const auto navigation = std::make_shared<tk::NavigationPage>(menu);
    tk::Window window(navigation);
    window.Show();
    ASSERT_TRUE(window.ShownNotices().empty());  // the start reads none of the damaged pages

    menu->FindByName<tk::Button>(MainMenuPage::DataEntryButtonName)->SendClicked();
    ASSERT_NE(std::dynamic_pointer_cast<DataEntryPage>(navigation->CurrentPage()), nullptr);
    const std::string kept = file.string() + ".damaged-" + day + "-100000";
    EXPECT_EQ(window.ShownNotices(), Strings{"The database file was damaged. It is kept as " + kept +
                                             " and a new database was started with the " +
                                             std::to_string(2000 + 40 + 40 + 1 + 30 - lost.size()) +
                                             " rows that could still be read."});

    ASSERT_TRUE(navigation->PressBackButton());
    menu->FindByName<tk::Button>(MainMenuPage::DataEntryButtonName)->SendClicked();
    EXPECT_TRUE(window.ShownNotices().empty());
}

TEST_F(StoreNoticesTest, TheLineSaysHowManyRowsWereCarriedOverOrThatNoNewDatabaseCouldBeStarted) {
    const struct {
        std::int64_t Rows;
        bool Started;
        std::string Expected;
    } cases[] = {
        {0, true,
         "The database file was damaged. It is kept as /d/x.db3.damaged and a new database was started; "
         "none of its rows could be read."},
        {1, true,
         "The database file was damaged. It is kept as /d/x.db3.damaged and a new database was started "
         "with the one row that could still be read."},
        {0, false,
         "The database file was damaged. It is kept as /d/x.db3.damaged; no new database could be started."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DamageRecoveryNotice(data::DamageRecovery{"/d/x.db3.damaged", c.Rows}, c.Started),
                  c.Expected);
    }
}

}  // namespace
}  // namespace quillmere::app
