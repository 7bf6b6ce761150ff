#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/Element.h"
#include "toolkit/Event.h"
#include "toolkit/ToolbarItem.h"

namespace quillmere::toolkit {

class NavigationPage;
class Window;

namespace detail {
struct PageCore;  // the Qt side of a page (toolkit/detail/PageCore.h)
struct PageCoreDeleter {
    void operator()(PageCore* core) const;
};
using PageCorePtr = std::unique_ptr<PageCore, PageCoreDeleter>;
struct NavigationState;
}  // namespace detail

// Arguments of Page::Disappearing.
struct DisappearingEventArgs {
    // The page leaves its navigation stack: popped, or gone with its navigation page. False when a
    // page pushed over it covers it (it appears again when that page is popped).
    bool Removed = false;
};

// A screen. Pages are shared (std::make_shared): a page that another page still refers to stays
// readable after it left the navigation stack.
class Page : public Element {
public:
    ~Page() override;

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title);

    // Shown in the title bar of the navigation page while this page is visible.
    void AddToolbarItem(std::shared_ptr<ToolbarItem> item);
    const std::vector<std::shared_ptr<ToolbarItem>>& ToolbarItems() const { return toolbarItems_; }

    // Runs each time the page becomes the visible page of its navigation stack (pushed, or uncovered
    // by a pop) and when its window is shown for the first time; never when a window is shown again.
    Event<Page> Appearing{"Appearing"};
    // Runs each time the page stops being the visible page of its navigation stack: a page is pushed
    // over it, or it is popped (then before the page below appears, which shows the notice that a
    // handler gave). When a navigation page goes (its window closed, the program ending), it runs,
    // as removed, for every page still on its stack, the top page first, covered pages included.
    // A handler cannot navigate a stack that its page has left.
    Event<Page, DisappearingEventArgs> Disappearing{"Disappearing"};

    // Showing the page, by its title.
    std::string FailureSubject() const override;

    // Navigation of the stack this page is on (a NavigationPage navigates its own stack). Both change
    // the stack at once and run the Appearing event of the page that becomes visible before they
    // return; there is nothing to await. Throw std::logic_error when the page is on no stack; popping
    // the root page does nothing.
    void PushAsync(std::shared_ptr<Page> page);
    void PopAsync();
    bool IsOnNavigationStack() const;

    // Toolkit-internal: the Qt side.
    detail::PageCore& Core() const { return *core_; }

protected:
    explicit Page(detail::PageCorePtr core);

private:
    friend class NavigationPage;
    friend class Window;
    friend struct detail::NavigationState;

    // The page's window is shown for the first time.
    virtual void ShownFirstTime();

    detail::PageCorePtr core_;
    std::string title_;
    std::vector<std::shared_ptr<ToolbarItem>> toolbarItems_;
    std::weak_ptr<detail::NavigationState> navigation_;
};

}  // namespace quillmere::toolkit
