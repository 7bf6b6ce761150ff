/*
 * Sets up a real page in a window over a local store with known contents, and lets tests use it as
 * a user would: type, press, pick an answer, then read the labels and the stored rows. The
 * constructor prepares clock, store, catalogue and questions; a test may replace these or store a
 * day, and must do so before OpenPage(), because the page reads them as it is built. Shared by the
 * helpers are the test clock's time, the current page and the count of history rows already seen.
 * The tests at the end cover what the page shows when opened, rebuilt, or laid out from a
 * description.
 */
#include "tests/app/DataEntryPageTest.h"

#include <QRegion>
#include <QWidget>
#include <filesystem>

#include "data/LocalStore.h"
#include "data/SharedTexts.h"
#include "data/TextFormats.h"
#include "tests/support/FullDisk.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::app::dataentry {

// ---- fixture ----------------------------------------------------------------------------------------

data::CatalogItem MakeItem(Text code, Text name, Text title, Text kind, Text status) {
    // The five parameters may be without a value and are passed on as they are; Extra and Spare
    // get an empty text, which is not the same as no value.
    data::CatalogItem item;
    item.Code = std::move(code);
    item.Name = std::move(name);
    item.Title = std::move(title);
    item.Kind = std::move(kind);
    item.Status = std::move(status);
    item.Extra = std::string();
    item.Spare = std::string();
    return item;
}

data::LookupItem MakeQuestion(std::string text, int position) {
    data::LookupItem question;
    question.Text = std::move(text);
    question.Position = position;
    return question;
}

// Each text is also the Name of the ANSWER items in Catalog() that are its choices, so the two
// have to be changed together.
std::vector<data::LookupItem> ThreeQuestions() {
    return {MakeQuestion("Colour?", 1), MakeQuestion("Size?", 2), MakeQuestion("Shape?", 3)};
}

namespace {

// Of the five "Colour?" items three are offered: Red, Blue and REMOVE. Tests compare the picker's
// count with 3, so another active answer to that question would break them.
std::vector<data::CatalogItem> Catalog() {
    return {
        MakeItem(std::string(PumpCode), "Pump", "Pump station", "ITEM"),
        MakeItem("000078", "Spaced", "Spaced kind", " ITEM\t"),  // found by a look-up, not by a reload
        MakeItem(std::string(ValveCode), "Valve", "Valve yard", "ITEM"),
        MakeItem("000000", "Blank", "Blank code", "ITEM"),
        MakeItem("1234567", "Seven", "Seven long", "ITEM"),
        // The first item with this code has another kind; the second one is never looked at.
        MakeItem("000056", "Other", "Wrong kind", "ANSWER"),
        MakeItem("000056", "Twin", "Right kind", "ITEM"),
        MakeItem(std::string(RedCode), "Colour?", "Red", "ANSWER", "ACTIVE"),
        MakeItem("A00003", "Colour?", "Green", "ANSWER", "RETIRED"),  // not offered: status
        MakeItem("A00004", "Colour?", "Grey", "ITEM", "ACTIVE"),      // not offered: kind
        MakeItem(std::string(BlueCode), "Colour?", "Blue", "ANSWER", "ACTIVE"),
        MakeItem(std::string(RemoveCode), "Colour?", "REMOVE", "ANSWER", "ACTIVE"),
        MakeItem(std::string(LargeCode), "Size?", "Large", "ANSWER", "ACTIVE"),
        MakeItem(std::string(RoundCode), "Shape?", "Round", "ANSWER", "ACTIVE"),
    };
}

}  // namespace

