#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/toolkit/TestRecords.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Grid.h"
#include "toolkit/Label.h"
#include "toolkit/ListView.h"
#include "toolkit/StackLayout.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
#include "toolkit/detail/PageCore.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

constexpr std::string_view Ellipsis = "\u2026";

// A label of the large font alone in a page of a narrow window.
class LabelInAWindowTest : public ::testing::Test {
  protected:
    LabelInAWindowTest() {
        label_->SetFontSize(NamedSize::Large);
        label_->SetVerticalOptions(LayoutOptions::Start);  // as high as its text asks, no more
        auto stack = std::make_shared<StackLayout>();
        stack->Add(label_);
        page_->SetContent(stack);
        window_.Resize(240, 300);
        window_.Show();
    }
    ~LabelInAWindowTest() override { ProcessEvents(); }

    const QLabel& Widget() const { return *label_->Core().ControlAs<QLabel>(); }
    int LineHeight() const { return Widget().fontMetrics().lineSpacing(); }

    std::shared_ptr<Label> label_ = std::make_shared<Label>();
    std::shared_ptr<ContentPage> page_ = std::make_shared<ContentPage>();
    Window window_{page_};
};

TEST_F(LabelInAWindowTest, TailTruncationKeepsALongTextOnOneLineEndingInAnEllipsis) {
    const std::string longText = "Drill, Steel, Wet, Long run, Polish, ";
    label_->SetLineBreakMode(LineBreakMode::TailTruncation);
    label_->SetText(longText);
    ProcessEvents();

    EXPECT_EQ(label_->Text(), longText);  // the text itself is kept whole
    const std::string shown = label_->ShownText();
    ASSERT_TRUE(shown.ends_with(Ellipsis)) << shown;
    EXPECT_TRUE(longText.starts_with(shown.substr(0, shown.size() - Ellipsis.size()))) << shown;
    EXPECT_LE(Widget().width(), Widget().window()->width());
    EXPECT_LT(Widget().height(), 2 * LineHeight());
    // What is drawn is the cut text, not the label's own first characters clipped at its edge: the
    // last pixels of the label hold the ellipsis, so something is drawn right up to the end.
    const quillmere::testing::TempFolder folder;
    const auto file = folder.Path() / "label.png";
    ASSERT_TRUE(window_.SaveScreenshot(file.string()));
    const QImage drawn = QImage(QString::fromStdString(file.string()));
    const QPoint origin = Widget().mapTo(Widget().window(), QPoint(0, 0));
    const int ellipsisWidth = Widget().fontMetrics().horizontalAdvance(QString::fromUtf8(Ellipsis.data()));
    const QColor background = drawn.pixelColor(origin + QPoint(Widget().width() - 1, 0));
    bool inkNearTheEnd = false;
    for (int x = Widget().width() - 2 * ellipsisWidth; x < Widget().width(); ++x) {
        for (int y = 0; y < Widget().height(); ++y)
            inkNearTheEnd |= drawn.pixelColor(origin + QPoint(x, y)) != background;
    }
    EXPECT_TRUE(inkNearTheEnd);

    // A text that fits is shown whole; word wrap shows the long text on several lines again.
    label_->SetText("Short");
    EXPECT_EQ(label_->ShownText(), "Short");
    label_->SetText(longText);
    label_->SetLineBreakMode(LineBreakMode::WordWrap);
    ProcessEvents();
    EXPECT_EQ(label_->ShownText(), longText);
    EXPECT_GE(Widget().height(), 2 * LineHeight());
}

TEST_F(LabelInAWindowTest, AWordWiderThanTheWindowIsBrokenAndTheWindowKeepsItsWidth) {
    const int windowWidth = Widget().window()->width();
    const std::string word(66, 'W');
    const struct {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"one word", word},
        {"between short words", "Pump " + word + " station"},
        {"letters beyond ASCII", "\u00c4\u00d6\u00dc\u0416\u0429\u042e" + word + "\u00e9\u00df"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        label_->SetText(text);
        ProcessEvents();
        EXPECT_EQ(Widget().window()->width(), windowWidth);
        EXPECT_LE(Widget().width(), windowWidth);
        EXPECT_GE(Widget().height(), 3 * LineHeight());  // nothing is cut: the word goes on below
        EXPECT_EQ(label_->ShownText(), text);
    }
    // Words that fit are broken between words, as before: as high as Qt's own label makes them.
    const std::string words = "Drill, Steel, Wet, Long run, Polish, Drill, Steel, Wet, Long run, Polish";
    label_->SetText(words);
    ProcessEvents();
    QLabel plain(QString::fromStdString(words));
    plain.setFont(Widget().font());
    plain.setWordWrap(true);
    EXPECT_EQ(Widget().heightForWidth(Widget().width()), plain.heightForWidth(Widget().width()));
    EXPECT_EQ(Widget().height(), plain.heightForWidth(Widget().width()));
}

