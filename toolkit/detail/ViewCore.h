#pragma once

// The Qt side of a view. Private to the toolkit: pages never see Qt.
//
// Ownership: a view made by the toolkit owns its widget and deletes it when the view goes (later,
// through Qt's deferred deletion, when that happens while an event is being handled, because the
// widget may be the one emitting). A view over a widget of a loaded layout description only refers
// to it; the loaded tree belongs to its page. Containers take their children's widgets out of their
// own widget before they go, so Qt never deletes a widget that a view still owns.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "toolkit/LayoutOptions.h"
#include "toolkit/View.h"

namespace quillmere::toolkit::detail {

struct ViewCore {
    // `outer` is what containers place; `control` carries the view's content (the same widget,
    // unless the control sits in a host widget that gives it a margin).
    ViewCore(QWidget* outer, QWidget* control, bool owned);
    ~ViewCore();
    ViewCore(const ViewCore&) = delete;
    ViewCore& operator=(const ViewCore&) = delete;

    QWidget* Outer() const { return outer_.data(); }
    QWidget* Control() const { return control_.data(); }
    template <class W>
    W* ControlAs() const {
        return qobject_cast<W*>(control_.data());
    }
    bool Owned() const { return owned_; }
    // The context object of the view's signal connections: they end with the view.
    QObject* Context() const { return context_.get(); }

    // Re-applies visibility, alignment and stretch in the parent's layout (after the view was placed).
    void ApplyPlacement();
    void ApplyMargin();
    // Takes an owned widget out of its parent (it stays with the view, hidden).
    void Detach();

    bool Visible = true;
    Thickness Margin;
    LayoutOptions Horizontal = LayoutOptions::Fill;
    LayoutOptions Vertical = LayoutOptions::Fill;

private:
    QPointer<QWidget> outer_;
    QPointer<QWidget> control_;
    bool owned_;
    std::unique_ptr<QObject> context_;
};

// A core that owns `widget` (outer and control).
ViewCorePtr MakeCore(std::unique_ptr<QWidget> widget);
// A core that owns a host widget around `control`; the host's layout margins are the view's margin.
ViewCorePtr MakeHostedCore(std::unique_ptr<QWidget> control);
// A core over a widget of a loaded tree (not owned).
ViewCorePtr AdoptCore(QWidget* widget);

// Deletes an object the toolkit owns: now, or through deferred deletion while an event is handled.
void DisposeObject(QObject* object);

}  // namespace quillmere::toolkit::detail