// Kind '2' or '3' makes an interruption, for which the codes are ignored; any other character
// makes an activity.
data::EntryRecord MakeEntry(char kind, Text start, Text stop, std::vector<std::string> codes, std::string itemName,
                            std::string itemCode) {
    data::EntryRecord entry;
    entry.ItemName = std::move(itemName);
    entry.ItemCode = std::move(itemCode);
    entry.DayKey = std::string(Day);
    // Has to come before the start is moved from below. A missing start gives the day followed by
    // 000000, while an empty start has a value and leaves the day alone.
    entry.TimeStamp = std::string(Day) + start.value_or("000000");
    entry.StartTime = std::move(start);
    entry.StopTime = std::move(stop);
    if (kind == '2' || kind == '3') {
        entry.SetSlot(1, std::string(kind == '2' ? data::PaneTwoMarker : data::PaneThreeMarker));
        // Only slot 1 is set for an interruption, as in the entries the page stores itself.
        return entry;
    }
    // Pads a short list with empty texts, the way the page stores unanswered slots: one code fills
    // slot 1 and leaves the rest empty. Slots count from 1, the list from 0.
    codes.resize(data::EntryRecord::SlotCount);
    for (int k = 1; k <= data::EntryRecord::SlotCount; ++k) entry.SetSlot(k, codes[static_cast<std::size_t>(k - 1)]);
    return entry;
}

// Slot 1 alone decides the kind, and whatever is not a marker counts as an activity. A missing
// time becomes "~" and an empty one nothing, so "A ~-100000" and "A -100000" are different
// entries.
std::string Describe(const data::EntryRecord& entry) {
    const char kind = entry.Slot1 == data::PaneTwoMarker ? '2' : entry.Slot1 == data::PaneThreeMarker ? '3' : 'A';
    return std::string(1, kind) + " " + entry.StartTime.value_or("~") + "-" + entry.StopTime.value_or("~");
}

std::vector<std::string> Describe(const std::vector<data::EntryRecord>& entries) {
    std::vector<std::string> described;
    for (const auto& entry : entries) described.push_back(Describe(entry));
    return described;
}

DataEntryPageTest::DataEntryPageTest() {
    tk::Initialize();
    // The held day belongs to the application and outlives a page, so one left by an earlier test
    // would otherwise reach this test's page.
    HeldDay::OfApplication() = HeldDay{};
    // Reads the member at each call, so a later SetClock() takes effect at once. It refers to this
    // fixture, which is why the destructor has to take it out again.
    data::TextFormats::SetClockForTesting([this] { return now; });
    data::LocalStore::CloseForTesting();
    data::LocalStore::Open();
    StoreCatalog(Catalog());
    StoreQuestions(ThreeQuestions());
    nav = std::make_shared<tk::NavigationPage>(menu);
    window = std::make_unique<tk::Window>(nav);
    window->Resize(480, 640);
    // The window must really be shown: HowLabelIsCut() asks Qt whether widgets are visible, and in
    // a hidden window they are not.
    window->Show();
}

// The window and the page go first, and queued events are run, before the held day is cleared and
// the store closed; a page that still went away later could leave its day behind for the next
// test. The clock is reset last, as it points into this object.
DataEntryPageTest::~DataEntryPageTest() {
    window.reset();
    page.reset();
    nav.reset();
    tk::ProcessEvents();
    HeldDay::OfApplication() = HeldDay{};  // what the pages left as they went
    data::LocalStore::CloseForTesting();
    data::TextFormats::SetClockForTesting({});
}

// Time stands still between calls, so presses without a new SetClock() get the same second.
void DataEntryPageTest::SetClock(int hour, int minute, int second, int day) {
    now = mapping::DateTime(2024, 2, day, hour, minute, second);
}

void DataEntryPageTest::StoreCatalog(const std::vector<data::CatalogItem>& items) { data::LocalStore::ReplaceTableA(items); }
void DataEntryPageTest::StoreQuestions(const std::vector<data::LookupItem>& questions) {
    data::LocalStore::ReplaceTableB(questions);
}
// The list must already be newest first, and it is saved under the fixture's day.
void DataEntryPageTest::StoreDay(const std::vector<data::EntryRecord>& newestFirst) {
    data::LocalStore::SaveEntriesOfDay(newestFirst, Day);
}

