/*
 * Arranges child views in a row or a column through one QBoxLayout on the view's outer widget.
 * Direction and spacing live only in that layout, which is looked up again on each call. Over a
 * widget without a box layout the view reads as vertical with zero spacing, and the setters do
 * nothing.
 */
#include "toolkit/StackLayout.h"

#include <QBoxLayout>
#include <QWidget>

#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

detail::ViewCorePtr MakeStackCore() {
    auto widget = std::make_unique<QWidget>();
    // Built with the widget as its parent, the layout installs itself there and is deleted with
    // it.
    auto* const layout = new QBoxLayout(QBoxLayout::TopToBottom, widget.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return detail::MakeCore(std::move(widget));
}

// Null when the outer widget is gone or carries another kind of layout, so callers have to test
// the result.
QBoxLayout* BoxLayoutOf(const detail::ViewCore& core) {
    QWidget* const widget = core.Outer();
    return widget ? qobject_cast<QBoxLayout*>(widget->layout()) : nullptr;
}

}  // namespace

StackLayout::StackLayout() : Layout(MakeStackCore()) {}

StackLayout::StackLayout(detail::ViewCorePtr core) : Layout(std::move(core)) {}

StackOrientation StackLayout::Orientation() const {
    const QBoxLayout* const layout = BoxLayoutOf(Core());
    const bool horizontal = layout && (layout->direction() == QBoxLayout::LeftToRight ||
                                       layout->direction() == QBoxLayout::RightToLeft);
    return horizontal ? StackOrientation::Horizontal : StackOrientation::Vertical;
}

void StackLayout::SetOrientation(StackOrientation orientation) {
    QBoxLayout* const layout = BoxLayoutOf(Core());
    if (!layout) return;
    layout->setDirection(orientation == StackOrientation::Horizontal ? QBoxLayout::LeftToRight
                                                                     : QBoxLayout::TopToBottom);
    // Which axis expands depends on the direction.
    for (int i = 0; i < ChildCount(); ++i) ChildAt(i)->Core().ApplyPlacement();
}

double StackLayout::Spacing() const {
    const QBoxLayout* const layout = BoxLayoutOf(Core());
    return layout ? layout->spacing() : 0;
}

void StackLayout::SetSpacing(double spacing) {
    // The cast drops the fraction: 6.9 is stored, and read back by Spacing, as 6.
    if (QBoxLayout* const layout = BoxLayoutOf(Core())) layout->setSpacing(static_cast<int>(spacing));
}

void StackLayout::Add(std::shared_ptr<View> child) {
    // `child` is moved from here; the later steps reach the view through the returned reference.
    View& view = Adopt(std::move(child));
    if (QBoxLayout* const layout = BoxLayoutOf(Core()); layout && view.Core().Outer()) {
        layout->addWidget(view.Core().Outer());
        // Has to follow addWidget: ApplyPlacement sets alignment and stretch only for a widget its
        // parent's layout already holds.
        view.Core().ApplyPlacement();
    }
}

}  // namespace quillmere::toolkit
