#pragma once

#include <memory>
#include <optional>

#include "toolkit/Color.h"
#include "toolkit/Element.h"
#include "toolkit/ItemValue.h"
#include "toolkit/LayoutOptions.h"

namespace quillmere::toolkit {

namespace detail {
struct ViewCore;  // the Qt side of a view (toolkit/detail/ViewCore.h)
struct ViewCoreDeleter {
    void operator()(ViewCore* core) const;
};
using ViewCorePtr = std::unique_ptr<ViewCore, ViewCoreDeleter>;
}  // namespace detail

// The base of every view: visibility, margin, layout options, background colour and the binding
// context (the item a list row is bound to). A view's widget belongs to the view: it is deleted
// with the view, whatever container shows it.
class View : public Element {
public:
    ~View() override;

    bool IsVisible() const;
    void SetIsVisible(bool visible);

    Thickness Margin() const;
    void SetMargin(Thickness margin);

    LayoutOptions HorizontalOptions() const;
    void SetHorizontalOptions(LayoutOptions options);
    LayoutOptions VerticalOptions() const;
    void SetVerticalOptions(LayoutOptions options);

    std::optional<Color> BackgroundColor() const;
    void SetBackgroundColor(Color color);

    // The item this view and its children are bound to; views with bindings show its properties.
    const ItemValue& BindingContext() const { return bindingContext_; }
    virtual void SetBindingContext(const ItemValue& item);

    // Toolkit-internal: the Qt side. Also the constructor for views over loaded widgets.
    detail::ViewCore& Core() const { return *core_; }
    explicit View(detail::ViewCorePtr core);

protected:
    // Re-reads the bindings of this view from the binding context.
    virtual void ApplyBindings() {}

private:
    detail::ViewCorePtr core_;
    ItemValue bindingContext_;
    std::optional<Color> background_;
};

}  // namespace quillmere::toolkit