// A failed assertion here ends only this helper; the calling test goes on.
void DataEntryPageTest::OpenPage() {
    page = std::make_shared<DataEntryPage>();
    menu->PushAsync(page);
    ASSERT_EQ(nav->CurrentPage(), page);
}

std::string DataEntryPageTest::LabelText(std::string_view name) const {
    return LabelNamed(name)->Text().value_or("<none>");
}

void DataEntryPageTest::LookUp(std::string_view typed) const {
    View<tk::Entry>(DataEntryPage::CodeEntryName)->SetTextAsUser(typed);
    Press(DataEntryPage::LookUpButtonName);
}

// Takes the picker of the open question to be the last child of the main grid. An empty grid and a
// last child of another type both give null, which callers read as no open question.
std::shared_ptr<tk::Picker> DataEntryPageTest::OpenPicker() const {
    const auto grid = View<tk::Grid>(DataEntryPage::MainGridName);
    return grid->ChildCount() == 0 ? nullptr : std::dynamic_pointer_cast<tk::Picker>(grid->ChildAt(grid->ChildCount() - 1));
}

// Fetches the picker anew for each answer, since answering moves the page on to the next question,
// and returns right after the selection for the same reason. The title must match exactly.
void DataEntryPageTest::Answer(std::string_view title) const {
    const auto picker = OpenPicker();
    ASSERT_TRUE(picker) << "no question is open to answer " << title;
    for (int i = 0; i < picker->ItemCount(); ++i) {
        if (picker->ItemText(i) == title) {
            picker->SelectIndexAsUser(i);
            return;
        }
    }
    FAIL() << "no choice " << title;
}

// The answers have to follow the order of ThreeQuestions(); they end up in slots 1, 2 and 3 of the
// activity entries.
void DataEntryPageTest::OpenPageWithItemAnswered() {
    OpenPage();
    LookUp("12");
    Answer("Red");
    Answer("Large");
    Answer("Round");
}

std::string DataEntryPageTest::VisiblePanes() const {
    std::string shown;
    for (const auto name : {DataEntryPage::PaneOneName, DataEntryPage::PaneTwoName, DataEntryPage::PaneThreeName}) {
        // The length so far is the index of the pane: after "1" it is 1, which picks '2'. A hidden
        // pane adds '-' and so keeps the count right.
        shown += View<tk::StackLayout>(name)->IsVisible() ? "123"[shown.size()] : '-';
    }
    return shown;
}

// Start and stop of pane 1, then 2, then 3; the expected lists in the tests rely on this order.
std::vector<std::string> DataEntryPageTest::TimeLabels() const {
    std::vector<std::string> texts;
    for (const auto name : {DataEntryPage::PaneOneStartLabelName, DataEntryPage::PaneOneStopLabelName,
                            DataEntryPage::PaneTwoStartLabelName, DataEntryPage::PaneTwoStopLabelName,
                            DataEntryPage::PaneThreeStartLabelName, DataEntryPage::PaneThreeStopLabelName}) {
        texts.push_back(LabelText(name));
    }
    return texts;
}

// Returns an empty text if the label is shown whole, otherwise the first reason found why it is
// not. Pending events run first so that the layout has followed the latest texts.
std::string DataEntryPageTest::HowLabelIsCut(std::string_view name) const {
    tk::ProcessEvents();
    const auto label = LabelNamed(name);
    if (!label || !label->IsVisible()) return "hidden";
    if (label->ShownText() != label->Text().value_or("")) return "its text is cut to " + label->ShownText();
    const QWidget* const widget = label->Core().Control();
    if (widget == nullptr || !widget->isVisible()) return "its widget is hidden";
    if (widget->height() < widget->fontMetrics().height()) return "lower than a line";
    // The widget's rectangle in window coordinates, needed to compare it with the window's own.
    const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    if (!widget->window()->rect().contains(inWindow)) return "it reaches out of the window";
    // The visible region leaves out what parents clip or other widgets cover, so it equals the
    // full rectangle only if nothing is cut off.
    if (widget->visibleRegion() != QRegion(widget->rect())) return "it is covered at an edge";
    return {};
}

