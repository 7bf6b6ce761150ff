/*
 * Wraps a Qt button as a toolkit view: both constructors end in Connect, which turns Qt's clicked
 * signal into the Clicked event. The text lives in the Qt widget alone, while the font size is
 * also kept here. When the core holds no button, the text reads as empty and the setters leave the
 * screen unchanged.
 */
#include "toolkit/Button.h"

#include <QPushButton>

#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {

Button::Button() : View(detail::MakeHostedCore(std::make_unique<QPushButton>())) { Connect(); }

Button::Button(detail::ViewCorePtr core) : View(std::move(core)) { Connect(); }

void Button::Connect() {
    auto* const button = Core().ControlAs<QAbstractButton>();
    if (!button) return;
    // The core's context object is the receiver, so Qt drops the connection when that object is
    // destroyed.
    QObject::connect(button, &QAbstractButton::clicked, Core().Context(), [this] { Clicked.Raise(*this, {}); });
}

std::string Button::Text() const {
    const auto* const button = Core().ControlAs<QAbstractButton>();
    return button ? detail::ToStdString(button->text()) : std::string();
}

void Button::SetText(const std::string& text) {
    if (auto* const button = Core().ControlAs<QAbstractButton>()) button->setText(detail::ToQString(text));
}

std::string Button::FailureSubject() const { return detail::Quoted(Text()); }

void Button::SetFontSize(NamedSize size) {
    fontSize_ = size;
    if (auto* const button = Core().ControlAs<QAbstractButton>()) button->setFont(detail::FontFor(size));
}

// Presses through click(), so a test takes the same path to Clicked as a user.
void Button::SendClicked() {
    auto* const button = Core().ControlAs<QAbstractButton>();
    // A user cannot press a button that a hidden pane or row hides; click() itself ignores a disabled one.
    if (button && IsVisible() && button->isVisibleTo(button->window())) button->click();
}

}  // namespace quillmere::toolkit
