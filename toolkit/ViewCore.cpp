/*
 * Connects a view's stored settings to its Qt widgets and decides who deletes them. A core has an
 * outer widget, which containers place, and a control, which takes the input; they may be the same
 * widget. Placement depends on the parent and its layout, so ApplyPlacement has to run again after
 * the widget is put into a container or the container changes direction.
 */
#include "toolkit/detail/ViewCore.h"

#include <QBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include "toolkit/Event.h"

namespace quillmere::toolkit::detail {
namespace {

// Fill adds no flag, and an axis without a flag takes the whole cell. Center across with Fill down
// gives AlignHCenter alone: the widget keeps its preferred width, centred, and gets the full
// height.
Qt::Alignment AlignmentOf(const LayoutOptions& horizontal, const LayoutOptions& vertical) {
    Qt::Alignment alignment;
    switch (horizontal.Alignment) {
        case LayoutAlignment::Start: alignment |= Qt::AlignLeft; break;
        case LayoutAlignment::Center: alignment |= Qt::AlignHCenter; break;
        case LayoutAlignment::End: alignment |= Qt::AlignRight; break;
        case LayoutAlignment::Fill: break;
    }
    switch (vertical.Alignment) {
        case LayoutAlignment::Start: alignment |= Qt::AlignTop; break;
        case LayoutAlignment::Center: alignment |= Qt::AlignVCenter; break;
        case LayoutAlignment::End: alignment |= Qt::AlignBottom; break;
        case LayoutAlignment::Fill: break;
    }
    return alignment;
}

// Fractions are dropped, so a margin of 7.8 becomes 7.
QMargins MarginsOf(const Thickness& t) {
    return QMargins(static_cast<int>(t.Left), static_cast<int>(t.Top), static_cast<int>(t.Right),
                    static_cast<int>(t.Bottom));
}

}  // namespace

void ViewCoreDeleter::operator()(ViewCore* core) const { std::unique_ptr<ViewCore> owned(core); }

ViewCore::ViewCore(QWidget* outer, QWidget* control, bool owned)
    : outer_(outer), control_(control), owned_(owned), context_(std::make_unique<QObject>()) {
    // A loaded widget may start out hidden. isHidden tells that apart from a widget that is merely
    // not on screen yet because its parent is not shown.
    if (!owned_ && outer) Visible = !outer->isHidden();
}

ViewCore::~ViewCore() {
    context_.reset();  // no signal of the widget reaches the view any more
    if (owned_ && outer_) DisposeObject(outer_.data());
}

void ViewCore::ApplyPlacement() {
    QWidget* const outer = Outer();
    if (!outer) return;
    QWidget* const parent = outer->parentWidget();
    if (!parent) {
        // A parentless widget that is shown becomes a window of its own: only hiding applies now.
        if (!Visible) outer->hide();
        return;
    }
    outer->setVisible(Visible);
    QLayout* const layout = parent->layout();
    // A parent without a layout, or one that does not lay this widget out, still gets the
    // visibility set above, but has no alignment or stretch to apply.
    if (!layout || layout->indexOf(outer) < 0) return;
    layout->setAlignment(outer, AlignmentOf(Horizontal, Vertical));
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        const bool horizontal =
            box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
        // A box shares out spare room only along its own direction. In a column, Vertical.Expands
        // gives stretch 1 and Horizontal.Expands has no effect; after a switch to a row it is the
        // other way round.
        const bool expands = horizontal ? Horizontal.Expands : Vertical.Expands;
        box->setStretchFactor(outer, expands ? 1 : 0);
    }
}

void ViewCore::ApplyMargin() {
    QWidget* const outer = Outer();
    if (!outer) return;
    // Margins on the outer widget's own layout replace those it had, such as the zeros set by
    // MakeHostedCore, and so leave room around the hosted control.
    if (QLayout* const layout = outer->layout()) {
        layout->setContentsMargins(MarginsOf(Margin));
    } else {
        outer->setContentsMargins(MarginsOf(Margin));
    }
}

// Takes an owned widget out of its container without deleting it. Losing its parent also hides it;
// ApplyPlacement shows it again once it has a new one.
void ViewCore::Detach() {
    QWidget* const outer = Outer();
    if (!owned_ || !outer || !outer->parentWidget()) return;
    if (QLayout* const layout = outer->parentWidget()->layout()) layout->removeWidget(outer);
    outer->setParent(nullptr);
}

ViewCorePtr MakeCore(std::unique_ptr<QWidget> widget) {
    QWidget* const raw = widget.release();  // owned by the core from here on
    return ViewCorePtr(std::make_unique<ViewCore>(raw, raw, true).release());
}

// The host becomes the outer widget, so alignment, stretch and margins act on it while input goes
// to the control inside.
ViewCorePtr MakeHostedCore(std::unique_ptr<QWidget> control) {
    auto host = std::make_unique<QWidget>();
    auto* const layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* const inner = control.release();  // now a child of the host
    layout->addWidget(inner);
    QWidget* const outer = host.release();
    return ViewCorePtr(std::make_unique<ViewCore>(outer, inner, true).release());
}

// The core does not own the widget: destroying the core ends its signal connections and leaves the
// widget in place.
ViewCorePtr AdoptCore(QWidget* widget) {
    return ViewCorePtr(std::make_unique<ViewCore>(widget, widget, false).release());
}

void DisposeObject(QObject* object) {
    if (!object) return;
    // During a dispatch the object may be the very one whose signal is being handled, so its
    // deletion waits for the event loop. A widget is hidden meanwhile, so it disappears from view
    // at once.
    if (InsideDispatch()) {
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            widget->hide();
        }
        object->deleteLater();
    } else {
        // Deleted at the end of this block; callers must not use the object afterwards.
        std::unique_ptr<QObject> doomed(object);
    }
}

}  // namespace quillmere::toolkit::detail
