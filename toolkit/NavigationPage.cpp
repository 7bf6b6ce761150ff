/*
 * Runs a stack of pages whose last entry is the visible one. NavigationState holds the page list
 * and the Qt stack widget; NavigationPage makes it, puts the root in and takes everything apart at
 * its end. Push and Pop first bring the list and widgets up to date, then raise Disappearing on
 * the page that leaves view, and finish in ShowTop, which raises Appearing on the new top.
 */
#include "toolkit/NavigationPage.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/Notices.h"
#include "toolkit/detail/PageCore.h"

namespace quillmere::toolkit {
namespace detail {

void NavigationState::Push(std::shared_ptr<Page> page) {
    // All checks come before the first change, so a refused push leaves the stack and the notices
    // as they were.
    if (!page) throw std::invalid_argument("cannot push a null page");
    if (page->IsOnNavigationStack()) throw std::logic_error("the page is on a navigation stack already");
    if (!Stack || !page->Core().Widget) throw std::logic_error("the navigation page is gone");
    // The latest notice and the page notice belong to the page they were given on.
    Notices::Show({});
    Notices::ShowForPage({});
    // Only a weak link back to the stack: the state owns its pages, and a strong link would keep
    // both alive forever.
    page->navigation_ = weak_from_this();
    Stack->addWidget(page->Core().Widget.data());
    if (page->Core().TitleBar) page->Core().TitleBar->show();
    const std::shared_ptr<Page> covered = Pages.empty() ? nullptr : Pages.back();
    Pages.push_back(std::move(page));
    // Removed is false because the covered page stays on the stack and can appear again. Its
    // handler already sees the new page in the list.
    if (covered) covered->Disappearing.Raise(*covered, {.Removed = false});
    ShowTop();
}

void NavigationState::Pop() {
    if (Pages.size() <= 1) return;  // the root stays
    Notices::Show({});
    Notices::ShowForPage({});
    std::shared_ptr<Page> popped = std::move(Pages.back());
    Pages.pop_back();
    popped->navigation_.reset();
    if (QWidget* const widget = popped->Core().Widget.data()) {
        if (Stack) Stack->removeWidget(widget);
        // Without this the widget would still be a child of the Qt stack and be deleted along with
        // it.
        widget->setParent(nullptr);  // the page keeps its widget: it is still readable
    }
    if (popped->Core().TitleBar) popped->Core().TitleBar->hide();
    // A handler of the popped page may be running (it popped itself): keep it until that has ended.
    KeepAliveUntilDispatchEnds(popped);
    popped->Disappearing.Raise(*popped, {.Removed = true});
    ShowTop();
}

void NavigationState::ShowTop() {
    if (Pages.empty()) return;
    // Read afresh here, so if a Disappearing handler pushed or popped, the page that is on top now
    // is the one shown.
    const std::shared_ptr<Page> top = Pages.back();
    if (Stack && top->Core().Widget) Stack->setCurrentWidget(top->Core().Widget.data());
    // With two pages the button shows; with the root alone it is hidden.
    if (top->Core().BackButton) top->Core().BackButton->setVisible(Pages.size() > 1);
    top->Appearing.Raise(*top, {});
}

void NavigationState::DetachAll() {
    // The list is emptied first, so handlers raised below find no pages left on this stack.
    const std::vector<std::shared_ptr<Page>> pages = std::move(Pages);
    Pages.clear();
    for (const auto& page : pages) {
        page->navigation_.reset();
        if (QWidget* const widget = page->Core().Widget.data()) {
            if (Stack) Stack->removeWidget(widget);
            widget->setParent(nullptr);
        }
        if (page->Core().TitleBar) page->Core().TitleBar->hide();
    }
    // Every page leaves with the stack: its last chance to keep what it has not finished.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        (*page)->Disappearing.Raise(**page, {.Removed = true});
    }
}

}  // namespace detail

NavigationPage::NavigationPage(std::shared_ptr<Page> root)
    : Page(detail::PageCore::ForNavigationPage()), state_(std::make_shared<detail::NavigationState>()) {
    if (!root) throw std::invalid_argument("a navigation page needs a root page");
    if (root->IsOnNavigationStack()) throw std::logic_error("the root page is on a navigation stack already");
    state_->Stack = Core().Stack;
    navigation_ = state_;
    root->navigation_ = state_;
    state_->Stack->addWidget(root->Core().Widget.data());
    if (root->Core().TitleBar) root->Core().TitleBar->show();
    state_->Pages.push_back(std::move(root));  // it appears when its window is first shown
}

NavigationPage::~NavigationPage() { state_->DetachAll(); }

// The list has a front and a back because the constructor adds the root and Pop refuses to remove
// the last page.
std::shared_ptr<Page> NavigationPage::RootPage() const { return state_->Pages.front(); }

std::shared_ptr<Page> NavigationPage::CurrentPage() const { return state_->Pages.back(); }

int NavigationPage::StackDepth() const { return static_cast<int>(state_->Pages.size()); }

bool NavigationPage::HasBackButton() const {
    const detail::PageCore& top = CurrentPage()->Core();
    // isHidden tells the button's own state, whereas isVisible would also be false while the
    // window is not shown.
    return top.BackButton && !top.BackButton->isHidden();
}

bool NavigationPage::PressBackButton() {
    if (!HasBackButton()) return false;
    CurrentPage()->Core().BackButton->click();
    return true;
}

// Raises the Appearing that the constructor held back for the root, the navigation page's own
// first.
void NavigationPage::ShownFirstTime() {
    Appearing.Raise(*this, {});
    const std::shared_ptr<Page> top = CurrentPage();
    top->Appearing.Raise(*top, {});
}

}  // namespace quillmere::toolkit
