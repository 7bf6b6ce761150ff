/*
 * Presents a QAction as a toolbar item. The text and enabled state are kept in the action, and its
 * triggered signal is passed on as Clicked. Once the action is gone, the text reads empty, the
 * item reads disabled and the setters do nothing.
 */
#include "toolkit/ToolbarItem.h"

#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ToolbarCore.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace detail {

void ToolbarCoreDeleter::operator()(ToolbarCore* core) const { std::unique_ptr<ToolbarCore> owned(core); }

ToolbarCore::~ToolbarCore() {
    // The context is the receiver of the triggered connection, so dropping it first keeps the
    // disposal below from calling back into an item that is being destroyed.
    Context.reset();
    if (!Owned) return;
    DisposeObject(Button.data());
    DisposeObject(Action.data());
}

}  // namespace detail

ToolbarItem::ToolbarItem()
    : ToolbarItem(detail::ToolbarCorePtr(
          std::make_unique<detail::ToolbarCore>(std::make_unique<QAction>().release(), true).release())) {}

ToolbarItem::ToolbarItem(detail::ToolbarCorePtr core) : core_(std::move(core)) { Connect(); }

ToolbarItem::~ToolbarItem() = default;

void ToolbarItem::Connect() {
    if (!core_->Action) return;
    // The lambda holds a bare `this`; the connection ends with the context, which belongs to the
    // item's own core.
    QObject::connect(core_->Action.data(), &QAction::triggered, core_->Context.get(),
                     [this] { Clicked.Raise(*this, {}); });
}

std::string ToolbarItem::Text() const {
    return core_->Action ? detail::ToStdString(core_->Action->text()) : std::string();
}

void ToolbarItem::SetText(const std::string& text) {
    if (core_->Action) core_->Action->setText(detail::ToQString(text));
}

std::string ToolbarItem::FailureSubject() const { return detail::Quoted(Text()); }

bool ToolbarItem::IsEnabled() const { return core_->Action && core_->Action->isEnabled(); }

void ToolbarItem::SetIsEnabled(bool enabled) {
    if (core_->Action) core_->Action->setEnabled(enabled);
}

bool ToolbarItem::Activate() {
    // Also covers a missing action, so the dereference below needs no test of its own.
    if (!IsEnabled()) return false;
    core_->Action->trigger();
    return true;
}

}  // namespace quillmere::toolkit
