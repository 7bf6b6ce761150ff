// What the user is told when the data-entry page cannot store the day's entries.

#include <filesystem>
#include <functional>
#include <sstream>

#include "app/StoreNotices.h"
#include "data/LocalStore.h"
#include "data/StoreFailureText.h"
#include "tests/app/DataEntryPageTest.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/FullDisk.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"

namespace quillmere::app::dataentry {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view SaveFailed =
    "Saving failed: the disk could not be written or read. The entries are kept and written at the "
    "next save.";
// Told on the page below once the page is left: what it could not store waits for the next data-entry
// page, or the program's last try as it ends.
constexpr std::string_view SaveFailedOnLeaving =
    "Saving failed: the disk could not be written or read. The entries are kept for the data-entry "
    "page, which shows them when opened again and writes them at its next save, or the program as it "
    "ends.";
constexpr std::string_view HeldDayShown =
    "Entries that could not be stored before are shown here; they are written at the next save.";

// Failures are worded as the launched application words them.
class DataEntryPageNoticeTest : public DataEntryPageTest {
  protected:
    DataEntryPageNoticeTest() {
        tk::Notices::Clear();
        tk::Notices::SetFailureWording(&data::StoreFailureText);
    }
    ~DataEntryPageNoticeTest() override {
        tk::Notices::SetFailureWording({});
        tk::Notices::Clear();
    }

