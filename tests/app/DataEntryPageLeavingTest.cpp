// What becomes of entries and history lines that the data-entry page could not store when the page
// is left: the next data-entry page takes them over.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/LocalStore.h"
#include "data/StoreFailureText.h"
#include "tests/app/DataEntryPageTest.h"
#include "tests/support/FullDisk.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::app::dataentry {
namespace {

// The notices are compared as whole texts, so new wording in the program has to be repeated here.
// This one tells of held entries, the next one of a hold that has history lines only.
constexpr std::string_view HeldDayShown =
    "Entries that could not be stored before are shown here; they are written at the next save.";
constexpr std::string_view HeldLinesShown =
    "History lines that could not be written before are written at the next save.";

constexpr std::string_view EntriesKeptOnLeaving =
    "Saving failed: the database refused the data. The entries are kept for the data-entry page, which "
    "shows them when opened again and writes them at its next save, or the program as it ends.";
constexpr std::string_view LinesKeptOnLeaving =
    "Writing the history failed: the database refused the data. Its lines are kept for the data-entry "
    "page, which writes them at its next save, or the program as it ends.";

// Adds the ways to make storing fail: a full disk, which stops everything, and a trigger, which
// stops one table. The notices are static, shared by all pages and tests, so they are cleared
// before and after each test, and the failure wording is taken back at the end.
class DataEntryPageLeavingTest : public DataEntryPageTest {
  protected:
    DataEntryPageLeavingTest() {
        tk::Notices::Clear();
        tk::Notices::SetFailureWording(&data::StoreFailureText);
    }
    ~DataEntryPageLeavingTest() override {
        tk::Notices::SetFailureWording({});
        tk::Notices::Clear();
    }