// Words enough for several lines at a phone's width, in the large font.
std::string Paragraph(int number) {
    return "Answer " + std::to_string(number) +
           ": stainless steel drill, wet cutting, extra long run, polished afterwards, checked twice, "
           "packed in the blue crate by the door";
}

// A page whose texts together are far taller than the window: every row takes the height its text
// needs at the window's width, and the page scrolls to show them all; nothing is squeezed.
TEST(LabelInATallPageTest, EachTextGetsItsLinesAndThePageScrolls) {
    auto grid = std::make_shared<Grid>();
    grid->SetColumnWidths({GridLength::Star()});
    std::vector<std::shared_ptr<Label>> labels;
    for (int row = 0; row < 8; ++row) {
        auto label = std::make_shared<Label>();
        label->SetText(Paragraph(row));
        label->SetFontSize(NamedSize::Large);
        label->SetBackgroundColor(Colors::Navy);
        label->SetTextColor(Colors::White);
        grid->Add(label, {.Row = row});
        labels.push_back(label);
    }
    grid->SetRowHeights(std::vector<GridLength>(labels.size(), GridLength::Auto()));
    auto page = std::make_shared<ContentPage>();
    page->SetContent(grid);
    Window window(page);
    window.Resize(390, 700);
    window.Show();
    ProcessEvents();

    const QScrollArea& scroller = *page->Core().Scroller;
    const QWidget& viewport = *scroller.viewport();
    EXPECT_EQ(viewport.window()->size(), QSize(390, 700));  // the window did not grow
    EXPECT_GT(scroller.verticalScrollBar()->maximum(), 0);
    const auto top = [&](const Label& label) { return label.Core().Outer()->mapTo(&viewport, QPoint(0, 0)).y(); };
    for (const auto& label : labels) {
        SCOPED_TRACE(*label->Text());
        const QLabel& shown = *label->Core().ControlAs<QLabel>();
        EXPECT_GE(shown.height(), shown.heightForWidth(shown.width()));
        EXPECT_GE(shown.height(), 3 * shown.fontMetrics().lineSpacing());
        EXPECT_LE(shown.width(), viewport.width());
        EXPECT_EQ(label->ShownText(), label->Text());
    }
    // The first text starts in sight; scrolled to the end, the last one ends in sight.
    EXPECT_GE(top(*labels.front()), 0);
    const_cast<QScrollBar*>(scroller.verticalScrollBar())->setValue(scroller.verticalScrollBar()->maximum());
    ProcessEvents();
    EXPECT_GE(top(*labels.back()), 0);
    EXPECT_LE(top(*labels.back()) + labels.back()->Core().Outer()->height(), viewport.height());
}

// A text in a row of fixed height (a list's row) that has room for fewer lines than it needs shows
// the lines that fit from its start, the last of them ending with an ellipsis: the start of the
// text is never out of sight, nor a line cut in half.
TEST(LabelInAFixedRowTest, ATextWithTooLittleRoomShowsItsFirstLinesAndAnEllipsis) {
    auto list = std::make_shared<ListView>();
    list->SetRowHeight(60);
    list->SetItemTemplate([] {
        auto row = std::make_shared<StackLayout>();
        auto name = std::make_shared<Label>();
        name->SetTextBinding("Name");
        name->SetFontSize(NamedSize::Large);
        row->Add(name);
        return ViewCell{row};
    });
    const std::string text = Paragraph(1);
    list->SetItemsSource(std::vector<testing::Fruit>{{text, "red", 1}, {"Plum", "blue", 2}});
    auto page = std::make_shared<ContentPage>();
    page->SetContent(list);
    Window window(page);
    window.Resize(390, 700);
    window.Show();
    ProcessEvents();

    const auto labelOf = [&](int row) {
        return std::dynamic_pointer_cast<Label>(std::dynamic_pointer_cast<StackLayout>(list->RowView(row))->ChildAt(0));
    };
    const QLabel& shown = *labelOf(0)->Core().ControlAs<QLabel>();
    ASSERT_LT(shown.height(), shown.heightForWidth(shown.width()));  // too little room indeed
    const std::string cut = labelOf(0)->ShownText();
    ASSERT_TRUE(cut.ends_with(Ellipsis)) << cut;
    EXPECT_TRUE(cut.starts_with("Answer 1: stainless")) << cut;
    const auto lines = std::count(cut.begin(), cut.end(), '\n') + 1;
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines * shown.fontMetrics().lineSpacing(), shown.height());
    // Every word shown is the text's, in its order, up to the cut.
    std::string joined = cut.substr(0, cut.size() - Ellipsis.size());
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_TRUE(text.starts_with(joined.substr(0, joined.find_last_of(' ')))) << joined;
    EXPECT_EQ(labelOf(1)->ShownText(), "Plum");  // a text that fits is shown whole
    ProcessEvents();
}

}  // namespace
}  // namespace quillmere::toolkit