    // Does `action` on a full disk (its line on standard error is dropped).
    static void OnAFullDisk(const std::function<void()>& action) {
        ::testing::internal::CaptureStderr();
        quillmere::testing::WithFullDisk(action);
        ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(DataEntryPageNoticeTest, AFailedSaveIsShownAndItsEntriesAreWrittenAtTheNextSave) {
    using Step = std::function<void()>;
    const auto press = [this](std::string_view button) { return [this, button] { Press(button); }; };
    const Step nothing = [] {};
    const struct {
        const char* Name;
        Step Before;   // while entries can be written
        Step Failing;  // on a full disk
        Step Next;     // the next save, at 09:00
        std::vector<std::string> Stored;
        std::vector<std::string> History;  // written from the failing step on, each with its press's time
    } cases[] = {
        {"pane 1 starts",
         nothing,
         press(DataEntryPage::PaneOneButtonName),
         press(DataEntryPage::PaneOneButtonName),
         {"A 080000-090000"},
         {"080000 000012", "090000 Activity stop", "090000 000012"}},
        {"pane 2 starts",
         press(DataEntryPage::PaneOneButtonName),
         press(DataEntryPage::PaneTwoButtonName),
         press(DataEntryPage::PaneTwoButtonName),
         {"A 090000-~", "2 080000-090000", "A 080000-080000"},
         {"080000 Pause start", "080000 000012", "090000 Pause end", "090000 000012"}},
        {"pane 3 starts",
         press(DataEntryPage::PaneOneButtonName),
         press(DataEntryPage::PaneThreeButtonName),
         press(DataEntryPage::PaneThreeButtonName),
         {"A 090000-~", "3 080000-090000", "A 080000-080000"},
         {"080000 Interruption start", "080000 000012", "090000 Interruption end", "090000 000012"}},
        {"corrections come back from the record list",
         [this] {
             Press(DataEntryPage::PaneOneButtonName);
             ASSERT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
         },
         [this] { nav->PressBackButton(); },
         press(DataEntryPage::PaneOneButtonName),
         {"A 080000-090000"},
         {"090000 Activity stop", "090000 000012"}},
        {"the corrections' save writes what a press could not",
         nothing,
         press(DataEntryPage::PaneOneButtonName),
         [this] {
             ASSERT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
             nav->PressBackButton();
         },
         {"A 080000-~"},
         {"080000 000012"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenPageWithItemAnswered();
        SetClock(8, 0, 0);
        c.Before();
        NewHistory();
        OnAFullDisk(c.Failing);

        EXPECT_EQ(tk::Notices::Latest(), SaveFailed);
        EXPECT_THAT(window->ShownNotices(), ElementsAre(std::string(SaveFailed)));
        EXPECT_EQ(VisiblePanes(), "123");  // the page shows the running activity it holds

        SetClock(9, 0, 0);
        c.Next();
        EXPECT_EQ(Describe(StoredDay()), c.Stored);
        EXPECT_EQ(NewTimedHistory(), c.History);
        // What the notice told is no longer true.
        EXPECT_EQ(tk::Notices::Latest(), "");
        EXPECT_TRUE(window->ShownNotices().empty());
        nav->PressBackButton();
        StoreDay({});
    }
}

// The line on standard error says what the notice says: what failed and why in the user's words,
// never SQLite's code, its text or the names of the tables.
TEST_F(DataEntryPageNoticeTest, TheLineOnStandardErrorSaysWhatFailedInTheUsersWords) {
    namespace fs = std::filesystem;
    const fs::path database = data::LocalStore::DatabasePath();
    const auto sql = [](const char* statement) {
        return [statement] { data::LocalStore::Database()->ExecuteSql(statement); };
    };
    const struct {
        const char* Name;
        std::function<void()> Break;
        std::function<void()> Repair;
        bool AsOrdinaryUser;  // a read-only file is read-only only to an ordinary user
        std::string Why;
    } cases[] = {
        {"a read-only database file",
         [&] {
             data::LocalStore::CloseForTesting();
             fs::permissions(database, fs::perms::owner_read);
         },
         [&] {
             data::LocalStore::CloseForTesting();
             fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write);
             data::LocalStore::Open();
         },
         true, "the database file is read-only"},
        {"a table that refuses the rows",
         sql(R"(CREATE TRIGGER "Refuse" BEFORE INSERT ON "EntryRecord" BEGIN SELECT RAISE(ABORT, 'no'); END)"),
         sql(R"(DROP TRIGGER "Refuse")"), false, "the database refused the data"},
        {"a table that is gone", sql(R"(ALTER TABLE "EntryRecord" RENAME TO "Away")"),
         sql(R"(ALTER TABLE "Away" RENAME TO "EntryRecord")"), false, "a database error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenPageWithItemAnswered();
        SetClock(8, 0, 0);
        c.Break();
        std::string errors;
        const auto press = [&] {
            if (c.AsOrdinaryUser) data::LocalStore::Open();
            ::testing::internal::CaptureStderr();
            Press(DataEntryPage::PaneOneButtonName);
            errors = ::testing::internal::GetCapturedStderr();
        };
        if (c.AsOrdinaryUser) {
            quillmere::testing::AsOrdinaryUser(press);
        } else {
            press();
        }
        c.Repair();
        const std::string notice =
            "Saving failed: " + c.Why + ". The entries are kept and written at the next save.";
        EXPECT_EQ(tk::Notices::Latest(), notice);
        EXPECT_EQ(errors, "quillmere: " + notice + "\n");
        for (const char* internal :
             {"ReadOnly", "Constraint", "EntryRecord", "no such table", "Clicked", "handler"}) {
            EXPECT_EQ(errors.find(internal), std::string::npos) << internal;
        }
        nav->PressBackButton();  // stores what the press could not
        EXPECT_EQ(Describe(StoredDay()), std::vector<std::string>{"A 080000-~"});
        StoreDay({});
    }
}

TEST_F(DataEntryPageNoticeTest, HistoryThatCannotBeWrittenNeverKeepsTheEntriesFromBeingStored) {
    OpenPageWithItemAnswered();
    NewHistory();
    mapping::RecordDatabase& db = *data::LocalStore::Database();
    db.ExecuteSql(R"(CREATE TRIGGER "RefuseHistory" BEFORE INSERT ON "HistoryRow" )"
                  "BEGIN SELECT RAISE(ABORT, 'no history today'); END");
    const auto press = [this](std::string_view button) { return [this, button] { Press(button); }; };
    const struct {
        int Minute;
        std::function<void()> Step;
        std::vector<std::string> Stored;
    } steps[] = {
        {0, press(DataEntryPage::PaneOneButtonName), {"A 080000-~"}},
        {10, press(DataEntryPage::PaneTwoButtonName), {"2 081000-~", "A 080000-081000"}},
        {20, press(DataEntryPage::PaneTwoButtonName), {"A 082000-~", "2 081000-082000", "A 080000-081000"}},
        {30,
         press(DataEntryPage::PaneThreeButtonName),
         {"3 083000-~", "A 082000-083000", "2 081000-082000", "A 080000-081000"}},
        {40,
         press(DataEntryPage::PaneThreeButtonName),
         {"A 084000-~", "3 083000-084000", "A 082000-083000", "2 081000-082000", "A 080000-081000"}},
        {50,
         press(DataEntryPage::PaneOneButtonName),
         {"A 084000-085000", "3 083000-084000", "A 082000-083000", "2 081000-082000", "A 080000-081000"}},
        // The record list's save (a page change, which takes the notice down) tries the lines again.
        {55,
         [this] {
             ASSERT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
             nav->PressBackButton();
         },
         {"A 084000-085000", "3 083000-084000", "A 082000-083000", "2 081000-082000", "A 080000-081000"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Minute);
        SetClock(8, step.Minute, 0);
        ::testing::internal::CaptureStderr();
        step.Step();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Describe(StoredDay()), step.Stored);
        EXPECT_EQ(
            tk::Notices::Latest(),
            "Writing the history failed: the database refused the data. Its lines are kept and written at "
            "the next save.");
    }
    EXPECT_TRUE(NewHistory().empty());

    // Once history can be written, the next save writes every line held, each with its press's time.
    db.ExecuteSql(R"(DROP TRIGGER "RefuseHistory")");
    SetClock(9, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_EQ(NewTimedHistory(),
              (std::vector<std::string>{
                  "080000 000012", "081000 Pause start", "081000 000012", "082000 Pause end", "082000 000012",
                  "083000 Interruption start", "083000 000012", "084000 Interruption end", "084000 000012",
                  "085000 Activity stop", "085000 000012", "090000 Activity stop", "090000 000012"}));
    EXPECT_EQ(tk::Notices::Latest(), "");
}

// A save meets a damaged file on a full disk: the file is kept aside, but no new database can be
// started. The save's own line stays, beside the line that says where the file is kept.
TEST_F(DataEntryPageNoticeTest, ASaveThatMeetsDamageIsToldBesideWhereTheDamagedFileIsKept) {
    // An earlier day fills several pages; the last one, where a new entry goes, is damaged. (Not the
    // day before: a page opened on a day without entries reads that one too, for what still ran.)
    std::vector<data::EntryRecord> dayBefore(300, MakeEntry('A', "080000", "090000"));
    for (data::EntryRecord& entry : dayBefore) entry.DayKey = "20240227";
    data::LocalStore::SaveEntriesOfDay(dayBefore, "20240227");
    const std::string file = data::LocalStore::DatabasePath();
    data::LocalStore::CloseForTesting();
    quillmere::testing::OverwritePages(file, {quillmere::testing::LeafPagesOf(file, "EntryRecord").back()});
    data::LocalStore::Open();
    struct TellingStoreChanges {
        TellingStoreChanges() { TellStoreChangesAfterEachEvent(); }
        ~TellingStoreChanges() { tk::Notices::SetAfterEachEvent({}); }
    } telling;
    OpenPageWithItemAnswered();
    ASSERT_TRUE(window->ShownNotices().empty());  // the day is read without meeting the damage

    SetClock(8, 0, 0);
    OnAFullDisk([this] { Press(DataEntryPage::PaneOneButtonName); });

    EXPECT_THAT(window->ShownNotices(),
                ElementsAre(CannotStoreNotice("the disk could not be written or read"),
                            "The database file was damaged. It is kept as " + file +
                                ".damaged-20240229-080000; no new database could be started.",
                            std::string(SaveFailed)));
}

TEST_F(DataEntryPageNoticeTest, NothingOfAPressIsLostByLeavingThePage) {
    const std::vector<std::string> day = {"A 082000-090000", "2 081000-082000", "A 080000-081000"};
    const std::vector<std::string> history = {
        "080000 000012", "081000 Pause start",   "081000 000012", "082000 Pause end",
        "082000 000012", "090000 Activity stop", "090000 000012"};
    for (const bool diskStaysFull : {false, true}) {
        SCOPED_TRACE(diskStaysFull ? "the disk stays full as the page is left" : "the disk has room again");
        // Presses at 08:00 (pane 1), 08:10 and 08:20 (pane 2), none of them stored: the activity
        // runs again after a pause.
        OpenPageWithItemAnswered();
        NewHistory();
        for (const auto& [minute, button] :
             {std::pair{0, DataEntryPage::PaneOneButtonName}, std::pair{10, DataEntryPage::PaneTwoButtonName},
              std::pair{20, DataEntryPage::PaneTwoButtonName}}) {
            SetClock(8, minute, 0);
            OnAFullDisk([&, button = button] { Press(button); });
        }
        // The record list over the page does not leave it: its corrections are saved on the way back.
        OnAFullDisk([this] {
            ASSERT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
            nav->PressBackButton();
        });
        ASSERT_EQ(nav->CurrentPage(), page);
        EXPECT_TRUE(StoredDay().empty());
        const std::vector<std::string> labels = TimeLabels();

        // Back to the menu: the page tries once more, and keeps for the next page what it cannot store.
        if (diskStaysFull) {
            OnAFullDisk([this] { nav->PressBackButton(); });
            EXPECT_TRUE(StoredDay().empty());
            EXPECT_EQ(tk::Notices::Latest(), SaveFailedOnLeaving);
        } else {
            nav->PressBackButton();
            EXPECT_EQ(Describe(StoredDay()),
                      (std::vector<std::string>{"A 082000-~", "2 081000-082000", "A 080000-081000"}));
            EXPECT_EQ(tk::Notices::Latest(), "");
        }
        ASSERT_EQ(nav->CurrentPage(), menu);

        // The next page shows the day as the last one held it, and its first save stores all of it.
        OpenPage();
        EXPECT_EQ(TimeLabels(), labels);
        EXPECT_EQ(VisiblePanes(), "123");
        EXPECT_EQ(tk::Notices::Latest(), diskStaysFull ? HeldDayShown : "");
        SetClock(9, 0, 0);
        Press(DataEntryPage::PaneOneButtonName);
        EXPECT_EQ(Describe(StoredDay()), day);
        EXPECT_EQ(NewTimedHistory(), history);
        EXPECT_EQ(tk::Notices::Latest(), "");
        nav->PressBackButton();
        StoreDay({});
    }
}

TEST_F(DataEntryPageNoticeTest, WhatIsHeldWhenTheProgramEndsIsTriedOnceMoreAndWhatIsLostIsSaid) {
    for (const bool diskStaysFull : {false, true}) {
        SCOPED_TRACE(diskStaysFull ? "the disk stays full" : "the disk has room again");
        OpenPageWithItemAnswered();
        NewHistory();
        SetClock(8, 0, 0);
        OnAFullDisk([this] { Press(DataEntryPage::PaneOneButtonName); });
        ASSERT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
        // The program ends on the record list: the window closes and the navigation stack goes.
        const auto end = [this] {
            window.reset();
            nav.reset();
        };
        if (diskStaysFull) {
            OnAFullDisk(end);
        } else {
            end();
        }
        std::ostringstream told;
        TellWhatIsLost(HeldDay::OfApplication(), told);
        if (diskStaysFull) {
            EXPECT_TRUE(StoredDay().empty());
            EXPECT_EQ(
                told.str(),
                "quillmere: the program ended before the entries of 2024-02-29 could be stored, the newest "
                "of them for item Pump (000012); the changes made to them since they were last stored are "
                "lost\n"
                "quillmere: the program ended before 1 history line could be written; it is lost\n");
        } else {
            EXPECT_EQ(Describe(StoredDay()), std::vector<std::string>{"A 080000-~"});
            EXPECT_EQ(NewTimedHistory(), std::vector<std::string>{"080000 000012"});
            EXPECT_EQ(told.str(), "");
        }
        HeldDay::OfApplication() = HeldDay{};
        StoreDay({});
        nav = std::make_shared<tk::NavigationPage>(menu);
        window = std::make_unique<tk::Window>(nav);
        window->Show();
    }
}

// The page telling that its save failed, the notice and the running activity shown whole; and a
// picture of it to look at.
TEST_F(DataEntryPageNoticeTest, Screenshot) {
    OpenPage();
    LookUp("12");
    Answer("Red");
    SetClock(8, 0, 0);
    OnAFullDisk([this] { Press(DataEntryPage::PaneOneButtonName); });
    tk::ProcessEvents();
    EXPECT_THAT(window->ShownNotices(), ElementsAre(std::string(SaveFailed)));
    EXPECT_EQ(VisiblePanes(), "123");
    EXPECT_EQ(LabelText(DataEntryPage::PaneOneStartLabelName), "08:00");
    for (const auto name : {DataEntryPage::ItemLabelName, DataEntryPage::PickedLabelName,
                            DataEntryPage::PaneOneStartLabelName}) {
        EXPECT_EQ(HowLabelIsCut(name), "") << name;
    }
    const auto path = std::filesystem::current_path() / "DataEntryPage-save-failed.png";
    EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
}

}  // namespace
}  // namespace quillmere::app::dataentry