    // Captures and drops what the action writes to standard error. GoogleTest allows one such
    // capture at a time, so calls must not be nested; OnAFullDisk already contains one.
    static void Quietly(const std::function<void()>& action) {
        ::testing::internal::CaptureStderr();
        action();
        ::testing::internal::GetCapturedStderr();
    }
    static void OnAFullDisk(const std::function<void()>& action) {
        Quietly([&] { quillmere::testing::WithFullDisk(action); });
    }
    // Makes the table refuse every new row (a damaged table), or lets it take them again.
    static void Refuse(std::string_view table, bool refuse) {
        // The name is made from the table, as in "RefuseEntryRecord", so that the call that lifts
        // the refusal finds the trigger that an earlier call created. Only inserts are refused;
        // updates and deletes still pass.
        const std::string trigger = "\"Refuse" + std::string(table) + "\"";
        const std::string sql = "CREATE TRIGGER " + trigger + " BEFORE INSERT ON \"" + std::string(table) +
                                "\" BEGIN SELECT RAISE(ABORT, 'refused'); END";
        data::LocalStore::Database()->ExecuteSql(refuse ? sql : "DROP TRIGGER " + trigger);
    }
    void Leave() { ASSERT_TRUE(nav->PressBackButton()); }
    // A page starts the activity at that time on a full disk, and is left while the disk is still full.
    void LeaveAStartThatCouldNotBeStored(int hour, int minute) {
        OpenPageWithItemAnswered();
        NewHistory();
        SetClock(hour, minute, 0);
        OnAFullDisk([this] { Press(DataEntryPage::PaneOneButtonName); });
        // Leaving a page tries to store once more, so the disk has to be full here too, or nothing
        // would remain to hand on.
        OnAFullDisk([this] { Leave(); });
    }
};

// Three pages share one day: the first starts the activity at 08:00, the second takes it over and
// starts a pause at 08:10, and the third ends the pause at 08:20 with room on the disk again,
// which stores the work of all three at once.
TEST_F(DataEntryPageLeavingTest, PagesLeftOneAfterTheOtherOnAFullDiskHandOnAllTheyHold) {
    LeaveAStartThatCouldNotBeStored(8, 0);

    OpenPage();
    EXPECT_EQ(tk::Notices::Latest(), HeldDayShown);
    SetClock(8, 10, 0);
    OnAFullDisk([this] { Press(DataEntryPage::PaneTwoButtonName); });
    OnAFullDisk([this] { Leave(); });

    OpenPage();
    EXPECT_EQ(tk::Notices::Latest(), HeldDayShown);
    // As a stored day with a running pause at its head is read: the pause runs, pane 1 does nothing
    // and pane 2 ends the pause.
    EXPECT_EQ(VisiblePanes(), "123");
    SetClock(8, 15, 0);
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_EQ(tk::Notices::Latest(), HeldDayShown);  // nothing was stored
    SetClock(8, 20, 0);
    Press(DataEntryPage::PaneTwoButtonName);
    // Entries come newest first, and "~" marks one that has no end yet. The press at 08:15 left no
    // trace.
    EXPECT_EQ(Describe(StoredDay()),
              (std::vector<std::string>{"A 082000-~", "2 081000-082000", "A 080000-081000"}));
    EXPECT_EQ(NewTimedHistory(),
              (std::vector<std::string>{"080000 000012", "081000 Pause start", "081000 000012",
                                        "082000 Pause end", "082000 000012"}));
    EXPECT_EQ(tk::Notices::Latest(), "");
    // The hold belongs to the application and not to a page, so whatever stayed in it would be
    // taken over by the next page opened.
    EXPECT_TRUE(HeldDay::OfApplication().IsEmpty());
}

// The activity begins at 23:50 and is ended by a pause at 08:10 the next morning. It stays under
// the day it began, as 235000-081000 across midnight, while the pause goes under the new day.
TEST_F(DataEntryPageLeavingTest, AHeldDayIsShownAndStoredUnderItsOwnDayByAPageOfTheNextDay) {
    LeaveAStartThatCouldNotBeStored(23, 50);

    now = mapping::DateTime(2024, 3, 1, 8, 0, 0);
    OpenPage();
    EXPECT_EQ(tk::Notices::Latest(), HeldDayShown);
    EXPECT_EQ(VisiblePanes(), "123");
    now = mapping::DateTime(2024, 3, 1, 8, 10, 0);
    Press(DataEntryPage::PaneTwoButtonName);
    EXPECT_EQ(Describe(StoredDay()), (std::vector<std::string>{"A 235000-081000"}));
    EXPECT_EQ(Describe(data::LocalStore::LoadEntriesOfDay("20240301")),
              (std::vector<std::string>{"2 081000-~"}));
    EXPECT_EQ(NewTimedHistory(),
              (std::vector<std::string>{"235000 000012", "081000 Pause start", "081000 000012"}));
    EXPECT_EQ(tk::Notices::Latest(), "");
}

// Refuses one table at a time. Entries and history lines are stored independently, so the part
// that was accepted must be in the database already and only the other part is handed on.
TEST_F(DataEntryPageLeavingTest, OnlyWhatCouldNotBeStoredIsHandedOn) {
    for (const std::string_view refused : {"HistoryRow", "EntryRecord"}) {
        SCOPED_TRACE(refused);
        const bool entriesRefused = refused == "EntryRecord";
        OpenPageWithItemAnswered();
        NewHistory();
        Refuse(refused, true);
        SetClock(8, 0, 0);
        Quietly([this] { Press(DataEntryPage::PaneOneButtonName); });
        Quietly([this] { Leave(); });
        EXPECT_EQ(Describe(StoredDay()),
                  entriesRefused ? std::vector<std::string>{} : std::vector<std::string>{"A 080000-~"});
        EXPECT_EQ(tk::Notices::Latest(), entriesRefused ? EntriesKeptOnLeaving : LinesKeptOnLeaving);

        OpenPage();
        EXPECT_EQ(tk::Notices::Latest(), entriesRefused ? HeldDayShown : HeldLinesShown);
        // The activity runs in both rounds, whether the page got it from the database or from the
        // hold.
        EXPECT_EQ(VisiblePanes(), "123");
        Refuse(refused, false);
        SetClock(9, 0, 0);
        Press(DataEntryPage::PaneOneButtonName);
        EXPECT_EQ(Describe(StoredDay()), std::vector<std::string>{"A 080000-090000"});
        // Both rounds end with the same lines: the held part is added once, and the part stored
        // earlier is not written again.
        EXPECT_EQ(NewTimedHistory(),
                  (std::vector<std::string>{"080000 000012", "090000 Activity stop", "090000 000012"}));
        EXPECT_EQ(tk::Notices::Latest(), "");
        Leave();
        // Empties the day, so that the second round starts as the first did.
        StoreDay({});
    }
}

// No button is pressed on the second page, so leaving it is the only thing that can store the held
// entry and its history line.
TEST_F(DataEntryPageLeavingTest, AHeldDayLeftUntouchedIsStoredAsTheNextPageIsLeft) {
    LeaveAStartThatCouldNotBeStored(8, 0);
    OpenPage();
    Leave();
    EXPECT_EQ(Describe(StoredDay()), std::vector<std::string>{"A 080000-~"});
    EXPECT_EQ(NewTimedHistory(), std::vector<std::string>{"080000 000012"});
    EXPECT_TRUE(HeldDay::OfApplication().IsEmpty());
    EXPECT_EQ(tk::Notices::Latest(), "");
}

// What the program stores of a hold as it ends: as a page's save would, the unread day behind the held
// entries, then the lines one by one; a line that cannot be written stays held, and only it.
TEST_F(DataEntryPageLeavingTest, AHoldIsStoredWithItsUnreadDayBehindAndKeepsOnlyWhatFails) {
    for (const bool secondLineRefused : {false, true}) {
        SCOPED_TRACE(secondLineRefused ? "the second line is refused" : "everything can be stored");
        StoreDay({MakeEntry('A', "080000", "090000")});
        NewHistory();
        HeldDay held;
        held.Entries = std::vector<data::EntryRecord>{MakeEntry('A', "090000", std::nullopt)};
        // Names a day with stored entries that the held ones do not include. Storing has to keep
        // 08:00-09:00 behind the open entry of 09:00 instead of replacing it.
        held.UnreadDay = StoredDay().front().DayKey;
        held.Log = {{mapping::DateTime(2024, 2, 29, 9, 0, 0), std::string(PumpCode)},
                    {mapping::DateTime(2024, 2, 29, 9, 0, 0), "Activity start"}};
        if (secondLineRefused) {
            // The trigger looks at the text, because both lines have the same time: the first is
            // accepted and the second refused.
            data::LocalStore::Database()->ExecuteSql(
                "CREATE TRIGGER RefuseSecond BEFORE INSERT ON \"HistoryRow\" WHEN NEW.\"Text\" = "
                "'Activity start' BEGIN SELECT RAISE(ABORT, 'refused'); END");
            EXPECT_ANY_THROW(StoreHeldDay(held));
            data::LocalStore::Database()->ExecuteSql("DROP TRIGGER RefuseSecond");
        } else {
            StoreHeldDay(held);
        }
        EXPECT_EQ(Describe(StoredDay()), (std::vector<std::string>{"A 090000-~", "A 080000-090000"}));
        // StoreHeldDay changes the hold as it goes. Even when it throws for the second line, the
        // entries, the unread day and the first line are already taken out, so storing the hold
        // again would not write them twice.
        EXPECT_FALSE(held.Entries);
        EXPECT_FALSE(held.UnreadDay);
        EXPECT_EQ(held.Log.size(), secondLineRefused ? 1U : 0U);
        const std::vector<std::string> written =
            secondLineRefused ? std::vector<std::string>{"090000 000012"}
                              : std::vector<std::string>{"090000 000012", "090000 Activity start"};
        EXPECT_EQ(NewTimedHistory(), written);
        StoreDay({});
    }
}

// Not only a check but pictures to look at: on a narrow window, the menu telling that the page left
// could not store its day, and the next page showing the held day.
TEST_F(DataEntryPageLeavingTest, ScreenshotsOfAHeldDayOnANarrowWindow) {
    constexpr int Narrow = 390;
    window->Resize(Narrow, 700);
    // Measures the real window once pending events are handled, as a long notice that did not wrap
    // could push it wider than the 390 asked for.
    const auto width = [this] {
        tk::ProcessEvents();
        return page->FindByName<tk::View>(DataEntryPage::MainGridName)->Core().Outer()->window()->width();
    };
    LeaveAStartThatCouldNotBeStored(8, 0);
    EXPECT_EQ(width(), Narrow);
    // The pictures stay in the working directory for someone to look at; the test checks only that
    // they could be saved.
    const auto left = std::filesystem::current_path() / "DataEntryPage-left-unsaved.png";
    EXPECT_TRUE(window->SaveScreenshot(left.string())) << left;

    OpenPage();
    // Comparing the whole list also shows that the failure notice from leaving the first page is
    // no longer there.
    EXPECT_EQ(window->ShownNotices(), std::vector<std::string>{std::string(HeldDayShown)});
    EXPECT_EQ(width(), Narrow);
    const auto held = std::filesystem::current_path() / "DataEntryPage-held-day.png";
    EXPECT_TRUE(window->SaveScreenshot(held.string())) << held;
}

}  // namespace
}  // namespace quillmere::app::dataentry
