/*
 * Keeps the ordered list of child views behind every layout. Derived layouts take a child in
 * through Adopt and place its widget themselves; RemoveAt takes one out and tells them through
 * ChildRemoved. A layout over a loaded widget starts with the widgets it finds there.
 */
#include "toolkit/Layout.h"

#include <QLayout>
#include <stdexcept>
#include <string>

#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) {
        throw std::out_of_range("child index " + std::to_string(index) + " out of range (" +
                                std::to_string(count) + " children)");
    }
}

}  // namespace

Layout::Layout(detail::ViewCorePtr core) : View(std::move(core)) {
    // Over a loaded widget: its layout's widgets are the children, shown as plain views.
    if (Core().Owned()) return;
    QWidget* const widget = Core().Outer();
    QLayout* const layout = widget ? widget->layout() : nullptr;
    if (!layout) return;
    for (int i = 0; i < layout->count(); ++i) {
        // Spacers and nested layouts have no widget and are skipped, so a button, a spacer and a
        // label give children 0 and 1.
        if (QWidget* const child = layout->itemAt(i)->widget()) {
            children_.push_back(std::make_shared<View>(detail::AdoptCore(child)));
        }
    }
}

Layout::~Layout() {
    // Our children's widgets belong to the children, not to this widget.
    for (const auto& child : children_) child->Core().Detach();
}

std::shared_ptr<View> Layout::ChildAt(int index) const {
    CheckIndex(index, ChildCount());
    return children_[static_cast<std::size_t>(index)];
}

void Layout::RemoveAt(int index) {
    CheckIndex(index, ChildCount());
    // This copy keeps the child alive after the erase, as its core is still needed below.
    const std::shared_ptr<View> child = children_[static_cast<std::size_t>(index)];
    children_.erase(children_.begin() + index);
    // The list is already shorter here, while the child's widget is still in place.
    ChildRemoved(index);
    detail::ViewCore& core = child->Core();
    if (core.Owned()) {
        core.Detach();
    } else if (QWidget* const widget = core.Outer()) {
        if (QWidget* const parent = widget->parentWidget(); parent && parent->layout()) {
            parent->layout()->removeWidget(widget);
        }
        // Leaving the Qt layout does not unparent a widget, so it would stay visible where it was.
        widget->hide();
    }
}

void Layout::SetBindingContext(const ItemValue& item) {
    View::SetBindingContext(item);
    for (const auto& child : children_) child->SetBindingContext(item);
}

View& Layout::Adopt(std::shared_ptr<View> child) {
    if (!child) throw std::invalid_argument("a layout child must not be null");
    children_.push_back(std::move(child));
    return *children_.back();
}

}  // namespace quillmere::toolkit
