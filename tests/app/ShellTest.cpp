/*
 * Launches the program through the toolkit's host, works its pages with clicks and typed text as a
 * user would, and checks what is on the navigation stack, in the database and in the messages
 * about lost work. The database, the clock and the held day belong to the whole process, so the
 * fixture resets them around each test. Two tests end the program by letting go of the host while
 * a press could not be stored, and then look at what the held day reports. The last one fills the
 * held day by hand and launches nothing.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/DataEntryPage.h"
#include "app/DataEntryPageHeld.h"
#include "app/MainApplication.h"
#include "app/MainMenuPage.h"
#include "app/SettingsPage.h"
#include "data/EntryRecord.h"
#include "data/HistoryRow.h"
#include "data/LocalStore.h"
#include "data/TextFormats.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempFolder.h"
#include "toolkit/ApplicationHost.h"
#include "toolkit/Button.h"
#include "toolkit/Entry.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Testing.h"

namespace quillmere::app {
namespace {

namespace tk = quillmere::toolkit;
using testing::TempFolder;

// A file that cannot be opened gives an empty string, not an error, so a caller that compares two
// reads must first check that the first one is not empty.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture for each test and destroys it after TearDown, so the temporary
// folder exists before SetUp and is still there when TearDown closes the database.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The store is static, so a database left open by an earlier test in this process would
        // otherwise be carried into this one.
        data::LocalStore::CloseForTesting();
        // The day every expected message names: a press made in these tests falls on 2024-02-29,
        // whatever the real date is.
        data::TextFormats::SetClockForTesting([] { return mapping::DateTime(2024, 2, 29, 8, 0, 0); });
        AppDelegate::Register();
    }
    void TearDown() override {
        data::TextFormats::SetClockForTesting({});
        // The held day outlives the host that filled it. Left as it is, its entries would turn up
        // in the messages of the next test.
        HeldDay::OfApplication() = HeldDay{};
        data::LocalStore::CloseForTesting();
        tk::ProcessEvents();
    }
    // The data-entry page opened from the menu, with an item looked up; null when it does not open.
    static std::shared_ptr<DataEntryPage> OpenDataEntryPageWithAnItem(tk::HostApplication& host) {
        const auto navigation =
            std::dynamic_pointer_cast<tk::NavigationPage>(host.LoadedApplication()->MainPage());
        // Null lets the calling test stop at its own assertion, since an ASSERT macro cannot be
        // used in a function that returns a value.
        if (navigation == nullptr) return nullptr;
        data::CatalogItem item;
        item.Code = "000012";
        item.Name = "Pump";
        item.Title = "Pump";
        item.Kind = "ITEM";
        // The catalogue holds this one item before the page opens, so the look-up below can find
        // nothing else.
        data::LocalStore::ReplaceTableA(std::vector<data::CatalogItem>{item});
        std::dynamic_pointer_cast<MainMenuPage>(navigation->RootPage())
            ->FindByName<tk::Button>(MainMenuPage::DataEntryButtonName)
            ->SendClicked();
        auto page = std::dynamic_pointer_cast<DataEntryPage>(navigation->CurrentPage());
        if (page == nullptr) return nullptr;
        // The short form of the code is typed on purpose: "12" has to find the item stored as
        // "000012", the code that the expected messages show.
        page->FindByName<tk::Entry>(DataEntryPage::CodeEntryName)->SetTextAsUser("12");
        page->FindByName<tk::Button>(DataEntryPage::LookUpButtonName)->SendClicked();
        return page;
    }
    // No test reads this member; it is here for its lifetime, which spans SetUp, the test and
    // TearDown.
    const TempFolder Folder;
};

TEST_F(ShellTest, LaunchingShowsTheMenuAtTheRootOfTheNavigationStack) {
    const auto host = tk::LaunchApplication(AppDelegate::ClassName);
    ASSERT_NE(host, nullptr);
    const auto application = std::dynamic_pointer_cast<MainApplication>(host->LoadedApplication());
    ASSERT_NE(application, nullptr);
    const auto navigation = std::dynamic_pointer_cast<tk::NavigationPage>(application->MainPage());
    ASSERT_NE(navigation, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MainMenuPage>(navigation->RootPage()), nullptr);
    // The root counts as a page of the stack: with nothing opened above it, it is also the current
    // page, the depth is 1 and there is nothing to go back to.
    EXPECT_EQ(navigation->CurrentPage(), navigation->RootPage());
    EXPECT_EQ(navigation->StackDepth(), 1);
    EXPECT_FALSE(navigation->HasBackButton());
    ASSERT_NE(host->MainWindow(), nullptr);
    EXPECT_TRUE(host->MainWindow()->IsVisible());
    EXPECT_EQ(host->MainWindow()->Content(), navigation);
    // Building the menu set up the database.
    EXPECT_NE(data::LocalStore::Database(), nullptr);
}

TEST_F(ShellTest, GoingToTheBackgroundAndBackChangesAndWritesNothing) {
    const auto host = tk::LaunchApplication(AppDelegate::ClassName);
    const auto navigation =
        std::dynamic_pointer_cast<tk::NavigationPage>(host->LoadedApplication()->MainPage());
    ASSERT_NE(navigation, nullptr);
    const auto menu = navigation->RootPage();
    std::dynamic_pointer_cast<MainMenuPage>(menu)
        ->FindByName<tk::Button>(MainMenuPage::SettingsButtonName)
        ->SendClicked();
    const auto settings = std::dynamic_pointer_cast<SettingsPage>(navigation->CurrentPage());
    ASSERT_NE(settings, nullptr);
    const auto code = settings->FindByName<tk::Entry>(SettingsPage::CodeEntryName);
    // Typed but not saved, so this text exists only in the entry box. It would be lost if the page
    // were rebuilt on the way back.
    code->SetTextAsUser("12");
    // Kept to compare after the return: the store must still hand out the same database object.
    const auto* database = data::LocalStore::Database();
    const std::filesystem::path file = data::LocalStore::DatabasePath();
    const std::string before = ReadWhole(file);
    // A wrong path would read as empty both times and make the comparison at the end pass without
    // checking anything.
    ASSERT_FALSE(before.empty());

    host->EnterBackground();
    host->EnterForeground();

    // The menu and the settings page above it make two.
    EXPECT_EQ(navigation->StackDepth(), 2);
    EXPECT_EQ(navigation->CurrentPage(), settings);
    EXPECT_EQ(navigation->RootPage(), menu);
    EXPECT_EQ(code->Text(), "12");
    EXPECT_EQ(data::LocalStore::Database(), database);
    EXPECT_EQ(ReadWhole(file), before);
}

// The program ends with the data-entry page open and a press that could not be stored: the page is
// left as the application goes, tries once more, and what it still cannot store is what the program
// says it lost.
TEST_F(ShellTest, WhatTheOpenDataEntryPageCannotStoreAsTheProgramEndsIsToldAsLost) {
    // Not const, because the test ends the program by resetting it.
    auto host = tk::LaunchApplication(AppDelegate::ClassName);
    const std::shared_ptr<DataEntryPage> page = OpenDataEntryPageWithAnItem(*host);
    ASSERT_NE(page, nullptr);
    ::testing::internal::CaptureStderr();
    // The press and the end of the program both happen while the disk is full, so neither the
    // first attempt to store nor the one made as the page is left can succeed.
    testing::WithFullDisk([&] {
        page->FindByName<tk::Button>(DataEntryPage::PaneOneButtonName)->SendClicked();
        host.reset();
    });
    ::testing::internal::GetCapturedStderr();

    // The test's own pointer keeps the page alive after the host is gone, so it can still be asked
    // whether it was left.
    EXPECT_FALSE(page->IsOnNavigationStack());
    std::ostringstream told;
    // The disk has room again here and the loss is still expected in full, so this call reports
    // what is held without storing it. The single press accounts for both messages: the changed
    // entry of the day and one history line.
    TellWhatIsLost(HeldDay::OfApplication(), told);
    EXPECT_EQ(
        told.str(),
        "quillmere: the program ended before the entries of 2024-02-29 could be stored, the newest of them "
        "for item Pump (000012); the changes made to them since they were last stored are lost\n"
        "quillmere: the program ended before 1 history line could be written; it is lost\n");
}

// A press that could not be stored, kept by the application once its page was left, and the program
// then quit from the menu: as it ends it tries once more, and says only what that could not store.
TEST_F(ShellTest, WhatALeftDataEntryPageHandedOverIsStoredAsTheProgramEndsOrToldAsLost) {
    // The disk staying full stores nothing, so the room found again afterwards starts from an empty day.
    for (const bool diskStaysFull : {true, false}) {
        SCOPED_TRACE(diskStaysFull ? "the disk stays full" : "the disk has room again");
        auto host = tk::LaunchApplication(AppDelegate::ClassName);
        const std::shared_ptr<DataEntryPage> page = OpenDataEntryPageWithAnItem(*host);
        ASSERT_NE(page, nullptr);
        // Both passes use the same folder, so the history is checked against this count and not
        // against a fixed number.
        const std::size_t historyBefore = data::LocalStore::LoadHistoryRows(true).size();
        ::testing::internal::CaptureStderr();
        // Going back while the disk is still full is what makes the page hand its work to the
        // application.
        testing::WithFullDisk([&] {
            page->FindByName<tk::Button>(DataEntryPage::PaneOneButtonName)->SendClicked();
            // A failed ASSERT leaves only this lambda, not the test; the check of the held day
            // after the block is what stops the test if nothing was handed over.
            ASSERT_TRUE(std::dynamic_pointer_cast<tk::NavigationPage>(host->LoadedApplication()->MainPage())
                            ->PressBackButton());
        });
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(HeldDay::OfApplication().IsEmpty());

        std::ostringstream told;
        // The order is that of a program ending: the host goes first, and only then is what is
        // still held stored or told. Both passes run these same steps and differ only in the room
        // on the disk.
        const auto end = [&] {
            host.reset();
            StoreOrTellWhatIsLost(HeldDay::OfApplication(), told);
        };
        if (diskStaysFull) {
            testing::WithFullDisk(end);
        } else {
            end();
        }
        const std::vector<data::HistoryRow> history = data::LocalStore::LoadHistoryRows(true);
        if (diskStaysFull) {
            EXPECT_TRUE(data::LocalStore::LoadAllEntries().empty());
            EXPECT_EQ(history.size(), historyBefore);
            EXPECT_EQ(told.str(),
                      "quillmere: the program ended before the entries of 2024-02-29 could be stored, the "
                      "newest of them for item Pump (000012); the changes made to them since they were "
                      "last stored are lost\n"
                      "quillmere: the program ended before 1 history line could be written; it is lost\n");
        } else {
            const std::vector<data::EntryRecord> entries = data::LocalStore::LoadAllEntries();
            ASSERT_EQ(entries.size(), 1U);
            EXPECT_EQ(entries.front().ItemName, "Pump");
            // One press, one new history line, whose text is the code of the item.
            ASSERT_EQ(history.size(), historyBefore + 1);
            EXPECT_EQ(history.back().Text, "000012");
            // Work that was stored must not be told as lost, and must no longer be held either.
            EXPECT_EQ(told.str(), "");
            EXPECT_TRUE(HeldDay::OfApplication().IsEmpty());
        }
        // The second pass must hold only its own press, whatever the first one left behind.
        HeldDay::OfApplication() = HeldDay{};
    }
}

// With no database open every store does nothing: what is held is not taken for stored but told, by
// its days and the item of its newest entry, as far as the entries tell them.
TEST_F(ShellTest, WhatIsHeldAsTheProgramEndsWithNoDatabaseOpenIsToldAsLost) {
    data::EntryRecord lastNight;
    lastNight.DayKey = "20240229";
    data::EntryRecord thisMorning;
    thisMorning.DayKey = "20240301";
    thisMorning.ItemName = "Valve";
    thisMorning.ItemCode = "000034";
    // Each case gives the held entries, the held days and the middle of the first message. Day
    // keys such as "20240229" are told as 2024-02-29, and two days are told in date order although
    // the March entry stands first in the list. A day known only from the set is still told, but
    // without an item, as no entry is left to name one.
    const struct {
        const char* name;
        std::vector<data::EntryRecord> entries;
        std::set<std::string> days;
        std::string told;
    } cases[] = {
        {"nothing tells the day", {data::EntryRecord{}}, {}, "the day's entries could be stored"},
        {"two days, the newest entry of an item",
         {thisMorning, lastNight},
         {},
         "the entries of 2024-02-29 and 2024-03-01 could be stored, the newest of them for item Valve "
         "(000034)"},
        {"every entry removed from a held day",
         {},
         {"20240229"},
         "the entries of 2024-02-29 could be stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference to the application's own held day, so the assignments below change it in
        // place.
        HeldDay& held = HeldDay::OfApplication();
        held.Entries = c.entries;
        held.Days = c.days;
        // One log line in every case, which keeps the second message the same throughout.
        held.Log = {{mapping::DateTime(2024, 2, 29, 8, 0, 0), "000012"}};
        std::ostringstream told;
        // SetUp closed the store and nothing here opens it again, which is the state this test
        // needs.
        StoreOrTellWhatIsLost(held, told);
        EXPECT_EQ(told.str(),
                  "quillmere: the program ended before " + c.told +
                      "; the changes made to them since they were last stored are lost\n"
                      "quillmere: the program ended before 1 history line could be written; it is "
                      "lost\n");
        held = HeldDay{};
    }
}

}  // namespace
}  // namespace quillmere::app
