/*
 * Drives the record list page through a navigation stack and checks what taps and confirmed edits
 * do to the day's entries. The fixture builds, fills and pushes the page; a tapped row opens in
 * the edit page, and confirming there returns to the list, which passes the new times on to the
 * neighbouring entries. Entries are matched by number, which falls from oldest to newest. The
 * clock is a fixture field moved by hand, because a tap counts only for a limited time after the
 * previous list event. The page and its list must be set, as Open does, before helpers read them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/EntryEditPage.h"
#include "app/RecordListPage.h"
#include "data/BrowseItem.h"
#include "data/SharedTexts.h"
#include "data/TextFormats.h"
#include "mapping/ValueTypes.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Label.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/ListView.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/StackLayout.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::app {
namespace {

namespace tk = quillmere::toolkit;
using data::BrowseItem;
using Text = std::optional<std::string>;

const std::string NoTime(data::NoTimeText);

// One row as the data-entry page makes it: its entry's index among the day's entries and the two
// shown times.
struct Shown {
    int Number;
    Text Start;
    Text Stop;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& row) {
    return out << '#' << row.Number << ' ' << row.Start.value_or("(none)") << '-' << row.Stop.value_or("(none)");
}

// Makes new items on each call, so edits made through a page do not reach the Shown constants. The
// braces fill caption, start, stop and number, which the page's items name Text1, Text2, Text3 and
// Number.
std::vector<std::shared_ptr<BrowseItem>> ItemsOf(const std::vector<Shown>& rows) {
    std::vector<std::shared_ptr<BrowseItem>> items;
    for (const Shown& row : rows) {
        items.push_back(std::make_shared<BrowseItem>(
            BrowseItem{"Caption " + std::to_string(row.Number), row.Start, row.Stop, row.Number}));
    }
    return items;
}

// Supplies the fixture layout description of a page type while it lives.
struct LayoutFixture {
    // The body uses the member TypeName, as the parameter has been moved from. RecordListPage
    // becomes :/fixtures/RecordListPage.ui, a path in Qt's resources.
    explicit LayoutFixture(std::string typeName) : TypeName(std::move(typeName)) {
        tk::LayoutSources::Register(TypeName, ":/fixtures/" + TypeName + ".ui");
    }
    ~LayoutFixture() { tk::LayoutSources::Unregister(TypeName); }
    std::string TypeName;
};

// A record list page pushed over a plain root page, with the clock fixed.
class RecordListPageTest : public testing::Test {
protected:
    RecordListPageTest() {
        tk::Initialize();
        data::TextFormats::SetClockForTesting([this] { return now; });
        window.Show();
    }
    ~RecordListPageTest() override {
        // The clock function holds this fixture's address, so it is taken out before the fixture
        // goes. Events still queued then run while window and pages exist, because members are
        // destroyed after this body.
        data::TextFormats::SetClockForTesting({});
        tk::ProcessEvents();
    }

    // Builds the page (now), fills it and pushes it after `msAfterBuild` milliseconds.
    void Open(const std::vector<Shown>& rows, int msAfterBuild = 0) {
        page = std::make_shared<RecordListPage>();
        // Items are put in before the push, because the list takes its rows from them when the
        // page appears.
        page->Items() = ItemsOf(rows);
        list = page->FindByName<tk::ListView>(RecordListPage::ListName);
        ASSERT_TRUE(list);
        // Moves the clock between building and pushing, so a test can age the mark that building
        // the page sets. Appearing does not renew that mark: with 10000 the first tap comes too
        // late.
        Advance(msAfterBuild);
        root->PushAsync(page);
    }
    void Advance(int ms) { now = now.AddMilliseconds(ms); }

    // Turns an entry's number into its row, as in ThreeEntries, where number 0 stands in row 2.
    // ASSERT macros need a void function, so an unknown number is recorded as a failure and row 0
    // returned; the test then goes on with that row.
    int RowOf(int number) const {
        for (int row = 0; row < list->RowCount(); ++row) {
            if (list->ItemAt(row).As<BrowseItem>()->Number == number) return row;
        }
        ADD_FAILURE() << "no row for #" << number;
        return 0;
    }
    // A tap that changes no selection (as on the row selected already): only the tapped event runs.
    void RaiseTap(int number) { list->ItemTapped.Raise(*list, tk::ItemEventArgs{list->ItemAt(RowOf(number))}); }
    std::shared_ptr<EntryEditPage> OpenEditor() const { return std::dynamic_pointer_cast<EntryEditPage>(nav->CurrentPage()); }

    // Opens the row of `number` in the edit page, types both times and confirms.
    void Edit(int number, const char* start, const char* stop) {
        list->TapItem(RowOf(number));
        const auto editor = OpenEditor();
        ASSERT_TRUE(editor);
        editor->FindByName<tk::Entry>(EntryEditPage::FirstEntryName)->SetTextAsUser(start);
        editor->FindByName<tk::Entry>(EntryEditPage::SecondEntryName)->SetTextAsUser(stop);
        editor->FindByName<tk::Button>(EntryEditPage::ConfirmButtonName)->SendClicked();
        // A text the edit page does not accept would leave it on top. Being back on the list shows
        // that the times were handed over, not that the list took them on.
        ASSERT_EQ(nav->CurrentPage(), page) << "the edit page refused " << start << ", " << stop;
    }

    // Reads the page's items, while RowTexts reads the labels; comparing both shows an edit that
    // changed the data but not the screen.
    std::vector<Shown> Rows() const {
        std::vector<Shown> rows;
        for (const auto& item : page->Items()) rows.push_back({item->Number, item->Text2, item->Text3});
        return rows;
    }
    // The caption, start and stop texts that row `row` shows.
    std::vector<Text> RowTexts(int row) const {
        // Relies on the row's tree: child 0 is the caption label, child 1 a stack whose children 0
        // and 2 are start and stop; the child between them is skipped. A change to the row's
        // layout must be followed here and in the tests below that walk the same tree.
        const auto cell = std::dynamic_pointer_cast<tk::StackLayout>(list->RowView(row));
        const auto times = std::dynamic_pointer_cast<tk::StackLayout>(cell->ChildAt(1));
        const auto text = [](const std::shared_ptr<tk::View>& view) {
            return std::dynamic_pointer_cast<tk::Label>(view)->Text();
        };
        return {text(cell->ChildAt(0)), text(times->ChildAt(0)), text(times->ChildAt(2))};
    }

    mapping::DateTime now{2024, 2, 29, 7, 5, 9};
    std::shared_ptr<tk::ContentPage> root = std::make_shared<tk::ContentPage>();
    std::shared_ptr<tk::NavigationPage> nav = std::make_shared<tk::NavigationPage>(root);
    tk::Window window{nav};
    std::shared_ptr<RecordListPage> page;
    std::shared_ptr<tk::ListView> list;
};

// Each stop equals the start of the next entry. Rows 0, 1 and 2 hold numbers 2, 1 and 0, so entry
// 1 has a neighbour on both sides.
const std::vector<Shown> ThreeEntries = {
    {2, "08:00:00", "09:00:00"}, {1, "09:00:00", "10:00:00"}, {0, "10:00:00", "11:00:00"}};

TEST_F(RecordListPageTest, ListsTheItemsInTheOrderGivenOnceItAppears) {
    page = std::make_shared<RecordListPage>();
    page->Items() = ItemsOf({{2, "08:00:00", "09:00:00"}, {1, "09:00:00", NoTime}});
    list = page->FindByName<tk::ListView>(RecordListPage::ListName);
    EXPECT_EQ(list->RowCount(), 0);
    root->PushAsync(page);

    EXPECT_EQ(page->Title(), "Today's entries");
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->RowHeight(), 70);
    EXPECT_EQ(RowTexts(0), (std::vector<Text>{"Caption 2", "08:00:00", "09:00:00"}));
    EXPECT_EQ(RowTexts(1), (std::vector<Text>{"Caption 1", "09:00:00", NoTime}));
    EXPECT_EQ(list->ItemAt(0).As<BrowseItem>(), page->Items()[0].get()) << "rows share the page's items";
}

TEST_F(RecordListPageTest, ATapOpensTheRowInTheEditPage) {
    Open(ThreeEntries);
    list->TapItem(1);
    const auto editor = OpenEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(page->Editor(), editor);
    EXPECT_EQ(editor->Caption(), Text("Caption 1"));
    EXPECT_EQ(editor->FirstValue(), Text("09:00:00"));
    EXPECT_EQ(editor->SecondValue(), Text("10:00:00"));
    EXPECT_EQ(editor->ItemIndex(), 1);
}

TEST_F(RecordListPageTest, ATapOpensOnlyWithinTenSecondsOfThePreviousListEvent) {
    Open(ThreeEntries, 10000);
    RaiseTap(1);
    EXPECT_EQ(nav->CurrentPage(), page) << "10000 ms after the page was built";

    // The clock is now at 19999 ms since building, but only 9999 since the refused tap. Had that
    // tap left the mark alone, this one would be refused as well.
    Advance(9999);
    RaiseTap(1);
    EXPECT_TRUE(OpenEditor()) << "the refused tap renewed the mark";
}

TEST_F(RecordListPageTest, ATapWithoutItemOpensNothingButRenewsTheMark) {
    // At 9999 ms a tap on a row would open it, so here only the missing item prevents that. The
    // second tap comes 19998 ms after building and 9999 after the first.
    Open(ThreeEntries, 9999);
    list->ItemTapped.Raise(*list, tk::ItemEventArgs{});
    EXPECT_EQ(nav->CurrentPage(), page);

    Advance(9999);
    RaiseTap(0);
    EXPECT_TRUE(OpenEditor());
}

TEST_F(RecordListPageTest, ASelectionRenewsTheMark) {
    Open(ThreeEntries);
    Advance(9000);
    list->SelectItemAsUser(RowOf(0));
    // The tap comes 18000 ms after building, which is too late, yet 9000 after the selection,
    // which is within the limit.
    Advance(9000);
    RaiseTap(0);
    EXPECT_TRUE(OpenEditor());
}

struct LinkCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* Name;
    std::vector<Shown> Before;
    int Edited;
    // Typed into the edit page as is, so a short form such as 8:15:0 is allowed and comes back as
    // 08:15:00.
    const char* Start;
    const char* Stop;
    std::vector<Shown> After;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.Name; }

class RecordListPageLinkTest : public RecordListPageTest, public testing::WithParamInterface<LinkCase> {};

// After a confirmed edit the entry numbered one higher gets the new start as its stop, and the one
// numbered one lower gets the new stop as its start. In StartMovesEarlierStop, entry 1 now starts
// at 08:30:00, so entry 2 in row 0 stops at 08:30:00; entry 0 still starts at 10:00:00, as the
// stop did not change.
TEST_P(RecordListPageLinkTest, AConfirmedEditLinksTheNeighbours) {
    const LinkCase& c = GetParam();
    Open(c.Before);
    Edit(c.Edited, c.Start, c.Stop);
    EXPECT_EQ(Rows(), c.After);
    EXPECT_FALSE(page->Editor());
    for (int row = 0; row < list->RowCount(); ++row) {
        EXPECT_EQ(RowTexts(row)[1], c.After[static_cast<std::size_t>(row)].Start) << "row " << row << " shown";
        EXPECT_EQ(RowTexts(row)[2], c.After[static_cast<std::size_t>(row)].Stop) << "row " << row << " shown";
    }
}

// The cases pin down when an edit counts. A start before the earlier neighbour's start, a stop
// after the later one's stop or a start after its own stop drops the whole edit; one second is
// enough, as with 07:59:59 against 08:00:00. A neighbour is looked up by number, not by position:
// entry 6 links to entry 7 in a list of two rows, while entry 2 ignores entry 4. A neighbour's
// missing time sets no bound, though the shared time is still written.
INSTANTIATE_TEST_SUITE_P(
    Edits, RecordListPageLinkTest,
    testing::Values(
        LinkCase{"StartMovesEarlierStop", ThreeEntries, 1, "08:30:00", "10:00:00",
                 {{2, "08:00:00", "08:30:00"}, {1, "08:30:00", "10:00:00"}, {0, "10:00:00", "11:00:00"}}},
        LinkCase{"StopMovesLaterStart", ThreeEntries, 1, "09:00:00", "10:30:00",
                 {{2, "08:00:00", "09:00:00"}, {1, "09:00:00", "10:30:00"}, {0, "10:30:00", "11:00:00"}}},
        LinkCase{"BothMoveBothNeighbours", ThreeEntries, 1, "8:15:0", "10:45:00",
                 {{2, "08:00:00", "08:15:00"}, {1, "08:15:00", "10:45:00"}, {0, "10:45:00", "11:00:00"}}},
        LinkCase{"StartBeforeEarlierStartChangesNothing", ThreeEntries, 1, "07:59:59", "10:00:00", ThreeEntries},
        LinkCase{"StopAfterLaterStopChangesNothing", ThreeEntries, 1, "09:00:00", "11:00:01", ThreeEntries},
        LinkCase{"StartAfterStopChangesNothing", ThreeEntries, 1, "10:30:00", "10:00:00", ThreeEntries},
        LinkCase{"NewestHasNoLaterNeighbour", ThreeEntries, 0, "10:00:00", "23:00:00",
                 {{2, "08:00:00", "09:00:00"}, {1, "09:00:00", "10:00:00"}, {0, "10:00:00", "23:00:00"}}},
        LinkCase{"OldestHasNoEarlierNeighbour", ThreeEntries, 2, "00:00:00", "09:00:00",
                 {{2, "00:00:00", "09:00:00"}, {1, "09:00:00", "10:00:00"}, {0, "10:00:00", "11:00:00"}}},
        LinkCase{"UnchangedValuesLinkNothing", ThreeEntries, 1, "09:00:00", "10:00:00", ThreeEntries},
        // Positions 3 and 0 hold entries of other items: a neighbour that is not listed is absent.
        LinkCase{"MissingEarlierNeighbourIsNeitherTestedNorWritten",
                 {{4, "08:00:00", "09:00:00"}, {2, "09:30:00", "10:00:00"}, {1, "10:00:00", "11:00:00"}}, 2,
                 "07:00:00", "10:15:00",
                 {{4, "08:00:00", "09:00:00"}, {2, "07:00:00", "10:15:00"}, {1, "10:15:00", "11:00:00"}}},
        LinkCase{"MissingLaterNeighbourIsNeitherTestedNorWritten",
                 {{2, "08:00:00", "09:00:00"}, {1, "09:00:00", "10:00:00"}}, 1, "08:30:00", "23:00:00",
                 {{2, "08:00:00", "08:30:00"}, {1, "08:30:00", "23:00:00"}}},
        LinkCase{"ListedEarlierNeighbourBeyondTheListLengthIsLinked",
                 {{7, "08:00:00", "09:00:00"}, {6, "09:00:00", "10:00:00"}}, 6, "08:30:00", "10:00:00",
                 {{7, "08:00:00", "08:30:00"}, {6, "08:30:00", "10:00:00"}}},
        LinkCase{"LaterNeighbourWithoutStopSetsNoBound",
                 {{1, "09:00:00", "10:00:00"}, {0, "10:00:00", NoTime}}, 1, "09:00:00", "10:30:00",
                 {{1, "09:00:00", "10:30:00"}, {0, "10:30:00", NoTime}}},
        LinkCase{"EarlierNeighbourWithoutStartSetsNoBound",
                 {{2, NoTime, "09:00:00"}, {1, "09:00:00", "10:00:00"}}, 1, "07:00:00", "10:00:00",
                 {{2, NoTime, "07:00:00"}, {1, "07:00:00", "10:00:00"}}}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.Name); });

TEST_F(RecordListPageTest, TheBackButtonChangesNothingButRebuildsTheRows) {
    Open(ThreeEntries);
    // Holding the old row view keeps it alive, so a row built later cannot get the same address
    // and pass for it in the last check.
    const auto rowBefore = list->RowView(1);
    list->TapItem(1);
    const auto editor = OpenEditor();
    ASSERT_TRUE(editor);
    editor->FindByName<tk::Entry>(EntryEditPage::FirstEntryName)->SetTextAsUser("08:30:00");
    editor->FindByName<tk::Entry>(EntryEditPage::SecondEntryName)->SetTextAsUser("10:30:00");
    ASSERT_TRUE(nav->PressBackButton());

    EXPECT_EQ(nav->CurrentPage(), page);
    EXPECT_EQ(Rows(), ThreeEntries);
    EXPECT_FALSE(page->Editor());
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_NE(list->RowView(1), rowBefore) << "the item source is set again";
}

TEST_F(RecordListPageTest, LayoutDescriptionSuppliedAtRunTimeIsUsed) {
    const LayoutFixture layout("RecordListPage");
    Open(ThreeEntries);

    EXPECT_EQ(page->Title(), "Entries from a layout description");
    EXPECT_EQ(page->FindByName<tk::Label>(RecordListPage::HeaderName)->Text(), Text("Header from a layout description"));
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(RowTexts(0), (std::vector<Text>{"Caption 2", "08:00:00", "09:00:00"}));
    Edit(1, "08:30:00", "10:00:00");
    EXPECT_EQ(Rows()[0], (Shown{2, "08:00:00", "08:30:00"}));
}

// A caption of three answers in the large font is wider than the phone-sized window.
TEST_F(RecordListPageTest, ALongCaptionShowsOnOneLineInsideItsRowEndingInAnEllipsis) {
    const std::string longCaption = "Stainless steel drill, Wet cutting, Extra long run, ";
    Open(ThreeEntries);
    page->Items()[1]->Text1 = longCaption;
    page->Items()[2]->Text1 = "Short, ";
    list->ClearItemsSource();
    list->SetItemsSource(page->Items());
    tk::ProcessEvents();

    for (int row = 0; row < list->RowCount(); ++row) {
        SCOPED_TRACE(row);
        const auto cell = std::dynamic_pointer_cast<tk::StackLayout>(list->RowView(row));
        const auto caption = std::dynamic_pointer_cast<tk::Label>(cell->ChildAt(0));
        const QLabel& shown = *caption->Core().ControlAs<QLabel>();
        const QWidget& rowWidget = *cell->Core().Outer();
        const QRect inRow(shown.mapTo(&rowWidget, QPoint(0, 0)), shown.size());
        EXPECT_TRUE(rowWidget.rect().contains(inRow)) << "caption cut by its row";
        EXPECT_LT(shown.height(), 2 * shown.fontMetrics().lineSpacing()) << "more than one line";
        const std::string text = caption->ShownText();
        if (*caption->Text() == longCaption) {
            EXPECT_TRUE(text.ends_with("\u2026")) << text;
        } else {
            EXPECT_EQ(text, *caption->Text());
        }
    }
}

// What the page shows of the day, checked on its picture: every row in sight inside the list, its
// caption and both times inside the row, each text whole (the long caption cut at its end), the
// caption drawn in its colour on the row's background. The picture is kept beside the test binary.
TEST_F(RecordListPageTest, ScreenshotShowsEveryRowWhole) {
    // High enough for five rows of 70 pixels, 350 in all, with room left for the rest of the page.
    window.Resize(420, 520);
    page = std::make_shared<RecordListPage>();
    page->Items() = ItemsOf({{4, "07:58:12", "09:30:00"}, {3, "09:30:00", "09:41:27"}, {2, "09:41:27", "11:02:05"},
                             {1, "11:02:05", "12:00:00"}, {0, "12:00:00", NoTime}});
    const char* const captions[] = {"Drill, Steel, Dry, ", "Break", "Stainless steel drill, Wet cutting, Extra long run, ",
                                    "Phone call", "Polish, "};
    for (std::size_t i = 0; i < page->Items().size(); ++i) page->Items()[i]->Text1 = captions[i];
    root->PushAsync(page);
    list = page->FindByName<tk::ListView>(RecordListPage::ListName);
    ASSERT_TRUE(list);

    // On Linux this link names the running test binary, so the picture lands beside it whatever
    // the working directory is.
    const std::filesystem::path png =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "RecordListPage.png";
    ASSERT_TRUE(window.SaveScreenshot(png.string())) << png;
    const QImage shot(QString::fromStdString(png.string()));
    ASSERT_FALSE(shot.isNull());
    const QWidget& listWidget = *list->Core().Outer();
    // List, row and label areas are taken in window coordinates, which also serve as pixel
    // positions in the picture.
    const QRect listArea(listWidget.mapTo(listWidget.window(), QPoint(0, 0)), listWidget.size());
    ASSERT_EQ(list->RowCount(), 5);
    for (int row = 0; row < list->RowCount(); ++row) {
        SCOPED_TRACE(captions[row]);
        const auto cell = std::dynamic_pointer_cast<tk::StackLayout>(list->RowView(row));
        const auto times = std::dynamic_pointer_cast<tk::StackLayout>(cell->ChildAt(1));
        const QWidget& rowWidget = *cell->Core().Outer();
        const QRect rowArea(rowWidget.mapTo(rowWidget.window(), QPoint(0, 0)), rowWidget.size());
        EXPECT_TRUE(listArea.contains(rowArea)) << "row out of sight";
        for (const auto& view : {cell->ChildAt(0), times->ChildAt(0), times->ChildAt(2)}) {
            const auto label = std::dynamic_pointer_cast<tk::Label>(view);
            const QWidget& shown = *label->Core().Outer();
            EXPECT_TRUE(rowArea.contains(QRect(shown.mapTo(shown.window(), QPoint(0, 0)), shown.size())))
                << *label->Text() << " cut by its row";
            const std::string text = label->ShownText();
            // Only the 52-byte caption exceeds 40 bytes; the next longest has 19.
            if (label->Text()->size() > 40) {
                // The ellipsis takes three bytes in UTF-8, so cutting three off the shown text
                // leaves the part that must open the full caption. ends_with is tested first, so
                // the text has at least three bytes when it is cut.
                EXPECT_TRUE(text.ends_with("\u2026") && label->Text()->starts_with(text.substr(0, text.size() - 3)))
                    << text;
            } else {
                EXPECT_EQ(text, label->Text());
            }
        }
        // The row's own background at its right end; the caption's colour somewhere in its line.
        EXPECT_EQ(shot.pixelColor(rowArea.topRight() + QPoint(-2, 2)), QColor(238, 238, 238));
        const QWidget& caption = *cell->ChildAt(0)->Core().Outer();
        const QRect captionArea(caption.mapTo(caption.window(), QPoint(0, 0)), caption.size());
        bool captionInk = false;
        for (int x = captionArea.left(); x <= captionArea.right() && !captionInk; ++x) {
            for (int y = captionArea.top(); y <= captionArea.bottom() && !captionInk; ++y) {
                const QColor pixel = shot.pixelColor(x, y);
                // True for clearly blue pixels: the background gives 238 > 516 and black gives 0 >
                // 40, both false, so neither grey nor black text counts as the caption.
                captionInk = pixel.blue() > 2 * pixel.red() + 40 && pixel.blue() > 2 * pixel.green() + 40;
            }
        }
        EXPECT_TRUE(captionInk) << "no caption drawn";
    }
}

}  // namespace
}  // namespace quillmere::app
