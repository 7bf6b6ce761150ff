/*
 * Drives the toolkit's picker through its own interface and through the Qt combo box behind it:
 * filling, selecting, opening and closing the list, and where the list is drawn. The base fixture
 * owns the picker, two fruits and a log that a selection handler fills, so a test can read back
 * which changes raised the event and in what order. The derived fixture places that picker below a
 * button in a shown window. Tests that need settled geometry run the event loop first, and compare
 * the picker and its list in global coordinates, because the open list is a top-level widget of
 * its own.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "TestRecords.h"
#include "tests/support/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Grid.h"
#include "toolkit/Picker.h"
#include "toolkit/StackLayout.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
#include "toolkit/detail/PageCore.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

using testing::Fruit;

class PickerTest : public ::testing::Test {
protected:
    PickerTest() {
        picker_->SelectedIndexChanged.Connect([this](Picker& sender, const EventArgs&) {
            const Fruit* fruit = sender.SelectedItem().As<Fruit>();
            seen_.push_back(fruit && fruit->Name ? *fruit->Name : "<none>");
        });
    }
    std::shared_ptr<Picker> picker_ = std::make_shared<Picker>();
    // Plum has no colour, which gives the tests an empty optional at index 1 beside a filled one
    // at index 0.
    std::vector<Fruit> fruits_{{"Apple", "red", 150}, {"Plum", std::nullopt, 40}};
    std::vector<std::string> seen_;
};

// The binding is changed after the items are set, so the row texts must follow the new property
// without a refill.
TEST_F(PickerTest, ShowsTheBoundPropertyAndSelectsNothingWhenFilled) {
    picker_->SetItemsSource(fruits_);
    picker_->SetItemDisplayBinding("Colour");
    EXPECT_EQ(picker_->ItemText(0), "red");
    EXPECT_EQ(picker_->ItemText(1), "");  // no value shows as nothing
    // A number is shown as its decimal text, so the weight 150 reads "150".
    picker_->SetItemDisplayBinding("Weight");
    EXPECT_EQ(picker_->ItemText(0), "150");
    // A plain QComboBox makes the first item added to an empty box current; the picker must stay
    // at -1 and raise no event.
    EXPECT_EQ(picker_->SelectedIndex(), -1);
    EXPECT_FALSE(picker_->SelectedItem());
    EXPECT_TRUE(seen_.empty());
}

TEST_F(PickerTest, SelectionRaisesTheEventAndRefillingClearsIt) {
    picker_->SetItemsSource(fruits_);
    picker_->SelectIndexAsUser(1);
    picker_->SelectIndexAsUser(1);  // no change
    picker_->SetSelectedIndex(0);
    // Even the same fruits count as a refill, so index 0 is not carried over.
    picker_->SetItemsSource(fruits_);
    EXPECT_EQ(seen_, (std::vector<std::string>{"Plum", "Apple", "<none>"}));
    EXPECT_EQ(picker_->SelectedIndex(), -1);
    // With two items the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(picker_->SetSelectedIndex(2), std::out_of_range);
}

TEST_F(PickerTest, FocusOpensTheChoicesAndUnfocusClosesThem) {
    auto page = std::make_shared<ContentPage>();
    auto grid = std::make_shared<Grid>();
    page->SetContent(grid);
    Window window(page);
    window.Show();
    // The picker joins a window that is already shown and gets the focus without the event loop
    // running in between.
    grid->Add(picker_);
    picker_->SetItemsSource(fruits_);
    picker_->Focus();
    EXPECT_TRUE(picker_->IsOpen());
    picker_->Unfocus();
    EXPECT_FALSE(picker_->IsOpen());
    // Runs what opening and closing left queued while the window and its page still exist.
    ProcessEvents();
}

TEST_F(PickerTest, HandlerMayRemoveItsOwnPickerFromTheGrid) {
    // The question picker of the data-entry page removes itself when an answer is picked.
    auto grid = std::make_shared<Grid>();
    // A first child that stays, so the picker sits at index 1 and one child is left after the
    // removal.
    grid->Add(std::make_shared<Grid>());
    grid->Add(picker_);
    picker_->SetItemsSource(fruits_);
    picker_->SelectedIndexChanged.Connect([&grid](Picker& sender, const EventArgs&) {
        sender.SetIsVisible(false);
        sender.Unfocus();
        // This drops the last owning reference while the picker is still raising its event, so the
        // handler must not touch sender afterwards. The picker has to keep itself usable until the
        // event has returned.
        grid->RemoveAt(grid->ChildCount() - 1);
    });
    std::weak_ptr<Picker> watched = picker_;
    // Taken before the reset below, to make the one call that destroys the picker. The pointer
    // dangles once that call returns; only the weak pointer may be asked after it.
    Picker* const picker = picker_.get();
    picker_.reset();  // the grid holds the only reference
    picker->SelectIndexAsUser(0);
    EXPECT_EQ(grid->ChildCount(), 1);
    EXPECT_TRUE(watched.expired());
    ProcessEvents();
}

// A button in the first row of a grid and the picker in the row below it, in a shown window.
class OpenPickerTest : public PickerTest {
protected:
    // The items are set only after the window is shown, and the event loop then runs so that each
    // test starts from a finished layout.
    OpenPickerTest() {
        grid_->SetRowHeights({GridLength::Auto(), GridLength::Auto()});
        grid_->Add(above_, {.Row = 0, .Column = 0});
        grid_->Add(picker_, {.Row = 1, .Column = 0});
        page_->SetContent(grid_);
        window_.Show();
        picker_->SetItemsSource(fruits_);
        picker_->SetItemDisplayBinding("Name");
        ProcessEvents();
    }
    // Runs before the members are destroyed, so queued events still find the window, the grid and
    // the picker alive.
    ~OpenPickerTest() override { ProcessEvents(); }

    QComboBox* Combo() const { return picker_->Core().ControlAs<QComboBox>(); }
    // The view sits inside a popup container; its window is that container, so the measured
    // rectangle includes the frame around the rows.
    QWidget* List() const { return Combo()->view()->window(); }
    static QRect GlobalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

    std::shared_ptr<Button> above_ = std::make_shared<Button>();
    std::shared_ptr<Grid> grid_ = std::make_shared<Grid>();
    std::shared_ptr<ContentPage> page_ = std::make_shared<ContentPage>();
    // Declared after page_, which it is built from, and therefore destroyed before it.
    Window window_{page_};
};

TEST_F(OpenPickerTest, IsOneLineAndOpensItsListBelowItselfLeavingTheViewsAboveFree) {
    const QRect control = GlobalRect(Combo());
    // A control less than two text lines high can hold only one line.
    EXPECT_LT(control.height(), 2 * Combo()->fontMetrics().height());
    picker_->Focus();
    ASSERT_TRUE(picker_->IsOpen());
    const QRect list = GlobalRect(List());
    EXPECT_GE(list.top(), control.bottom());
    EXPECT_FALSE(list.intersects(GlobalRect(above_->Core().Outer())));

    // The picture of the window shows the open list.
    const quillmere::testing::TempFolder folder;
    const auto file = folder.Path() / "open-picker.png";
    ASSERT_TRUE(window_.SaveScreenshot(file.string()));
    const QImage shot(QString::fromStdString(file.string()));
    // A point in the middle of the list, two pixels above its lower edge, turned from global into
    // window coordinates by subtracting the window's origin. For a list 200 by 60 the starting
    // point is (100, 58).
    const QPoint inList = List()->mapToGlobal(QPoint(List()->width() / 2, List()->height() - 2)) -
                          window_.Content()->Core().Widget->window()->mapToGlobal(QPoint(0, 0));
    // A list reaching out of the window would put the point outside the picture, where there is no
    // pixel to compare.
    ASSERT_TRUE(shot.rect().contains(inList));
    // The same spot is taken from the list's own picture. Grabbing the window's widgets alone
    // would leave out a separate popup, so equal colours show that the screenshot includes it.
    EXPECT_EQ(shot.pixelColor(inList), List()->grab().toImage().pixelColor(List()->width() / 2, List()->height() - 2));
}

TEST_F(OpenPickerTest, APickerOpenedAsSoonAsItIsPlacedDropsItsListFromWhereItStands) {
    auto late = std::make_shared<Picker>();
    late->SetItemsSource(fruits_);
    // Row 2 lies past the two row heights the fixture sets, so the grid has to make room for a
    // further row.
    grid_->Add(late, {.Row = 2, .Column = 0});
    late->Focus();  // before the event loop has laid the grid out again
    ProcessEvents();
    ASSERT_TRUE(late->IsOpen());
    auto* const combo = late->Core().ControlAs<QComboBox>();
    const QRect control = GlobalRect(combo);
    const QRect list = GlobalRect(combo->view()->window());
    EXPECT_GE(list.top(), control.bottom());
    // QRect::bottom() is top plus height minus one. For a control at 100 with height 30 it is 129,
    // so the list may start at 129, 130 or 131; a list placed from the picker's position before
    // layout would miss that range.
    EXPECT_LE(list.top(), control.bottom() + 2);
    late->Unfocus();
}

TEST_F(OpenPickerTest, ALongChoiceIsShownCutAndTheWindowKeepsItsWidth) {
    QWidget* const top = Combo()->window();
    top->resize(390, 300);
    ProcessEvents();
    const std::string longName =
        "A fruit whose name goes on and on, far past the width of any window it is shown in";
    picker_->SetItemsSource(std::vector<Fruit>{{"Fig", "green", 50}, {longName, "red", 90}});
    picker_->SetSelectedIndex(1);
    ProcessEvents();
    // The long text must not become the control's minimum width, which would push the window wider
    // than 390.
    EXPECT_EQ(top->width(), 390);

    const std::string shown = picker_->ShownText();
    EXPECT_LT(shown.size(), longName.size());
    // The first twelve characters, "A fruit whos", survive, so the text is cut behind its
    // beginning.
    EXPECT_EQ(shown.substr(0, 12), longName.substr(0, 12));
    // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes of the
    // string.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
    picker_->SetSelectedIndex(0);
    EXPECT_EQ(picker_->ShownText(), "Fig");
    picker_->SetSelectedIndex(-1);
    EXPECT_EQ(picker_->ShownText(), "");

    // The open list stays within the window too.
    picker_->Focus();
    ASSERT_TRUE(picker_->IsOpen());
    const QRect list = GlobalRect(List());
    const QRect window = GlobalRect(top);
    EXPECT_GE(list.left(), window.left());
    EXPECT_LE(list.right(), window.right());
    EXPECT_EQ(top->width(), 390);
}

// In the open list every choice reads whole, over as many lines as it takes within the list's width:
// a sentence, and a word longer than the window. Choices that differ only in their middle or at
// their end could not be told apart if they were cut.
TEST_F(OpenPickerTest, TheOpenListShowsEveryChoiceWhole) {
    QWidget* const top = Combo()->window();
    top->resize(390, 600);
    ProcessEvents();
    // Covers a short name, a sentence that breaks between words, a word with no place to break, a
    // short name after the tall rows, and a sentence needing three lines or more.
    const std::vector<std::string> names = {
        "Fig",
        "A fruit whose name goes on and on, far past the width of any window it is shown in",
        "AFruitWhoseNameIsOneWordWithoutAnySpaceThatIsMuchWiderThanTheWindowItIsShownIn",
        "A choice of one line",
        "Another fruit whose name is a whole sentence that goes on for quite a while, longer than two lines "
        "of the list, so that it must wrap onto a third line at least",
    };
    std::vector<Fruit> fruits;
    for (const std::string& name : names) fruits.push_back({name, "red", 1});
    picker_->SetItemsSource(fruits);
    picker_->Focus();
    ASSERT_TRUE(picker_->IsOpen());
    ProcessEvents();
    QAbstractItemView* const view = Combo()->view();
    const QRect viewport = view->viewport()->rect();
    // The text's room: the list's width, less a scroll bar that may come, and a margin either side.
    const int textWidth = viewport.width() - view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) -
                          2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
        SCOPED_TRACE(names[static_cast<std::size_t>(row)]);
        // The cell is in viewport coordinates, so a row that could only be reached by scrolling
        // fails the containment check below.
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        EXPECT_TRUE(viewport.contains(cell)) << "the row reaches out of the list: " << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height() << " in " << viewport.width() << "x" << viewport.height();
        // The room the whole text needs at the row's width, broken between words, or anywhere in a
        // word longer than a line.
        QTextLayout layout(QString::fromStdString(names[static_cast<std::size_t>(row)]), view->font());
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how many characters the line takes, so it must be set before the
            // height is read and before the next line is created. Once the text is used up,
            // createLine returns an invalid line and the loop ends.
            line.setLineWidth(textWidth);
            height += line.height();
        }
        layout.endLayout();
        const QSize needed(cell.width(), static_cast<int>(height));
        EXPECT_GE(cell.height(), needed.height());
        // No line more than the text takes.
        EXPECT_LT(cell.height(), needed.height() + view->fontMetrics().lineSpacing());
    }
    EXPECT_EQ(top->width(), 390);
    picker_->Unfocus();
}

// A picker given the focus below what the window shows of a page that scrolls is brought into sight
// before its list opens, so that the list drops from the picker the user sees.
TEST_F(PickerTest, APickerFocusedOutOfSightIsScrolledIntoViewBeforeItsListOpens) {
    auto stack = std::make_shared<StackLayout>();
    std::vector<std::shared_ptr<Button>> above;
    // Thirty buttons are meant to be taller than the 400 pixel window, which pushes the picker
    // below its lower edge.
    for (int i = 0; i < 30; ++i) {
        above.push_back(std::make_shared<Button>());
        above.back()->SetText("Button " + std::to_string(i));
        stack->Add(above.back());
    }
    stack->Add(picker_);
    auto page = std::make_shared<ContentPage>();
    page->SetContent(stack);
    Window window(page);
    window.Resize(390, 400);
    window.Show();
    ProcessEvents();
    picker_->SetItemsSource(fruits_);
    picker_->SetItemDisplayBinding("Name");
    auto* const combo = picker_->Core().ControlAs<QComboBox>();
    QWidget* const top = combo->window();
    const auto inTop = [top](const QWidget* widget) {
        return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
    };
    // Guards the premise: with the picker wholly in sight from the start, the test would prove
    // nothing about scrolling.
    ASSERT_FALSE(top->rect().contains(inTop(combo))) << "the picker is in sight already";

    picker_->Focus();
    // No events are processed after Focus(), so both the scrolling and the opening must be done by
    // the time it returns.
    ASSERT_TRUE(picker_->IsOpen());
    // The visible region leaves out what parent widgets clip, so it equals the full rectangle only
    // when no edge of the picker is cut off.
    EXPECT_TRUE(combo->visibleRegion() == QRegion(combo->rect())) << "the picker is not wholly in sight";
    const QRect list(combo->view()->window()->mapToGlobal(QPoint(0, 0)), combo->view()->window()->size());
    const QRect control(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    EXPECT_GE(list.top(), control.bottom());
    EXPECT_LE(list.top(), control.bottom() + 2);
    EXPECT_TRUE(QRect(top->mapToGlobal(QPoint(0, 0)), top->size()).contains(control));
    picker_->Unfocus();
}

TEST_F(OpenPickerTest, EscapeOrAClickElsewhereClosesTheListWithoutAChoice) {
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> closers = {
        {"Escape",
         [](QWidget* list) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             // sendEvent delivers at once and does not take ownership, so an event on the stack is
             // enough and the list can be checked straight afterwards.
             QApplication::sendEvent(list, &escape);
         }},
        {"a click elsewhere",
         [this](QWidget* list) {
             const QPoint elsewhere = above_->Core().Outer()->mapToGlobal(QPoint(5, 5));
             // An open popup receives mouse presses made outside it. The press therefore goes to
             // the list, with a local position that lies over the button and outside the list.
             QMouseEvent press(QEvent::MouseButtonPress, list->mapFromGlobal(elsewhere), elsewhere, Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(list, &press);
         }},
    };
    // The second round also shows that a list closed by Escape can be opened again.
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        picker_->Focus();
        ASSERT_TRUE(picker_->IsOpen());
        close(List());
        EXPECT_FALSE(picker_->IsOpen());
    }
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(picker_->SelectedIndex(), -1);
}

TEST_F(OpenPickerTest, AHiddenPickerClosesAndTakesNoChoice) {
    picker_->Focus();
    ASSERT_TRUE(picker_->IsOpen());
    picker_->SetIsVisible(false);
    EXPECT_FALSE(picker_->IsOpen());

    picker_->Focus();
    EXPECT_FALSE(picker_->IsOpen());
    picker_->SelectIndexAsUser(0);
    // This goes past the picker's own interface, so the picker has to notice the change and put
    // the control back to -1, as checked below.
    Combo()->setCurrentIndex(1);  // a choice reaching the control anyway (a key press, a late click)
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(picker_->SelectedIndex(), -1);
    EXPECT_EQ(Combo()->currentIndex(), -1);

    picker_->SetIsVisible(true);
    picker_->SelectIndexAsUser(1);
    // Only the choice made while visible is logged; those made while hidden are dropped, not
    // replayed.
    EXPECT_EQ(seen_, std::vector<std::string>{"Plum"});
}

}  // namespace
}  // namespace quillmere::toolkit
