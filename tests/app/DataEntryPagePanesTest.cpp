// The timing panes of the data-entry page: what each press stores, logs and shows.

#include "tests/app/DataEntryPageTest.h"

#include "data/LocalStore.h"
#include "data/SharedTexts.h"
#include "data/TextFormats.h"

namespace quillmere::app::dataentry {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

// What a step does: press one pane's button, or look up one of two items. The look-ups come
// between presses because changing the item resets or blocks the panes.
enum class Action { Pane1, Pane2, Pane3, LookUpPump, LookUpValve };

// One row of a single running session. Each row starts from the state and the stored day that the
// row before left, so a row cannot be moved or taken out without changing those after it.
struct Step {
    const char* state;  // the state before the press, and what is pressed
    Action action;
    int hour, minute, second;
    // Written as VisiblePanes() gives it: a visible pane shows its digit and a hidden one '-', so
    // "1--" is pane 1 alone.
    const char* panes;  // visible panes afterwards
    // Labels round to the nearest minute while entries keep the seconds: a press at 08:20:29 shows
    // 08:20 and is stored as 082029, one at 08:30:30 shows 08:31 and is stored as 083030.
    Strings labels;     // pane 1 start, stop, pane 2 start, stop, pane 3 start, stop
    // In the form of Describe(): kind, start and stop, with "~" for a time that has no value. "2
    // 081000-~" is a pane 2 interruption that still runs.
    Strings entries;    // the stored day, newest first
    // An empty list is an expectation too: the press must log nothing.
    Strings history;    // history texts logged by this press, in order
};

const std::string E = "--:--";

// Idle -> Running -> Interrupted 2 -> Running -> Interrupted 3 -> Running -> Stopped (twice), then
// another item (Idle), and an interruption left running when the item changes (Blocked).
const Step Steps[] = {
    {"Idle: pane 1 starts", Action::Pane1, 8, 0, 0, "123",
     {"08:00", E, E, E, E, E},
     {"A 080000-~"},
     {"000012"}},
    {"Running: pane 2 starts", Action::Pane2, 8, 10, 0, "123",
     {"08:00", E, "08:10", E, E, E},
     {"2 081000-~", "A 080000-081000"},
     {"Pause start", "000012"}},
    {"Interrupted 2: pane 1 does nothing", Action::Pane1, 8, 11, 0, "123",
     {"08:00", E, "08:10", E, E, E},
     {"2 081000-~", "A 080000-081000"},
     {}},
    {"Interrupted 2: pane 3 does nothing", Action::Pane3, 8, 12, 0, "123",
     {"08:00", E, "08:10", E, E, E},
     {"2 081000-~", "A 080000-081000"},
     {}},
    {"Interrupted 2: pane 2 ends", Action::Pane2, 8, 20, 29, "123",
     {"08:00", E, "08:10", "08:20", E, E},
     {"A 082029-~", "2 081000-082029", "A 080000-081000"},
     {"Pause end", "000012"}},
    {"Running: pane 3 starts (the minute rounds up)", Action::Pane3, 8, 30, 30, "123",
     {"08:00", E, "08:10", "08:20", "08:31", E},
     {"3 083030-~", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {"Interruption start", "000012"}},
    {"Interrupted 3: pane 1 does nothing", Action::Pane1, 8, 31, 0, "123",
     {"08:00", E, "08:10", "08:20", "08:31", E},
     {"3 083030-~", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {}},
    {"Interrupted 3: pane 2 does nothing", Action::Pane2, 8, 32, 0, "123",
     {"08:00", E, "08:10", "08:20", "08:31", E},
     {"3 083030-~", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {}},
    {"Interrupted 3: pane 3 ends", Action::Pane3, 8, 40, 0, "123",
     {"08:00", E, "08:10", "08:20", "08:31", "08:40"},
     {"A 084000-~", "3 083030-084000", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {"Interruption end", "000012"}},
    {"Running: pane 1 stops", Action::Pane1, 9, 0, 0, "1--",
     {"08:00", "09:00", "08:10", "08:20", "08:31", "08:40"},
     {"A 084000-090000", "3 083030-084000", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {"Activity stop", "000012"}},
    {"Stopped: pane 1 stops again", Action::Pane1, 9, 5, 0, "1--",
     {"08:00", "09:05", "08:10", "08:20", "08:31", "08:40"},
     {"A 084000-090500", "3 083030-084000", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {"Activity stop", "000012"}},
    {"Stopped: another item makes it Idle", Action::LookUpValve, 9, 10, 0, "1--",
     {E, E, E, E, E, E},
     {"A 084000-090500", "3 083030-084000", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {}},
    {"Idle: pane 1 starts the other item", Action::Pane1, 9, 20, 0, "123",
     {"09:20", E, E, E, E, E},
     {"A 092000-~", "A 084000-090500", "3 083030-084000", "A 082029-083030", "2 081000-082029", "A 080000-081000"},
     {"000034"}},
    {"Running: pane 2 starts", Action::Pane2, 9, 30, 0, "123",
     {"09:20", E, "09:30", E, E, E},
     {"2 093000-~", "A 092000-093000", "A 084000-090500", "3 083030-084000", "A 082029-083030", "2 081000-082029",
      "A 080000-081000"},
     {"Pause start", "000034"}},
    {"Interrupted 2: another item blocks the panes", Action::LookUpPump, 9, 40, 0, "1--",
     {E, E, E, E, E, E},
     {"2 093000-~", "A 092000-093000", "A 084000-090500", "3 083030-084000", "A 082029-083030", "2 081000-082029",
      "A 080000-081000"},
     {}},
    {"Blocked: pane 1 does nothing", Action::Pane1, 9, 45, 0, "1--",
     {E, E, E, E, E, E},
     {"2 093000-~", "A 092000-093000", "A 084000-090500", "3 083030-084000", "A 082029-083030", "2 081000-082029",
      "A 080000-081000"},
     {}},
};

// The whole table runs on one page and one store. The checks in the loop do not end the test, so
// one wrong row can make later rows fail as well; the first failing row is the one to read.
TEST_F(DataEntryPageTest, PaneStatesPressByPress) {
    OpenPageWithItemAnswered();
    ASSERT_EQ(VisiblePanes(), "1--");
    for (const Step& press : Steps) {
        SCOPED_TRACE(press.state);
        // The clock has to be set before the press, because the times stored and shown are taken
        // from it while the press is handled.
        SetClock(press.hour, press.minute, press.second);
        switch (press.action) {
            case Action::Pane1: Press(DataEntryPage::PaneOneButtonName); break;
            case Action::Pane2: Press(DataEntryPage::PaneTwoButtonName); break;
            case Action::Pane3: Press(DataEntryPage::PaneThreeButtonName); break;
            // The typed text is shorter than the stored code: "12" finds the item whose code the
            // history then shows as 000012.
            case Action::LookUpPump: LookUp("12"); break;
            case Action::LookUpValve: LookUp("34"); break;
        }
        EXPECT_EQ(VisiblePanes(), press.panes);
        EXPECT_EQ(TimeLabels(), press.labels);
        EXPECT_EQ(Describe(StoredDay()), press.entries);
        // Has to be called in each round, even where nothing is expected: it moves the mark for
        // what has been seen, and texts left unread would turn up in the next row.
        EXPECT_EQ(NewHistory(), press.history);
    }
}

TEST_F(DataEntryPageTest, EntriesCarryTheItemTheStampAndTheAnswers) {
    // Stored before the page opens, since a page reads its questions when it is built.
    StoreQuestions({MakeQuestion("Colour?", 1), MakeQuestion("Size?", 2)});
    OpenPage();
    LookUp("12");
    Answer("Blue");
    // Step 2 is still open: the entry gets what has been answered so far.
    SetClock(8, 0, 5);
    Press(DataEntryPage::PaneOneButtonName);
    SetClock(8, 10, 0);
    Press(DataEntryPage::PaneTwoButtonName);

    // Newest first: index 0 is the interruption opened at 08:10:00, index 1 the activity started
    // at 08:00:05.
    const auto stored = StoredDay();
    ASSERT_EQ(stored.size(), 2U);
    const data::EntryRecord& activity = stored[1];
    EXPECT_EQ(activity.ItemName, "Pump");
    EXPECT_EQ(activity.ItemCode, std::string(PumpCode));
    EXPECT_EQ(activity.DayKey, std::string(Day));
    // The day followed by the time of the press to the second, 20240229 and 080005, without the
    // rounding used for labels.
    EXPECT_EQ(activity.TimeStamp, "20240229080005");
    EXPECT_EQ(activity.Slot1, std::string(BlueCode));
    // Slots without an answer hold an empty text here, not a missing value. This covers slot 2,
    // whose question is still open, and the slots that have no question at all.
    for (int k = 2; k <= data::EntryRecord::SlotCount; ++k) EXPECT_EQ(activity.GetSlot(k), std::string()) << k;

    // An interruption entry: the marker in slot 1, no value in the others.
    const data::EntryRecord& pause = stored[0];
    EXPECT_EQ(pause.ItemName, "Pump");
    EXPECT_EQ(pause.TimeStamp, "20240229081000");
    EXPECT_EQ(pause.Slot1, std::string(data::PaneTwoMarker));
    for (int k = 2; k <= data::EntryRecord::SlotCount; ++k) EXPECT_EQ(pause.GetSlot(k), std::nullopt) << k;
}

TEST_F(DataEntryPageTest, AnInterruptionEndsInAnActivityEntryWithTheAnswers) {
    OpenPageWithItemAnswered();
    SetClock(8, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);
    // The first press of a pane closes the running activity and opens an interruption; the second
    // closes that and opens a new activity. With the first start this makes 1 + 2 * 2 = 5 entries,
    // newest first A, 3, A, 2, A, so the activities are at 0, 2 and 4. The clock stands still, so
    // the order cannot come from the times.
    for (const auto pane : {DataEntryPage::PaneTwoButtonName, DataEntryPage::PaneThreeButtonName}) {
        Press(pane);
        Press(pane);
    }
    const auto stored = StoredDay();
    ASSERT_EQ(stored.size(), 5U);
    for (const std::size_t activity : {0U, 2U, 4U}) {
        EXPECT_EQ(stored[activity].Slot1, std::string(RedCode)) << activity;
        EXPECT_EQ(stored[activity].Slot3, std::string(RoundCode)) << activity;
    }
}

TEST_F(DataEntryPageTest, OnePressReadsTheClockOnce) {
    // A clock that moves on one second with every reading, a second before midnight.
    now = mapping::DateTime(2024, 2, 28, 23, 59, 58);
    // Takes the place of the fixture's clock. A press that read the time twice could get 23:59:59
    // and then 00:00:00 of the 29th, and its entry would mix two days.
    data::TextFormats::SetClockForTesting([this] {
        const mapping::DateTime reading = now;
        now = now.AddSeconds(1);
        return reading;
    });
    OpenPage();
    LookUp("12");
    Press(DataEntryPage::PaneOneButtonName);

    // StoredDay() reads the fixture's day, the 29th, so the 28th is loaded directly.
    const auto stored = data::LocalStore::LoadEntriesOfDay("20240228");
    ASSERT_EQ(stored.size(), 1U);
    // Both values are optional and are dereferenced below.
    ASSERT_TRUE(stored[0].TimeStamp && stored[0].StartTime);
    // The stamp is eight characters of day and then the time; day key and start time must be
    // exactly these two parts.
    EXPECT_EQ(stored[0].DayKey, stored[0].TimeStamp->substr(0, 8));
    EXPECT_EQ(stored[0].StartTime, stored[0].TimeStamp->substr(8));
    // Formatted from the stored time instead of a literal, so the check holds for whichever second
    // the press was given.
    EXPECT_EQ(LabelText(DataEntryPage::PaneOneStartLabelName),
              data::TextFormats::FormatSixDigitsRounded(stored[0].StartTime));
}

TEST_F(DataEntryPageTest, AFailingSaveStopsAtTheEventBoundary) {
    OpenPage();
    LookUp("12");
    // Dropped only after the page has opened, so that reading the day succeeds and the save made
    // by the press is what fails.
    data::LocalStore::Database()->ExecuteSql("DROP TABLE EntryRecord");
    SetClock(8, 0, 0);
    EXPECT_NO_THROW(Press(DataEntryPage::PaneOneButtonName));
    // The handler caught nothing: what it did before the save stays done, and the page goes on working.
    EXPECT_EQ(LabelText(DataEntryPage::PaneOneStartLabelName), "08:00");
    // The catalogue was read when the page was built, so a look-up does not depend on the dropped
    // table.
    LookUp("34");
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Valve yard (Valve)");
}

}  // namespace
}  // namespace quillmere::app::dataentry
