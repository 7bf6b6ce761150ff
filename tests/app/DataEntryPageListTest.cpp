// The hand-over between the data-entry page and the record list page (and its edit page).

#include "tests/app/DataEntryPageTest.h"

#include "app/EntryEditPage.h"
#include "app/RecordListPage.h"
#include "data/BrowseItem.h"
#include "data/LocalStore.h"
#include "toolkit/ListView.h"

namespace quillmere::app::dataentry {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

std::string Code(std::string_view code) { return std::string(code); }

class DataEntryPageListTest : public DataEntryPageTest {
protected:
    std::shared_ptr<RecordListPage> OpenList() {
        EXPECT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
        auto list = std::dynamic_pointer_cast<RecordListPage>(nav->CurrentPage());
        EXPECT_TRUE(list);
        return list;
    }
    // "3 Blue; 08:00:00 09:00:00": Number, caption, start, stop.
    static Strings Rows(const RecordListPage& list) {
        Strings rows;
        for (const auto& item : list.Items()) {
            rows.push_back(std::to_string(item->Number) + " " + item->Text1.value_or("~") + " " +
                           item->Text2.value_or("~") + " " + item->Text3.value_or("~"));
        }
        return rows;
    }
    // Opens the list row in the edit page and confirms the two texts there (typed as the user types).
    void EditRow(int row, std::string_view first, std::string_view second) {
        const auto list = std::dynamic_pointer_cast<RecordListPage>(nav->CurrentPage());
        ASSERT_TRUE(list);
        list->FindByName<tk::ListView>(RecordListPage::ListName)->TapItem(row);
        const auto editor = std::dynamic_pointer_cast<EntryEditPage>(nav->CurrentPage());
        ASSERT_TRUE(editor);
        editor->FindByName<tk::Entry>(EntryEditPage::FirstEntryName)->SetTextAsUser(first);
        editor->FindByName<tk::Entry>(EntryEditPage::SecondEntryName)->SetTextAsUser(second);
        editor->FindByName<tk::Button>(EntryEditPage::ConfirmButtonName)->SendClicked();
        ASSERT_EQ(nav->CurrentPage(), list) << "the edit was not confirmed";
    }
    void Back() {
        nav->PressBackButton();
        ASSERT_EQ(nav->CurrentPage(), page);
    }
};

// Newest first: the current item's entries at 0, 2 and 3; another item's at 1.
std::vector<data::EntryRecord> MixedDay() {
    return {
        MakeEntry('A', "100000", std::nullopt, {Code(RedCode), "Z99999", Code(LargeCode)}),
        MakeEntry('A', "093000", "094000", {Code(BlueCode)}, "Valve", Code(ValveCode)),
        MakeEntry('2', "090000", "093000"),
        MakeEntry('A', "080000", "090000", {Code(BlueCode)}),
    };
}

TEST_F(DataEntryPageListTest, ListsTheCurrentItemsEntriesOldestFirst) {
    StoreDay(MixedDay());
    OpenPage();
    const auto list = OpenList();
    ASSERT_TRUE(list);
    // Positions keep the entries' places in the day; an answer gone from the catalogue adds nothing.
    EXPECT_THAT(Rows(*list), ElementsAre("3 Blue;  08:00:00 09:00:00", "2 Pause 09:00:00 09:30:00",
                                         "0 Red; Large;  10:00:00 --:--:--"));
}

TEST_F(DataEntryPageListTest, ConfirmedEditsAreStoredWhenThePageAppearsAgain) {
    StoreDay(MixedDay());
    SetClock(10, 30, 0);
    OpenPage();
    const Strings labels = TimeLabels();
    OpenList();
    // The earliest entry's start and stop; its stop moves the start of the pause after it.
    EditRow(0, "07:45:00", "09:05:00");
    Back();

    const auto stored = StoredDay();
    EXPECT_THAT(Describe(stored), ElementsAre("A 100000-~", "A 093000-094000", "2 090500-093000", "A 074500-090500"));
    // The panes are not rebuilt from the stored day.
    EXPECT_EQ(TimeLabels(), labels);
    EXPECT_EQ(VisiblePanes(), "123");
}

TEST_F(DataEntryPageListTest, TheBackButtonChangesNothing) {
    StoreDay(MixedDay());
    OpenPage();
    const auto before = StoredDay();
    OpenList();
    Back();
    const auto after = StoredDay();
    EXPECT_EQ(Describe(after), Describe(before));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        for (int k = 1; k <= data::EntryRecord::SlotCount; ++k) EXPECT_EQ(after[i].GetSlot(k), before[i].GetSlot(k));
    }
}

TEST_F(DataEntryPageListTest, RemovesTheEntryWhoseCaptionSpellsTheRemoval) {
    StoreDay({
        MakeEntry('A', "100000", std::nullopt, {Code(RedCode)}),
        MakeEntry('A', "090000", "100000", {Code(RemoveCode)}),
        MakeEntry('A', "080000", "090000", {Code(RemoveCode), Code(LargeCode)}),  // "REMOVE; Large; " stays
    });
    OpenPage();
    OpenList();
    Back();
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 100000-~", "A 080000-090000"));
}

