/*
 * Holds what views have in common. Placement and margin setters store the value in the core and
 * then have the core apply it to the widget; getters return the stored value without asking the
 * widget. The background colour and binding context are kept in the view itself.
 */
#include "toolkit/View.h"

#include <QPalette>

#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {

View::View(detail::ViewCorePtr core) : core_(std::move(core)) {}

View::~View() = default;

bool View::IsVisible() const { return core_->Visible; }

void View::SetIsVisible(bool visible) {
    // Stored first, because ApplyPlacement reads it from the core.
    core_->Visible = visible;
    core_->ApplyPlacement();
}

Thickness View::Margin() const { return core_->Margin; }

void View::SetMargin(Thickness margin) {
    core_->Margin = margin;
    core_->ApplyMargin();
}

LayoutOptions View::HorizontalOptions() const { return core_->Horizontal; }

void View::SetHorizontalOptions(LayoutOptions options) {
    core_->Horizontal = options;
    core_->ApplyPlacement();
}

LayoutOptions View::VerticalOptions() const { return core_->Vertical; }

void View::SetVerticalOptions(LayoutOptions options) {
    core_->Vertical = options;
    core_->ApplyPlacement();
}

std::optional<Color> View::BackgroundColor() const { return background_; }

void View::SetBackgroundColor(Color color) {
    // Kept even when there is no widget to paint, so BackgroundColor still reports it.
    background_ = color;
    QWidget* const outer = core_->Outer();
    if (!outer) return;
    QPalette palette = outer->palette();
    palette.setColor(QPalette::Window, QColor(color.Red, color.Green, color.Blue, color.Alpha));
    outer->setPalette(palette);
    // Inside a list the inherited background role is the list's base colour, not the window colour.
    outer->setBackgroundRole(QPalette::Window);
    // Without this a child widget lets its parent's background show through, whatever its palette
    // says.
    outer->setAutoFillBackground(true);
}

void View::SetBindingContext(const ItemValue& item) {
    // Assigned before ApplyBindings, whose overrides read the new item from the context.
    bindingContext_ = item;
    ApplyBindings();
}

}  // namespace quillmere::toolkit
