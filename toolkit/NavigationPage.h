#pragma once

#include <memory>
#include <vector>

#include "toolkit/Page.h"

namespace quillmere::toolkit {

// A stack of pages. The visible (top) page shows a title bar with its title, its toolbar items and,
// on every page but the root, a back button that pops it without running any code of that page.
class NavigationPage : public Page {
public:
    explicit NavigationPage(std::shared_ptr<Page> root);
    ~NavigationPage() override;

    std::shared_ptr<Page> RootPage() const;
    std::shared_ptr<Page> CurrentPage() const;
    int StackDepth() const;

    // Whether the visible page shows a back button.
    bool HasBackButton() const;
    // Test helper: the user presses the back button. Returns false when there is none.
    bool PressBackButton();

private:
    void ShownFirstTime() override;

    std::shared_ptr<detail::NavigationState> state_;
};

}  // namespace quillmere::toolkit
