#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/Event.h"
#include "toolkit/NamedSize.h"
#include "toolkit/View.h"

namespace quillmere::toolkit {

// The kind of on-screen keyboard an entry asks for (an input-method hint on the desktop).
enum class Keyboard { Default, Chat, Email, Numeric, Telephone, Text, Url };

// A one-line text input. Its text starts missing (std::nullopt), which differs from the empty text.
// TextChanged runs for every change of the text, whether code set it or the user typed it,
// carrying the old and the new text; a handler may set the text again (the event then runs again).
class Entry : public View {
public:
    Entry();
    explicit Entry(detail::ViewCorePtr core);  // over a loaded widget

    const std::optional<std::string>& Text() const { return text_; }
    void SetText(std::optional<std::string> text);

    std::string Placeholder() const;
    void SetPlaceholder(const std::string& placeholder);
    // Hidden input: shows placeholders for the characters (a password or code field).
    bool IsPassword() const;
    void SetIsPassword(bool hidden);
    Keyboard KeyboardKind() const { return keyboard_; }
    void SetKeyboard(Keyboard keyboard);
    NamedSize FontSize() const { return fontSize_; }
    void SetFontSize(NamedSize size);
    TextAlignment HorizontalTextAlignment() const { return horizontalAlignment_; }
    void SetHorizontalTextAlignment(TextAlignment alignment);

    Event<Entry, TextChangedEventArgs> TextChanged{"TextChanged"};

    // Test helpers that act as the user would, through key presses:
    // types `text` at the cursor, one character (code point) at a time;
    void TypeText(std::string_view text);
    // selects everything, erases it (when there is text) and types `text`.
    void SetTextAsUser(std::string_view text);

private:
    void ChangeText(std::optional<std::string> text, bool fromUser);

    std::optional<std::string> text_;
    Keyboard keyboard_ = Keyboard::Default;
    NamedSize fontSize_ = NamedSize::Default;
    TextAlignment horizontalAlignment_ = TextAlignment::Start;
};

}  // namespace quillmere::toolkit
