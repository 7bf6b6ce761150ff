/*
 * Keeps an entry's text in step with a Qt line edit and reports each change once. Typing arrives
 * through textEdited and code through SetText; both meet in ChangeText, which updates the stored
 * text before raising TextChanged. The stored text is what Text() returns, since the widget cannot
 * tell missing from empty. The test helpers send real key events, so they take the typing route.
 */
#include "toolkit/Entry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

Qt::InputMethodHints HintsFor(Keyboard keyboard) {
    switch (keyboard) {
        case Keyboard::Email: return Qt::ImhEmailCharactersOnly;
        case Keyboard::Numeric: return Qt::ImhFormattedNumbersOnly;
        case Keyboard::Telephone: return Qt::ImhDialableCharactersOnly;
        case Keyboard::Url: return Qt::ImhUrlCharactersOnly;
        case Keyboard::Chat:
        case Keyboard::Text:
        case Keyboard::Default: break;
    }
    return Qt::ImhNone;
}

void SendKey(QLineEdit* edit, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
}

}  // namespace

Entry::Entry() : Entry(detail::MakeHostedCore(std::make_unique<QLineEdit>())) {}

Entry::Entry(detail::ViewCorePtr core) : View(std::move(core)) {
    QLineEdit* const edit = Core().ControlAs<QLineEdit>();
    if (!edit) return;
    // A loaded widget brings its own text, so an empty one starts as the empty text, not as
    // missing.
    if (!Core().Owned()) text_ = detail::ToStdString(edit->text());
    // textEdited comes from the user only; changes made in code raise the event in ChangeText.
    QObject::connect(edit, &QLineEdit::textEdited, Core().Context(), [this](const QString& text) {
        detail::Dispatch("TextChanged", weak_from_this().lock(), {},
                         [&] { ChangeText(detail::ToStdString(text), true); });
    });
}

void Entry::SetText(std::optional<std::string> text) { ChangeText(std::move(text), false); }

void Entry::ChangeText(std::optional<std::string> text, bool fromUser) {
    // Missing and empty compare as different, so going from std::nullopt to "" raises the event
    // although the screen looks the same.
    if (text == text_) return;
    std::optional<std::string> old = std::move(text_);
    text_ = std::move(text);
    // Typed text is already in the widget; setting it again would move the cursor to the end and
    // clear the undo history.
    if (!fromUser) {
        if (QLineEdit* const edit = Core().ControlAs<QLineEdit>()) edit->setText(detail::ToQString(text_.value_or("")));
    }
    // The arguments hold their own copies, so a handler that sets the text again does not alter
    // them. Typing b after a gives old "a" and new "ab".
    TextChanged.Raise(*this, TextChangedEventArgs{std::move(old), text_});
}

std::string Entry::Placeholder() const {
    const QLineEdit* const edit = Core().ControlAs<QLineEdit>();
    return edit ? detail::ToStdString(edit->placeholderText()) : std::string();
}

void Entry::SetPlaceholder(const std::string& placeholder) {
    if (QLineEdit* const edit = Core().ControlAs<QLineEdit>()) edit->setPlaceholderText(detail::ToQString(placeholder));
}

bool Entry::IsPassword() const {
    const QLineEdit* const edit = Core().ControlAs<QLineEdit>();
    // Other echo modes that hide input, such as NoEcho, do not count.
    return edit && edit->echoMode() == QLineEdit::Password;
}

void Entry::SetIsPassword(bool hidden) {
    if (QLineEdit* const edit = Core().ControlAs<QLineEdit>()) {
        edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    }
}

void Entry::SetKeyboard(Keyboard keyboard) {
    keyboard_ = keyboard;
    if (QLineEdit* const edit = Core().ControlAs<QLineEdit>()) edit->setInputMethodHints(HintsFor(keyboard));
}

void Entry::SetFontSize(NamedSize size) {
    fontSize_ = size;
    if (QLineEdit* const edit = Core().ControlAs<QLineEdit>()) edit->setFont(detail::FontFor(size));
}

void Entry::SetHorizontalTextAlignment(TextAlignment alignment) {
    horizontalAlignment_ = alignment;
    if (QLineEdit* const edit = Core().ControlAs<QLineEdit>()) {
        // setAlignment replaces the whole value, so vertical centring has to be given again.
        edit->setAlignment(detail::HorizontalAlignmentOf(alignment) | Qt::AlignVCenter);
    }
}

void Entry::TypeText(std::string_view text) {
    QLineEdit* const edit = Core().ControlAs<QLineEdit>();
    if (!edit) return;
    const QString characters = detail::ToQString(text);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // A character outside the basic plane is one key press of two UTF-16 units.
        const qsizetype length = characters.at(i).isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
        SendKey(edit, Qt::Key_unknown, characters.mid(i, length));
        // Skips the second half of a pair. With a, an emoji and b (4 units), the presses start at
        // 0, 1 and 3; a lone high surrogate at the end goes out as one unit.
        i += length - 1;
    }
}

// Handlers see every step: replacing "ab" with "xy" raises TextChanged for "", "x" and "xy".
void Entry::SetTextAsUser(std::string_view text) {
    QLineEdit* const edit = Core().ControlAs<QLineEdit>();
    if (!edit) return;
    if (!edit->text().isEmpty()) {
        edit->selectAll();
        SendKey(edit, Qt::Key_Backspace, QString());
    }
    TypeText(text);
}

}  // namespace quillmere::toolkit
