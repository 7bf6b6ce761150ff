// The question picker on the data-entry page: where it stands and what it leaves free.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>

#include "tests/app/DataEntryPageTest.h"
#include "toolkit/Testing.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::app::dataentry {
namespace {

// Screen coordinates give rectangles from different windows one common origin: a combo box's list
// opens in a window of its own, so positions relative to a parent could not be compared.
QRect GlobalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

class QuestionPickerTest : public DataEntryPageTest {
  protected:
    QRect RectOf(std::string_view name) const {
        return GlobalRect(page->FindByName<tk::View>(name)->Core().Outer());
    }
    static QComboBox* ControlOf(const tk::Picker& picker) { return picker.Core().ControlAs<QComboBox>(); }
    // Takes the window around the list view, not the view itself, so that the popup's frame counts
    // as covered area too.
    static QRect ListOf(const tk::Picker& picker) { return GlobalRect(ControlOf(picker)->view()->window()); }
};

TEST_F(QuestionPickerTest, TheOpenQuestionLeavesTheCodeRowAndTheItemRowFreeAndInReach) {
    OpenPage();
    LookUp("12");
    tk::ProcessEvents();
    const auto picker = OpenPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->IsOpen());

    const QRect codeRow = RectOf(DataEntryPage::CodeRowName);
    const QRect itemRow = RectOf(DataEntryPage::ItemRowName);
    const QRect control = GlobalRect(picker->Core().Outer());
    const QRect list = ListOf(*picker);
    for (const auto& [name, covering] : {std::pair{"the picker", control}, std::pair{"its list", list}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(covering.intersects(codeRow));
        EXPECT_FALSE(covering.intersects(itemRow));
    }
    EXPECT_LT(control.height(), 2 * ControlOf(*picker)->fontMetrics().height());  // one line

    // Where the look-up button shows, a click reaches the look-up button.
    const QWidget* const button =
        page->FindByName<tk::Button>(DataEntryPage::LookUpButtonName)->Core().Control();
    QWidget* const top = button->window();
    // childAt expects coordinates of the top window, hence the way through global ones. It returns
    // the innermost visible child at that point, which may be a part inside the button; a picker
    // of the same window lying over the button would be returned instead.
    const QWidget* const hit = top->childAt(top->mapFromGlobal(button->mapToGlobal(button->rect().center())));
    EXPECT_TRUE(hit == button || button->isAncestorOf(hit));

    const auto path = std::filesystem::current_path() / "DataEntryPage-open-question.png";
    EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
}

TEST_F(QuestionPickerTest, TheListOpensAttachedToItsPickerAndLongChoicesKeepTheWindowsWidth) {
    const std::string longBlue = "Deep ultramarine blue with a touch of green and a little grey in it";
    const std::string longShape = "Roundish-squarish-triangularish-hexagonalish-octagonalish-and-some-more";
    StoreCatalog({
        MakeItem(std::string(PumpCode), "Pump", "Pump station", "ITEM"),
        MakeItem(std::string(RedCode), "Colour?", "Red", "ANSWER", "ACTIVE"),
        MakeItem(std::string(BlueCode), "Colour?", longBlue, "ANSWER", "ACTIVE"),
        MakeItem(std::string(LargeCode), "Size?", "Large", "ANSWER", "ACTIVE"),
        MakeItem(std::string(RoundCode), "Shape?", longShape, "ANSWER", "ACTIVE"),
    });
    window->Resize(390, 700);
    OpenPage();
    const QWidget* const top =
        page->FindByName<tk::View>(DataEntryPage::MainGridName)->Core().Outer()->window();
    // Run after each change of the page. Events are processed first so that positions are read
    // after pending layout work; a failed ASSERT leaves just this lambda, and the test goes on
    // with its next step.
    const auto expectListAttached = [&] {
        tk::ProcessEvents();
        const auto picker = OpenPicker();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->IsOpen());
        const QRect control = GlobalRect(picker->Core().Outer());
        const QRect list = ListOf(*picker);
        // QRect::bottom() is top + height - 1, so a list flush with its control starts one pixel
        // below it. For a control at top 100 with height 30, bottom is 129, flush is 130, and the
        // two checks admit 129 to 131.
        EXPECT_GE(list.top(), control.bottom());
        EXPECT_LE(list.top(), control.bottom() + 2);
        EXPECT_LE(list.right(), GlobalRect(top).right());
        EXPECT_EQ(top->width(), 390);
    };

    LookUp("12");
    {
        SCOPED_TRACE("the first question");
        expectListAttached();
    }
    Answer(longBlue);  // the answers line takes three lines, the picker moves down
    {
        SCOPED_TRACE("after a long answer");
        expectListAttached();
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the list's view, since the open popup handles Escape. OpenPicker still finds
    // the picker afterwards, with its list closed, until Restart asks the first question anew.
    QApplication::sendEvent(ControlOf(*OpenPicker())->view(), &escape);
    ASSERT_FALSE(OpenPicker()->IsOpen());
    Press(DataEntryPage::RestartButtonName);
    {
        SCOPED_TRACE("asked again after Escape");
        expectListAttached();
    }
    Answer("Red");  // a line again: the picker moves up before its list opens
    {
        SCOPED_TRACE("after a shorter answer");
        expectListAttached();
    }
    // The only answer stored for the question that follows is longShape, which has no spaces to
    // wrap at.
    Answer("Large");
    {
        SCOPED_TRACE("a choice longer than the window");
        expectListAttached();
    }
    const auto path = std::filesystem::current_path() / "DataEntryPage-long-choice.png";
    EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
}

TEST_F(QuestionPickerTest, APickerOfAnEarlierRunStaysHiddenAndCannotAnswer) {
    OpenPage();
    LookUp("12");
    const auto earlier = OpenPicker();
    ASSERT_TRUE(earlier);
    Press(DataEntryPage::RestartButtonName);  // a new run while step 1 is unanswered
    ASSERT_EQ(GridChildCount(), 7);
    const auto current = OpenPicker();
    // Restart makes a new picker rather than reopening the old one, so a held pointer may refer to
    // a picker of an abandoned run.
    ASSERT_NE(current, earlier);
    EXPECT_FALSE(earlier->IsVisible());
    EXPECT_FALSE(earlier->IsOpen());
    EXPECT_TRUE(current->IsVisible());
    EXPECT_TRUE(current->IsOpen());

    // Answered late, the earlier picker neither stores an answer nor ends the current question.
    earlier->SelectIndexAsUser(1);
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "-");
    EXPECT_EQ(GridChildCount(), 7);
    EXPECT_EQ(OpenPicker(), current);

    // Three answers, one per question, end the run: the count drops from 7 to 6 because no picker
    // follows the last one, and the late choice leaves no trace in the label.
    Answer("Blue");
    Answer("Large");
    Answer("Round");
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue, Large, Round");
    EXPECT_EQ(GridChildCount(), 6);  // the earlier picker stays in the grid
    EXPECT_FALSE(earlier->IsVisible());
}

}  // namespace
}  // namespace quillmere::app::dataentry