// With every entry removed while the activity runs, a press has no newest entry to close.
TEST_F(DataEntryPageListTest, PressesOnADayEmptiedByTheList) {
    const struct {
        const char* button;
        Strings stored;
    } cases[] = {
        {"PaneOneButton", {"A ~-083000"}},  // a stop appends an entry to write the stop into
        {"PaneTwoButton", {"2 083000-~"}},  // the interruption's entry becomes the only one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        StoreDay({});
        StoreQuestions({MakeQuestion("Colour?", 1)});
        OpenPage();
        LookUp("12");
        Answer("REMOVE");
        SetClock(8, 0, 0);
        Press(DataEntryPage::PaneOneButtonName);
        OpenList();
        Back();
        ASSERT_TRUE(StoredDay().empty());
        SetClock(8, 30, 0);
        Press(c.button);
        EXPECT_EQ(Describe(StoredDay()), c.stored);
        nav->PressBackButton();
    }
}

// The same entry on another day than the fixture's.
data::EntryRecord OnDay(data::EntryRecord entry, std::string_view day) {
    entry.DayKey = std::string(day);
    entry.TimeStamp = std::string(day) + entry.StartTime.value_or("000000");
    return entry;
}

std::vector<data::EntryRecord> StoredOn(std::string_view day) { return data::LocalStore::LoadEntriesOfDay(day); }

// A page left open across midnight: the list removes the last entry of the day before, whether the
// page loaded it or made it. That day's stored row goes with it; days the page never held keep theirs.
TEST_F(DataEntryPageListTest, ARemovalAfterMidnightLeavesNothingOfTheEntryStored) {
    constexpr std::string_view DayBefore = "20240227";
    constexpr std::string_view Yesterday = "20240228";
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "entry loaded when the page opened" : "entry made on the page");
        data::LocalStore::SaveEntriesOfDay({OnDay(MakeEntry('A', "080000", "090000", {Code(RedCode)}), DayBefore)},
                                           DayBefore);
        StoreDay({});
        std::vector<data::EntryRecord> yesterday;
        if (loaded) {
            yesterday.push_back(OnDay(MakeEntry('A', "220000", std::nullopt, {Code(RemoveCode)}), Yesterday));
        }
        data::LocalStore::SaveEntriesOfDay(yesterday, Yesterday);
        StoreQuestions({MakeQuestion("Colour?", 1)});

        SetClock(23, 0, 0, 28);
        OpenPage();
        if (!loaded) {
            LookUp("12");
            Answer("REMOVE");
            Press(DataEntryPage::PaneOneButtonName);
        }
        ASSERT_EQ(StoredOn(Yesterday).size(), 1U);

        SetClock(0, 30, 0, 29);
        // Today's rows that this page never held (stored by another run of the program meanwhile).
        StoreDay({MakeEntry('A', "000100", "000200", {Code(BlueCode)}, "Valve", Code(ValveCode))});
        OpenList();
        Back();

        EXPECT_TRUE(StoredOn(Yesterday).empty());
        EXPECT_THAT(Describe(StoredOn(DayBefore)), ElementsAre("A 080000-090000"));
        EXPECT_THAT(Describe(StoredDay()), ElementsAre("A 000100-000200"));
        nav->PressBackButton();
    }
}

// After midnight the page goes on storing both days it holds: a press stores the new day's entry and
// yesterday's closed entry, each once under its own day.
TEST_F(DataEntryPageListTest, APressAfterMidnightStoresBothDaysThePageHolds) {
    constexpr std::string_view Yesterday = "20240228";
    data::LocalStore::SaveEntriesOfDay({OnDay(MakeEntry('A', "220000", std::nullopt, {Code(RedCode)}), Yesterday)},
                                       Yesterday);
    SetClock(23, 0, 0, 28);
    OpenPage();
    SetClock(0, 30, 0, 29);
    Press(DataEntryPage::PaneTwoButtonName);
    EXPECT_THAT(Describe(StoredOn(Yesterday)), ElementsAre("A 220000-003000"));
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("2 003000-~"));
    EXPECT_EQ(data::LocalStore::LoadAllEntries().size(), 2U);
}

// The record list finds the day's entries of an item that left the catalogue by the entries' own name.
TEST_F(DataEntryPageListTest, ListsTheEntriesOfAnItemNoLongerInTheCatalogue) {
    StoreDay({
        MakeEntry('2', "090000", std::nullopt, {}, "Gone", "Z00000"),
        MakeEntry('A', "080000", "090000", {Code(BlueCode)}, "Gone", "Z00000"),
    });
    OpenPage();
    const auto list = OpenList();
    ASSERT_TRUE(list);
    EXPECT_THAT(Rows(*list), ElementsAre("1 Blue;  08:00:00 09:00:00", "0 Pause 09:00:00 --:--:--"));
}

}  // namespace
}  // namespace quillmere::app::dataentry