std::vector<data::EntryRecord> DataEntryPageTest::StoredDay() { return data::LocalStore::LoadEntriesOfDay(Day); }

// Returns the rows added since the last call and moves the mark to the end: with one row seen and
// three stored it gives the last two, and a second call gives none. This needs the rows to come
// oldest first.
std::vector<std::string> DataEntryPageTest::NewHistory() {
    const auto rows = data::LocalStore::LoadHistoryRows(true);
    std::vector<std::string> texts;
    for (std::size_t i = historySeen; i < rows.size(); ++i) texts.push_back(rows[i].Text.value_or("<none>"));
    historySeen = rows.size();
    return texts;
}

// Shares its mark with NewHistory(), so a row returned by one is not returned by the other. Each
// line drops the eight characters of the day and keeps the time.
std::vector<std::string> DataEntryPageTest::NewTimedHistory() {
    const auto rows = data::LocalStore::LoadHistoryRows(true);
    std::vector<std::string> lines;
    for (std::size_t i = historySeen; i < rows.size(); ++i) {
        lines.push_back(data::TextFormats::ToTimestamp(rows[i].Time).substr(8) + " " +
                        rows[i].Text.value_or("<none>"));
    }
    historySeen = rows.size();
    return lines;
}

// ---- views and state ----------------------------------------------------------------------------------

namespace {

using ::testing::ElementsAre;
const std::string Empty(data::EmptyTimeText);
const std::vector<std::string> AllEmpty(6, Empty);

TEST_F(DataEntryPageTest, OpensOnAnEmptyDayWithOnlyTheCodeAndItemRows) {
    OpenPage();
    EXPECT_EQ(page->Title(), "Data entry");
    EXPECT_TRUE(View<tk::StackLayout>(DataEntryPage::CodeRowName)->IsVisible());
    EXPECT_TRUE(View<tk::StackLayout>(DataEntryPage::ItemRowName)->IsVisible());
    EXPECT_EQ(VisiblePanes(), "---");
    EXPECT_FALSE(ToolbarEnabled());
    EXPECT_EQ(TimeLabels(), AllEmpty);
    // Compared with each other, so the test holds whatever placeholder the two labels share.
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), LabelText(DataEntryPage::PickedLabelName));
    EXPECT_EQ(GridChildCount(), 5);
    EXPECT_TRUE(StoredDay().empty());
}

TEST_F(DataEntryPageTest, PanesFollowTheItemAndTheRunningActivity) {
    OpenPage();
    LookUp("12");
    EXPECT_EQ(VisiblePanes(), "1--");  // an item, nothing running
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_EQ(VisiblePanes(), "123");  // the activity runs
    Press(DataEntryPage::PaneOneButtonName);
    EXPECT_EQ(VisiblePanes(), "1--");
}

TEST_F(DataEntryPageTest, ReadsTheListsOnlyWhenBuilt) {
    OpenPage();
    // Emptying the stored lists must not touch the open page, which still finds the item and
    // offers three choices.
    StoreCatalog({});
    StoreQuestions({});
    LookUp("12");
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Pump station (Pump)");
    ASSERT_TRUE(OpenPicker());
    EXPECT_EQ(OpenPicker()->ItemCount(), 3);

    // A page built now sees the replaced lists.
    nav->PressBackButton();
    OpenPage();
    LookUp("12");
    EXPECT_EQ(VisiblePanes(), "---");
}

TEST_F(DataEntryPageTest, EveryOpeningBuildsAFreshPage) {
    OpenPage();
    LookUp("12");
    Answer("Red");
    // Keeps the first page alive; otherwise the new one could be created at the same address and
    // the comparison below would fail by chance.
    const auto first = page;
    nav->PressBackButton();
    OpenPage();
    EXPECT_NE(page, first);
    // Nothing was stored, so nothing of the first page's item, answers or questions remains.
    EXPECT_EQ(VisiblePanes(), "---");
    EXPECT_EQ(GridChildCount(), 5);
    EXPECT_FALSE(ToolbarEnabled());
}

