#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <string>

#include "tests/support/TempFolder.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Label.h"
#include "toolkit/StackLayout.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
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

}  // namespace
}  // namespace quillmere::toolkit
