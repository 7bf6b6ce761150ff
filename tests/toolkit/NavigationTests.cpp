/*
 * Checks how a navigation page moves between pages: which one is current, how often each appears,
 * and when a page taken off the stack is released. Pages are pushed and popped through the pages
 * themselves or the back button, inside a window whose first Show makes the root appear. The test
 * page keeps a counter, a result and a shared trace, and the last test keeps a vector of events,
 * so that order and lifetime can be compared after the calls.
 */
#include <gtest/gtest.h>

#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"

namespace quillmere::toolkit {
namespace {

// What a page saw of its own end; outlives the page.
struct PageTrace {
    bool Destroyed = false;
    // Written right after PopAsync returns; true means that the pop itself did not destroy the
    // page.
    bool AliveAfterItsPop = false;
};

// A page that counts its appearances and can pop itself from its own button.
class CountingPage : public ContentPage {
public:
    ~CountingPage() override { Trace->Destroyed = true; }
    CountingPage() {
        CloseButton = std::make_shared<Button>();
        CloseButton->Clicked.Connect(this, &CountingPage::Close);
        SetContent(CloseButton);
        Appearing.Connect([this](Element&, const EventArgs&) { ++Appearances; });
    }
    // Result is set before the pop, because the page below appears during PopAsync and may read it
    // then. The trace is copied to a local, so the check afterwards touches no member of a page
    // that might be gone.
    void Close(Element&, const EventArgs&) {
        Result = "closed";
        const std::shared_ptr<PageTrace> trace = Trace;
        PopAsync();
        trace->AliveAfterItsPop = !trace->Destroyed;  // the rest of a handler may still use its page
    }

    int Appearances = 0;
    std::string Result = "open";
    std::shared_ptr<Button> CloseButton;
    std::shared_ptr<PageTrace> Trace = std::make_shared<PageTrace>();
};

class NavigationTest : public ::testing::Test {
protected:
    void TearDown() override { ProcessEvents(); }