// The page built from a run-time layout description works like the page built in code.
class DataEntryPageLayoutTest : public DataEntryPageTest {
protected:
    DataEntryPageLayoutTest() { tk::LayoutSources::Register("DataEntryPage", ":/fixtures/DataEntryPage.ui"); }
    // Runs before the base destructor. Without it, pages of later tests would be built from the
    // description too.
    ~DataEntryPageLayoutTest() override { tk::LayoutSources::Unregister("DataEntryPage"); }
};

TEST_F(DataEntryPageLayoutTest, TakesItsViewsFromTheDescriptionAndConnectsThem) {
    OpenPage();
    EXPECT_EQ(page->Title(), "Data entry from a layout description");
    EXPECT_EQ(VisiblePanes(), "---");
    EXPECT_FALSE(ToolbarEnabled());

    LookUp("12");
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Pump station (Pump)");
    Answer("Red");
    Answer("Large");
    Answer("Round");
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Red, Large, Round");
    EXPECT_TRUE(ToolbarEnabled());

    SetClock(8, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);
    Press(DataEntryPage::PaneTwoButtonName);
    EXPECT_EQ(VisiblePanes(), "123");
    // Both presses fall in the same second, so the activity is closed with a length of zero but
    // still kept as an entry.
    EXPECT_THAT(Describe(StoredDay()), ElementsAre("2 080000-~", "A 080000-080000"));
    Press(DataEntryPage::RestartButtonName);
    ASSERT_TRUE(OpenPicker());
    EXPECT_EQ(OpenPicker()->ItemCount(), 3);

    // Left with a press it could not store, it hands the day on.
    ::testing::internal::CaptureStderr();
    // The second pane 2 press ends the interruption and starts an activity, but cannot be stored.
    // Leaving the page must then put all three entries into the held day.
    quillmere::testing::WithFullDisk([this] {
        Press(DataEntryPage::PaneTwoButtonName);
        nav->PressBackButton();
    });
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(HeldDay::OfApplication().Entries);
    EXPECT_THAT(Describe(*HeldDay::OfApplication().Entries),
                ElementsAre("A 080000-~", "2 080000-080000", "A 080000-080000"));
}

// The page with a running activity and an interruption done, every text of it shown whole; and a
// picture of it to look at.
TEST_F(DataEntryPageTest, ScreenshotWithARunningActivity) {
    OpenPageWithItemAnswered();
    SetClock(8, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);
    SetClock(8, 10, 0);
    Press(DataEntryPage::PaneTwoButtonName);
    // The 40 seconds make the label round up to 08:21.
    SetClock(8, 20, 40);
    Press(DataEntryPage::PaneTwoButtonName);
    tk::ProcessEvents();  // let the layouts follow the new label texts, as the running event loop would
    EXPECT_EQ(VisiblePanes(), "123");
    EXPECT_EQ(TimeLabels(), (std::vector<std::string>{"08:00", Empty, "08:10", "08:21", Empty, Empty}));
    EXPECT_EQ(LabelText(DataEntryPage::ItemLabelName), "Pump station (Pump)");
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Red, Large, Round");
    for (const auto name : {DataEntryPage::ItemLabelName, DataEntryPage::PickedLabelName,
                            DataEntryPage::PaneOneStartLabelName, DataEntryPage::PaneOneStopLabelName,
                            DataEntryPage::PaneTwoStartLabelName, DataEntryPage::PaneTwoStopLabelName,
                            DataEntryPage::PaneThreeStartLabelName, DataEntryPage::PaneThreeStopLabelName}) {
        EXPECT_EQ(HowLabelIsCut(name), "") << name;
    }
    const auto path = std::filesystem::current_path() / "DataEntryPage-running.png";
    EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
}

}  // namespace
}  // namespace quillmere::app::dataentry
