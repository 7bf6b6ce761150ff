#pragma once

#include <QAction>
#include <QPointer>
#include <QToolButton>

#include <memory>

#include "toolkit/ToolbarItem.h"

namespace quillmere::toolkit::detail {

// A toolbar item is a QAction; the page that shows it makes a tool button for it.
struct ToolbarCore {
    ToolbarCore(QAction* action, bool owned) : Action(action), Owned(owned) {}
    ~ToolbarCore();
    ToolbarCore(const ToolbarCore&) = delete;
    ToolbarCore& operator=(const ToolbarCore&) = delete;

    QPointer<QAction> Action;
    QPointer<QToolButton> Button;  // made by the page's title bar
    bool Owned;
    std::unique_ptr<QObject> Context = std::make_unique<QObject>();
};

}  // namespace quillmere::toolkit::detail