    // Each of these members is built from the one before, so their order matters; destruction goes
    // the other way, the window first.
    std::shared_ptr<CountingPage> root_ = std::make_shared<CountingPage>();
    std::shared_ptr<NavigationPage> navigation_ = std::make_shared<NavigationPage>(root_);
    Window window_{navigation_};
};

TEST_F(NavigationTest, RootAppearsOnceWhenTheWindowIsFirstShownAndHasNoBackButton) {
    EXPECT_EQ(root_->Appearances, 0);
    window_.Show();
    // Hiding and showing again brings back the same page, which is no new appearance: the count
    // stays 1.
    window_.Hide();
    window_.Show();
    EXPECT_EQ(root_->Appearances, 1);
    EXPECT_EQ(navigation_->StackDepth(), 1);
    EXPECT_FALSE(navigation_->HasBackButton());
    EXPECT_FALSE(navigation_->PressBackButton());
    root_->PopAsync();  // popping the root does nothing
    EXPECT_EQ(navigation_->CurrentPage(), root_);
}

TEST_F(NavigationTest, PushShowsTheNewPageAndPopUncoversTheOneBelow) {
    window_.Show();
    auto second = std::make_shared<CountingPage>();
    root_->PushAsync(second);
    EXPECT_EQ(navigation_->CurrentPage(), second);
    EXPECT_EQ(second->Appearances, 1);
    EXPECT_TRUE(navigation_->HasBackButton());
    EXPECT_THROW(root_->PushAsync(second), std::logic_error);  // already on the stack

    second->PopAsync();
    EXPECT_EQ(navigation_->CurrentPage(), root_);
    // Being uncovered counts as an appearance, so the root goes from 1 to 2, while the popped page
    // stays at 1.
    EXPECT_EQ(root_->Appearances, 2);
    EXPECT_EQ(second->Appearances, 1);
    EXPECT_FALSE(second->IsOnNavigationStack());
    // Unlike the pop of a root, which does nothing, a pop from a page that is on no stack throws.
    EXPECT_THROW(second->PopAsync(), std::logic_error);
}

TEST_F(NavigationTest, BackButtonPopsWithoutRunningCodeOfThePoppedPage) {
    window_.Show();
    auto second = std::make_shared<CountingPage>();
    root_->PushAsync(second);
    ASSERT_TRUE(navigation_->PressBackButton());
    EXPECT_EQ(navigation_->CurrentPage(), root_);
    EXPECT_EQ(root_->Appearances, 2);
    // "open" shows that Close did not run: the back button takes the page off without its own
    // button.
    EXPECT_EQ(second->Result, "open");
    EXPECT_EQ(second->Appearances, 1);
    std::weak_ptr<CountingPage> watched = second;
    second.reset();
    EXPECT_TRUE(watched.expired());  // the stack holds no reference any more
}

TEST_F(NavigationTest, PoppedPageStaysReadableWhileTheLowerPageRefersToIt) {
    window_.Show();
    auto editor = std::make_shared<CountingPage>();
    std::string readBack;
    // Connected after Show, so it first runs when the editor is popped. It then drops the test's
    // last pointer to the editor while the editor's Close is still running.
    root_->Appearing.Connect([&](Element&, const EventArgs&) {
        if (editor) {
            readBack = editor->Result;
            editor.reset();
        }
    });
    root_->PushAsync(editor);
    // Both are copied out now, because `editor` is null once the click returns. Holding the button
    // does not hold the page.
    const std::shared_ptr<PageTrace> trace = editor->Trace;
    const std::shared_ptr<Button> closeButton = editor->CloseButton;
    closeButton->SendClicked();  // pops itself inside its own handler
    EXPECT_EQ(readBack, "closed");
    EXPECT_TRUE(trace->AliveAfterItsPop);
    EXPECT_TRUE(trace->Destroyed);  // released once its handler had ended
}

TEST(NavigationEvents, DisappearingTellsACoveredPageFromOneThatLeavesItsStack) {
    std::vector<std::string> seen;
    const auto watched = [&seen](const std::string& name) {
        auto page = std::make_shared<ContentPage>();
        page->Appearing.Connect(
            [&seen, name](Element&, const EventArgs&) { seen.push_back(name + " appears"); });
        page->Disappearing.Connect([&seen, name](Element&, const DisappearingEventArgs& args) {
            seen.push_back(name + (args.Removed ? " removed" : " covered"));
            // A page that leaves may say what became of its work, on the page the user sees next.
            if (args.Removed) Notices::Show(name + " left");
        });
        return page;
    };
    const auto menu = watched("menu");
    auto navigation = std::make_shared<NavigationPage>(menu);
    auto window = std::make_unique<Window>(navigation);
    window->Show();
    const auto entry = watched("entry");
    const auto list = watched("list");
    menu->PushAsync(entry);
    entry->PushAsync(list);
    ASSERT_TRUE(navigation->PressBackButton());
    // The removed page showed this notice from its Disappearing handler, and it is still the
    // latest one after the page below has appeared.
    EXPECT_EQ(Notices::Latest(), "list left");
    ASSERT_TRUE(navigation->PressBackButton());
    EXPECT_EQ(Notices::Latest(), "entry left");
    // In a push the covered page is told before the new one appears; in a pop the removed page is
    // told before the lower one appears.
    EXPECT_EQ(seen, (std::vector<std::string>{"menu appears", "menu covered", "entry appears",
                                              "entry covered", "list appears", "list removed",
                                              "entry appears", "entry removed", "menu appears"}));

    // The stack goes with the window: every page on it is removed, the top one first.
    menu->PushAsync(entry);
    entry->PushAsync(list);
    // The two pushes have recorded events again; only those of the teardown are to be compared.
    seen.clear();
    // The test holds the navigation page too, so both pointers must go before the stack does. The
    // pages themselves live on in `menu`, `entry` and `list` and can still be asked.
    window.reset();
    navigation.reset();
    EXPECT_EQ(seen, (std::vector<std::string>{"list removed", "entry removed", "menu removed"}));
    EXPECT_FALSE(entry->IsOnNavigationStack());
    EXPECT_THROW(entry->PopAsync(), std::logic_error);
    // The removals have shown notices again, and these are shared state that would reach later
    // tests in the process.
    Notices::Clear();
    ProcessEvents();
}

}  // namespace
}  // namespace quillmere::toolkit
