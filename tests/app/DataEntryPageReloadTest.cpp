// The data-entry page rebuilt from the stored entries of today.

#include "data/LocalStore.h"
#include "tests/app/DataEntryPageTest.h"
#include "toolkit/Notices.h"

namespace quillmere::app::dataentry {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;
const std::string E = "--:--";

TEST_F(DataEntryPageTest, ReloadTakesTheLabelsFromTheOldestAndNewestEntries) {
    StoreDay({
        MakeEntry('A', "100000", "110000", {std::string(BlueCode), std::string(LargeCode)}),
        MakeEntry('A', "080000", "090000", {std::string(RedCode)}),
    });
    SetClock(12, 0, 0);
    OpenPage();
    EXPECT_EQ(View<tk::Entry>(DataEntryPage::CodeEntryName)->Text(), std::string(PumpCode));
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Pump station (Pump)");
    EXPECT_EQ(TimeLabels(), (Strings{"08:00", "11:00", E, E, E, E}));
    // The answers of the newest activity entry.
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue, Large");
    EXPECT_TRUE(ToolbarEnabled());
    // The newest entry was stopped.
    EXPECT_EQ(VisiblePanes(), "1--");

    // A pane-1 press replaces the newest entry's stop; no entry is opened.
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 100000-120000", "A 080000-090000"));
    EXPECT_EQ(VisiblePanes(), "1--");
}

TEST_F(DataEntryPageTest, ReloadShowsTheOldestInterruptionsAndTheNewestActivityAnswers) {
    StoreDay({
        MakeEntry('A', "100000", std::nullopt, {std::string(BlueCode)}),
        MakeEntry('3', "093000", "100000"),
        MakeEntry('A', "083000", "093000", {std::string(RedCode)}),
        MakeEntry('2', "081500", "083000"),
        MakeEntry('3', "080700", "080800"),
        MakeEntry('A', "080000", "080700", {std::string(RedCode)}),
    });
    OpenPage();
    // Pane 1's stop comes from the newest activity entry, which has none.
    EXPECT_EQ(TimeLabels(), (Strings{"08:00", E, "08:15", "08:30", "08:07", "08:08"}));
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue");
}

// The reload gives the state the page was left in, read from the newest entry: an interruption whose
// entry has no stop (none, or the empty text) runs, with all three panes and pane 1 doing nothing; an
// activity with a start and no stop runs; anything stopped leaves pane 1 alone, which stops again.
TEST_F(DataEntryPageTest, ReloadGivesTheStateThePageWasLeftIn) {
    const data::EntryRecord older = MakeEntry('A', "080000", "090000", {std::string(RedCode)});
    const std::string_view P1 = DataEntryPage::PaneOneButtonName;
    const std::string_view P2 = DataEntryPage::PaneTwoButtonName;
    const std::string_view P3 = DataEntryPage::PaneThreeButtonName;
    const struct {
        const char* name;
        data::EntryRecord newest;
        const char* panes;
        std::vector<std::string_view> ignored;  // buttons pressed first, at 09:50, that must store and log nothing
        std::string_view press;  // then this one, at 10:00
        Strings stored;
        Strings logged;
    } cases[] = {
        {"activity started, no stop: Running", MakeEntry('A', "093000", std::nullopt), "123", {}, P1,
         {"A 093000-100000", "A 080000-090000"}, {"Activity stop", "000012"}},
        {"activity started, empty stop: Running", MakeEntry('A', "093000", ""), "123", {}, P1,
         {"A 093000-100000", "A 080000-090000"}, {"Activity stop", "000012"}},
        {"activity running, then paused on pane 2", MakeEntry('A', "093000", std::nullopt), "123", {}, P2,
         {"2 100000-~", "A 093000-100000", "A 080000-090000"}, {"Pause start", "000012"}},
        {"activity stopped: Stopped", MakeEntry('A', "093000", "094000"), "1--", {P2, P3}, P1,
         {"A 093000-100000", "A 080000-090000"}, {"Activity stop", "000012"}},
        {"activity with an empty start: Stopped", MakeEntry('A', "", std::nullopt), "1--", {P2, P3}, P1,
         {"A -100000", "A 080000-090000"}, {"Activity stop", "000012"}},
        {"activity without a start: Stopped", MakeEntry('A', std::nullopt, std::nullopt), "1--", {P2, P3}, P1,
         {"A ~-100000", "A 080000-090000"}, {"Activity stop", "000012"}},
        {"pause without a stop: Interrupted 2", MakeEntry('2', "093000", std::nullopt), "123", {P1, P3}, P2,
         {"A 100000-~", "2 093000-100000", "A 080000-090000"}, {"Pause end", "000012"}},
        {"pause with an empty stop: Interrupted 2", MakeEntry('2', "093000", ""), "123", {P1, P3}, P2,
         {"A 100000-~", "2 093000-100000", "A 080000-090000"}, {"Pause end", "000012"}},
        {"interruption without a stop: Interrupted 3", MakeEntry('3', "093000", std::nullopt), "123", {P1, P2},
         P3, {"A 100000-~", "3 093000-100000", "A 080000-090000"}, {"Interruption end", "000012"}},
        {"interruption with an empty stop: Interrupted 3", MakeEntry('3', "093000", ""), "123", {P1, P2}, P3,
         {"A 100000-~", "3 093000-100000", "A 080000-090000"}, {"Interruption end", "000012"}},
        {"pause ended: Stopped", MakeEntry('2', "093000", "094000"), "1--", {P2, P3}, P1,
         {"2 093000-100000", "A 080000-090000"}, {"Activity stop", "000012"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreDay({c.newest, older});
        SetClock(9, 45, 0);
        OpenPage();
        EXPECT_EQ(VisiblePanes(), c.panes);
        NewHistory();
        const Strings before = Describe(StoredDay());
        SetClock(9, 50, 0);
        for (const std::string_view ignored : c.ignored) {
            Press(ignored);
            EXPECT_EQ(Describe(StoredDay()), before) << ignored;
            EXPECT_EQ(NewHistory(), Strings{}) << ignored;
            EXPECT_EQ(VisiblePanes(), c.panes) << ignored;
        }
        SetClock(10, 0, 0);
        Press(c.press);
        const auto stored = StoredDay();
        EXPECT_EQ(Describe(stored), c.stored);
        EXPECT_EQ(NewHistory(), c.logged);
        // The activity resumes with the answers of the day's newest activity entry.
        if (c.stored.size() == 3 && c.stored[0].starts_with("A ")) EXPECT_EQ(stored[0].Slot1, std::string(RedCode));
        nav->PressBackButton();
    }
}

// Left during an interruption and opened again, the page ends that interruption as the first page
// would have; left with the activity stopped, it opens stopped.
TEST_F(DataEntryPageTest, WhatRanWhenThePageWasLeftRunsOnTheNextPage) {
    OpenPageWithItemAnswered();
    SetClock(8, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);
    SetClock(8, 10, 0);
    Press(DataEntryPage::PaneThreeButtonName);
    Strings left = TimeLabels();
    nav->PressBackButton();
    NewHistory();

    OpenPage();
    EXPECT_EQ(VisiblePanes(), "123");
    EXPECT_EQ(TimeLabels(), left);
    SetClock(8, 15, 0);
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("3 081000-~", "A 080000-081000"));
    SetClock(8, 20, 0);
    Press(DataEntryPage::PaneThreeButtonName);
    const auto stored = StoredDay();
    EXPECT_THAT(Describe(stored), ElementsAre("A 082000-~", "3 081000-082000", "A 080000-081000"));
    EXPECT_THAT(NewHistory(), ElementsAre("Interruption end", "000012"));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0].GetSlot(1), std::string(RedCode));
    EXPECT_EQ(stored[0].GetSlot(2), std::string(LargeCode));
    EXPECT_EQ(stored[0].GetSlot(3), std::string(RoundCode));
    EXPECT_EQ(VisiblePanes(), "123");

