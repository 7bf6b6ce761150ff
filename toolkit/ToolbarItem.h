#pragma once

#include <memory>
#include <string>

#include "toolkit/Element.h"
#include "toolkit/Event.h"

namespace quillmere::toolkit {

namespace detail {
struct ToolbarCore;
struct ToolbarCoreDeleter {
    void operator()(ToolbarCore* core) const;
};
using ToolbarCorePtr = std::unique_ptr<ToolbarCore, ToolbarCoreDeleter>;
}  // namespace detail

// An action of a page, shown in the title bar of the navigation page while the page is visible.
class ToolbarItem : public Element {
public:
    ToolbarItem();
    explicit ToolbarItem(detail::ToolbarCorePtr core);  // over a loaded action
    ~ToolbarItem() override;

    std::string Text() const;
    void SetText(const std::string& text);
    bool IsEnabled() const;
    void SetIsEnabled(bool enabled);

    Event<ToolbarItem> Clicked{"Clicked"};

    // The item's text in quotes.
    std::string FailureSubject() const override;

    // Test helper: the user presses the item. Returns false (and does nothing) while it is disabled.
    bool Activate();

    detail::ToolbarCore& Core() const { return *core_; }

private:
    void Connect();

    detail::ToolbarCorePtr core_;
};

}  // namespace quillmere::toolkit
