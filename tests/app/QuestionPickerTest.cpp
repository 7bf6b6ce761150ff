// The question picker on the data-entry page: where it stands and what it leaves free.

#include <QAbstractItemView>
#include <QComboBox>
#include <QWidget>
#include <filesystem>

#include "tests/app/DataEntryPageTest.h"
#include "toolkit/Testing.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::app::dataentry {
namespace {

QRect GlobalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

class QuestionPickerTest : public DataEntryPageTest {
  protected:
    QRect RectOf(std::string_view name) const {
        return GlobalRect(page->FindByName<tk::View>(name)->Core().Outer());
    }
    static QComboBox* ControlOf(const tk::Picker& picker) { return picker.Core().ControlAs<QComboBox>(); }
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
    const QWidget* const hit = top->childAt(top->mapFromGlobal(button->mapToGlobal(button->rect().center())));
    EXPECT_TRUE(hit == button || button->isAncestorOf(hit));

    const auto path = std::filesystem::current_path() / "DataEntryPage-open-question.png";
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

    Answer("Blue");
    Answer("Large");
    Answer("Round");
    EXPECT_EQ(LabelText(DataEntryPage::PickedLabelName), "Blue, Large, Round");
    EXPECT_EQ(GridChildCount(), 6);  // the earlier picker stays in the grid
    EXPECT_FALSE(earlier->IsVisible());
}

}  // namespace
}  // namespace quillmere::app::dataentry