    SetClock(8, 30, 0);
    Press(DataEntryPage::PaneOneButtonName);
    left = TimeLabels();
    nav->PressBackButton();
    OpenPage();
    EXPECT_EQ(VisiblePanes(), "1--");
    EXPECT_EQ(TimeLabels(), left);
    NewHistory();
    SetClock(8, 40, 0);
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 082000-084000", "3 081000-082000", "A 080000-081000"));
    EXPECT_THAT(NewHistory(), ElementsAre("Activity stop", "000012"));
    EXPECT_EQ(VisiblePanes(), "1--");
}

TEST_F(DataEntryPageTest, ReloadOfADayWithoutAStartedActivityIsIdle) {
    StoreDay({MakeEntry('2', "093000", "094000")});
    SetClock(10, 0, 0);
    OpenPage();
    EXPECT_EQ(VisiblePanes(), "1--");
    EXPECT_EQ(TimeLabels(), (Strings{E, E, "09:30", "09:40", E, E}));
    EXPECT_FALSE(ToolbarEnabled());  // no activity entry, no answers restored
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 100000-~", "2 093000-094000"));
}

// The newest entry's item is found again as a look-up finds it (its kind with white space around
// it); an item no longer in the catalogue stays current under the entry's own name and code, and an
// answer no longer there keeps its code. Either way every entry the page stores afterwards names its
// item and carries the same answers.
TEST_F(DataEntryPageTest, ReloadKeepsTheItemAndAnswersOfTheNewestEntry) {
    const struct {
        const char* name;
        std::string itemName, itemCode, itemLabel;
    } cases[] = {
        {"kind with white space around it", "Spaced", "000078", "Spaced kind (Spaced)"},
        {"item no longer in the catalogue", "Gone", "Z00000", "Z00000 (Gone)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> answers = {std::string(RedCode), "Z99999", std::string(RoundCode)};
        StoreDay({MakeEntry('A', "080000", std::nullopt, answers, c.itemName, c.itemCode)});
        SetClock(9, 0, 0);
        OpenPage();
        EXPECT_EQ(VisiblePanes(), "123");
        EXPECT_EQ(View<tk::Entry>(DataEntryPage::CodeEntryName)->Text(), c.itemCode);
        EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), c.itemLabel);
        // An answer that is gone leaves a visible gap.
        EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Red, , Round");
        EXPECT_EQ(LabelText(DataEntryPage::PaneOneStartLabelName), "08:00");

        Press(DataEntryPage::PaneTwoButtonName);
        SetClock(9, 10, 0);
        Press(DataEntryPage::PaneTwoButtonName);
        const auto stored = StoredDay();
        EXPECT_THAT(Describe(stored), ElementsAre("A 091000-~", "2 090000-091000", "A 080000-090000"));
        for (const auto& entry : stored) {
            EXPECT_EQ(entry.ItemName, c.itemName);
            EXPECT_EQ(entry.ItemCode, c.itemCode);
        }
        ASSERT_FALSE(stored.empty());
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(stored[0].GetSlot(k), answers[static_cast<std::size_t>(k - 1)]) << k;
        }
        EXPECT_EQ(NewHistory().back(), c.itemCode);
        nav->PressBackButton();
    }
}


