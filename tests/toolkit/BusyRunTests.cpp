#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <string>

#include "toolkit/BusyRun.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Label.h"
#include "toolkit/Notices.h"
#include "toolkit/StackLayout.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

// Counts the paints of one widget.
class PaintCounter : public QObject {
  public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// A window with a button that counts its clicks, an entry and a label.
class BusyRunTest : public ::testing::Test {
  protected:
    BusyRunTest() {
        Notices::Clear();
        button_->SetText("Count");
        button_->Clicked.Connect([this](Button&, const EventArgs&) { ++clicks_; });
        auto stack = std::make_shared<StackLayout>();
        stack->Add(label_);
        stack->Add(entry_);
        stack->Add(button_);
        page_->SetContent(stack);
        window_.Show();
        ProcessEvents();
    }
    ~BusyRunTest() override {
        Notices::Clear();
        ProcessEvents();
    }

    void QueueTyping() const {
        QWidget* const control = entry_->Core().Control();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QCoreApplication::postEvent(control, new QKeyEvent(type, Qt::Key_A, Qt::NoModifier, "a"));
        }
    }

    int clicks_ = 0;
    std::shared_ptr<Label> label_ = std::make_shared<Label>();
    std::shared_ptr<Entry> entry_ = std::make_shared<Entry>();
    std::shared_ptr<Button> button_ = std::make_shared<Button>();
    std::shared_ptr<ContentPage> page_ = std::make_shared<ContentPage>();
    Window window_{page_};
};

TEST_F(BusyRunTest, ShowsItsStepsWhileItLastsAndNestedRunsEndWithTheOutermost) {
    EXPECT_FALSE(BusyRun::IsBusy());
    {
        BusyRun outer("Working: first step\u2026");
        EXPECT_TRUE(BusyRun::IsBusy());
        EXPECT_EQ(window_.ShownNotices(), std::vector<std::string>{"Working: first step\u2026"});
        outer.Step("Working: second step\u2026");
        EXPECT_EQ(BusyRun::ShownStep(), "Working: second step\u2026");
        EXPECT_EQ(window_.ShownNotices(), std::vector<std::string>{"Working: second step\u2026"});
        { const BusyRun inner("Inner"); }
        EXPECT_TRUE(BusyRun::IsBusy());
        QueueClickAsUser(*button_);
    }
    EXPECT_FALSE(BusyRun::IsBusy());
    EXPECT_EQ(BusyRun::ShownStep(), "");
    EXPECT_TRUE(window_.ShownNotices().empty());  // the step is over
    ProcessEvents();
    EXPECT_EQ(clicks_, 0);

    // A result shown before the run ends stays.
    {
        const BusyRun run("Working\u2026");
        Notices::Show("Done.");
    }
    EXPECT_EQ(window_.ShownNotices(), std::vector<std::string>{"Done."});
}

// Clicks and keys made while the run waits, before or after it last painted, are dropped, not
// delivered once it is over; input after the run acts again.
TEST_F(BusyRunTest, InputMadeDuringTheRunIsDroppedNeverReplayed) {
    {
        const BusyRun run("Working\u2026");
        QueueClickAsUser(*button_);
        QueueTyping();
        BusyRun::KeepPainted();
        EXPECT_EQ(clicks_, 0);
        QueueClickAsUser(*button_);
        QueueTyping();
    }
    ProcessEvents();
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(entry_->Text().value_or(""), "");

    QueueClickAsUser(*button_);
    QueueTyping();
    ProcessEvents();
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(entry_->Text().value_or(""), "a");
}

// The window's close button used during the run, or the program asked to close its windows (the
// system asks it to end), is not lost with the other input: the work is told, and the window closes
// once the outermost run is over, not before. Without a run the windows close at once.
TEST_F(BusyRunTest, AWindowClosedDuringTheRunClosesOnceTheRunIsOver) {
    const std::pair<const char*, std::function<void()>> closers[] = {
        {"the close button", [] { QueueCloseAsUser(); }},
        {"all windows closed", [] { BusyRun::CloseAllWindows(); }},
    };
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        window_.Show();
        ProcessEvents();
        {
            const BusyRun outer("Working\u2026");
            EXPECT_FALSE(BusyRun::CloseAsked());
            {
                const BusyRun inner("Inner");
                close();
                BusyRun::KeepPainted();
                EXPECT_TRUE(BusyRun::CloseAsked());
            }
            ProcessEvents();
            EXPECT_TRUE(window_.IsVisible());
            EXPECT_TRUE(BusyRun::CloseAsked());
        }
        EXPECT_FALSE(BusyRun::CloseAsked());
        ProcessEvents();
        EXPECT_FALSE(window_.IsVisible());
    }
    window_.Show();
    ProcessEvents();
    BusyRun::CloseAllWindows();
    EXPECT_FALSE(window_.IsVisible());
}

TEST_F(BusyRunTest, KeepPaintedBringsAChangedTextOnScreen) {
    PaintCounter counter;
    label_->Core().Control()->installEventFilter(&counter);
    const BusyRun run("Working\u2026");
    counter.Paints = 0;
    label_->SetText("Changed while busy");
    BusyRun::KeepPainted();
    EXPECT_GE(counter.Paints, 1);
    EXPECT_EQ(label_->Core().ControlAs<QLabel>()->text().toStdString(), "Changed while busy");
    label_->Core().Control()->removeEventFilter(&counter);
}

}  // namespace
}  // namespace quillmere::toolkit
