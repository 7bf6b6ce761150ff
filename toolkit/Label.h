#pragma once

#include <optional>
#include <string>

#include "toolkit/NamedSize.h"
#include "toolkit/View.h"

namespace quillmere::toolkit {

// How a label shows a text that is wider than the label.
enum class LineBreakMode {
    WordWrap,        // on as many lines as it needs, broken between words; a word wider than the
                     // label is broken where it must, so a label never asks for a word's width
    TailTruncation,  // on one line, cut at the end, the cut marked by an ellipsis
};

// A text shown as plain text (never interpreted as rich text). The text can be missing, which shows
// as nothing but reads back as missing.
class Label : public View {
public:
    Label();
    explicit Label(detail::ViewCorePtr core);  // over a loaded widget

    const std::optional<std::string>& Text() const { return text_; }
    void SetText(std::optional<std::string> text);
    // Shows the binding context's property at `path` (a property name) instead of Text.
    void SetTextBinding(std::string path);

    std::optional<Color> TextColor() const { return textColor_; }
    void SetTextColor(Color color);
    NamedSize FontSize() const { return fontSize_; }
    void SetFontSize(NamedSize size);
    TextAlignment HorizontalTextAlignment() const { return horizontalAlignment_; }
    void SetHorizontalTextAlignment(TextAlignment alignment);
    TextAlignment VerticalTextAlignment() const { return verticalAlignment_; }
    void SetVerticalTextAlignment(TextAlignment alignment);
    LineBreakMode TextLineBreakMode() const { return lineBreakMode_; }
    void SetLineBreakMode(LineBreakMode mode);

    // The text as the label shows it at its present size: with tail truncation, a text that does
    // not fit is cut and ends with an ellipsis; wrapped over more lines than the label has room
    // for, the lines that fit, from the first, the last of them ending with an ellipsis.
    std::string ShownText() const;

private:
    void ApplyBindings() override;
    void ApplyAlignment();

    std::optional<std::string> text_;
    std::optional<std::string> textBinding_;
    std::optional<Color> textColor_;
    NamedSize fontSize_ = NamedSize::Default;
    TextAlignment horizontalAlignment_ = TextAlignment::Start;
    TextAlignment verticalAlignment_ = TextAlignment::Center;
    LineBreakMode lineBreakMode_ = LineBreakMode::WordWrap;
};

}  // namespace quillmere::toolkit
