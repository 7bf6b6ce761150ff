#pragma once

// The widget of every label the toolkit shows. Private to the toolkit.

#include <QLabel>

namespace quillmere::toolkit::detail {

// A plain-text label that, while it wraps, breaks a word too wide for its width wherever it must,
// and so asks for no more width than its widest character: Qt's label breaks only between words
// and asks for the width of its longest word, which widens the window to the width of any long
// word it shows. Words that fit are still broken only between them.
class WrappingLabel : public QLabel {
  public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Whether the label wraps a plain text (and so breaks words when it must).
    bool BreaksWords() const;
    // The size the label needs at `width` (its whole width, margins included).
    QSize SizeForWidth(int width) const;
    QRect TextArea() const;
    int TextFlags() const;
};

}  // namespace quillmere::toolkit::detail