TEST_F(DataEntryPageTest, ADayThatCouldNotBeReadIsNotReplacedByTheNextPress) {
    StoreDay({MakeEntry('A', "080000", "090000", {std::string(RedCode)})});
    SetClock(10, 0, 0);
    // The day cannot be read while the page appears.
    mapping::RecordDatabase& db = *data::LocalStore::Database();
    db.ExecuteSql(R"(ALTER TABLE "EntryRecord" RENAME TO "EntryRecordAway")");
    ::testing::internal::CaptureStderr();
    OpenPage();
    ::testing::internal::GetCapturedStderr();
    db.ExecuteSql(R"(ALTER TABLE "EntryRecordAway" RENAME TO "EntryRecord")");
    EXPECT_THAT(tk::Notices::Latest(), StartsWith("Reading today's entries failed: "));
    EXPECT_THAT(tk::Notices::Latest(), EndsWith(". They are read again at the next save."));

    // The press is stored beside the day's stored entries, never in place of them.
    LookUp(PumpCode);
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 100000-~", "A 080000-090000"));
    EXPECT_EQ(tk::Notices::Latest(), "");  // the day is read now
    SetClock(10, 30, 0);
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 100000-103000", "A 080000-090000"));
}

}  // namespace
}  // namespace quillmere::app::dataentry
