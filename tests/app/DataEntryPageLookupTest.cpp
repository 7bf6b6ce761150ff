// Item look-up and question steps of the data-entry page.

#include "tests/app/DataEntryPageTest.h"

#include "data/SharedTexts.h"

namespace quillmere::app::dataentry {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;

TEST_F(DataEntryPageTest, LooksUpThePaddedCodeAndOnlyItsFirstMatch) {
    const struct {
        const char* typed;
        const char* shownItem;  // nullptr: nothing is chosen
    } cases[] = {
        {"12", "Pump station (Pump)"},  // padded in front to six characters
        {"78", "Spaced kind (Spaced)"},  // white space around the kind does not count
        {"", "Blank code (Blank)"},     // six pad characters
        {"1234567", "Seven long (Seven)"},  // longer codes are used as typed, never cut
        {"000012", "Pump station (Pump)"},
        {"56", nullptr},      // the first item with the code has another kind; the second is not looked at
        {"99", nullptr},      // no such code
        {"0012 ", nullptr},   // the typed text is not trimmed
        {"123456", nullptr},  // the 7-character code is not found by its first six characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenPage();
        const std::string before = LabelText(DataEntryPage::ItemLabelName);
        LookUp(c.typed);
        if (c.shownItem != nullptr) {
            EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), c.shownItem);
            EXPECT_EQ(VisiblePanes(), "1--");
            EXPECT_TRUE(OpenPicker());  // the questions start
        } else {
            EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), before);
            EXPECT_EQ(VisiblePanes(), "---");
            EXPECT_EQ(GridChildCount(), 5);  // no question asked before an item was chosen
        }
        nav->PressBackButton();
    }
}

TEST_F(DataEntryPageTest, AnEntryNeverTypedIntoLooksUpSixPadCharacters) {
    OpenPage();
    Press(DataEntryPage::LookUpButtonName);
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Blank code (Blank)");
}

TEST_F(DataEntryPageTest, OnceAnItemIsChosenEveryLookUpRestartsTheQuestions) {
    OpenPage();
    LookUp("12");
    Answer("Red");
    SetClock(8, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);

    // An unknown code, and the current item's code again: item, labels and running activity stay.
    for (const char* typed : {"99", "12"}) {
        SCOPED_TRACE(typed);
        LookUp(typed);
        EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Pump station (Pump)");
        EXPECT_EQ(LabelText(DataEntryPage::PaneOneStartLabelName), "08:00");
        EXPECT_EQ(VisiblePanes(), "123");
        // Step 1 is asked again: its picker offers the answers to "Colour?".
        ASSERT_TRUE(OpenPicker());
        EXPECT_EQ(OpenPicker()->ItemText(0), "Red");
    }
}

TEST_F(DataEntryPageTest, AnotherItemClearsTheTimesButKeepsTheAnswers) {
    OpenPage();
    LookUp("12");
    Answer("Blue");
    Answer("Large");
    Answer("Round");
    SetClock(8, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);
    LookUp("34");
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Valve yard (Valve)");
    EXPECT_THAT(TimeLabels(), Each(std::string(data::EmptyTimeText)));
    EXPECT_EQ(VisiblePanes(), "1--");
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue, Large, Round");
    // The entry of the first item stays open in storage.
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 080000-~"));
}

TEST_F(DataEntryPageTest, AsksThreeStepsAndShowsTheAnswers) {
    OpenPage();
    LookUp("12");
    const auto first = OpenPicker();
    ASSERT_TRUE(first);
    // Only the active answers of the question's name are offered, in catalogue order.
    std::vector<std::string> choices;
    for (int i = 0; i < first->ItemCount(); ++i) choices.push_back(first->ItemText(i));
    EXPECT_THAT(choices, ElementsAre("Red", "Blue", "REMOVE"));
    EXPECT_TRUE(first->IsOpen());

    Answer("Blue");
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue");  // the answer just picked
    EXPECT_EQ(GridChildCount(), 6);                                // step 2's picker replaced step 1's
    EXPECT_FALSE(ToolbarEnabled());
    Answer("Large");
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Large");
    Answer("Round");

    // Three titles, then nine empty answers whose separators are trimmed away.
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue, Large, Round");
    EXPECT_EQ(GridChildCount(), 5);
    EXPECT_TRUE(ToolbarEnabled());

    // The answers go into every activity entry opened afterwards.
    Press(DataEntryPage::PaneOneButtonName);
    const auto stored = StoredDay();
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].Slot1, std::string(BlueCode));
    EXPECT_EQ(stored[0].Slot2, std::string(LargeCode));
    EXPECT_EQ(stored[0].Slot3, std::string(RoundCode));
    EXPECT_EQ(stored[0].Slot4, std::string());
    EXPECT_EQ(stored[0].Slot12, std::string());
}

TEST_F(DataEntryPageTest, AStepWithoutChoicesWaitsUntilANewRun) {
    StoreQuestions({MakeQuestion("Colour?", 1), MakeQuestion("Nobody answers this", 2)});
    OpenPage();
    LookUp("12");
    Answer("Red");
    const auto waiting = OpenPicker();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->ItemCount(), 0);
    EXPECT_EQ(GridChildCount(), 6);
    EXPECT_FALSE(ToolbarEnabled());

    // A restart adds its picker after the waiting one; the next answer removes the last one added.
    Press(DataEntryPage::RestartButtonName);
    EXPECT_EQ(GridChildCount(), 7);
    Answer("Blue");
    EXPECT_EQ(GridChildCount(), 7);  // step 2's new picker waits in place of step 1's
    EXPECT_EQ(OpenPicker()->ItemCount(), 0);
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue");
}

TEST_F(DataEntryPageTest, StepsAboveTwelveAreAskedButNotStored) {
    std::vector<data::LookupItem> questions;
    for (int step = 1; step <= 14; ++step) questions.push_back(MakeQuestion("Colour?", step));
    StoreQuestions(questions);
    OpenPage();
    LookUp("12");
    for (int step = 1; step <= 12; ++step) Answer("Red");
    Answer("Blue");  // step 13
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue");
    ASSERT_TRUE(OpenPicker());  // step 14 is asked
    Answer("REMOVE");

    std::string twelveReds = "Red";
    for (int i = 1; i < 12; ++i) twelveReds += ", Red";
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), twelveReds);
    Press(DataEntryPage::PaneOneButtonName);
    const auto stored = StoredDay();
    ASSERT_EQ(stored.size(), 1U);
    for (int k = 1; k <= data::EntryRecord::SlotCount; ++k) EXPECT_EQ(stored[0].GetSlot(k), std::string(RedCode)) << k;
}

TEST_F(DataEntryPageTest, WithoutQuestionsARunEndsAtOnce) {
    StoreQuestions({});
    OpenPage();
    LookUp("12");
    EXPECT_EQ(GridChildCount(), 5);
    EXPECT_TRUE(ToolbarEnabled());
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "");
}

}  // namespace
}  // namespace quillmere::app::dataentry
