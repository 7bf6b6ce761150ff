#pragma once

// The widget of every label the toolkit shows. Private to the toolkit.

#include <QLabel>
#include <QStringList>

#include <memory>

class QTextLayout;

namespace quillmere::toolkit::detail {

// A plain-text label that, while it wraps, breaks a word too wide for its width wherever it must,
// and so asks for no more width than its widest character: Qt's label breaks only between words
// and asks for the width of its longest word, which widens the window to the width of any long
// word it shows. Words that fit are still broken only between them. The height it asks for at a
// width is the height its lines take as it draws them: both come from one layout of the text.
//
// Given less height than its lines need (a row of fixed height, say), it shows the lines that fit
// from the top, the last of them cut with an ellipsis: never a line cut in half, never the start
// of the text out of sight, as Qt's label does with a text centred in too little room.
class WrappingLabel : public QLabel {
  public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // The text as it is shown at the label's present size: whole, or cut as above.
    QString ShownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Whether the label wraps a plain text (and so breaks words when it must).
    bool BreaksWords() const;
    // The size the label needs at `width` (its whole width, margins included).
    QSize SizeForWidth(int width) const;
    QRect TextArea() const;
    int LineSpacing() const;
    // The text broken into lines of `width`, one below the other.
    std::unique_ptr<QTextLayout> LayOut(int width) const;
    // The lines of `layout` that show whole in the text area, the last of them cut with an ellipsis
    // when there are more.
    QStringList ShownLines(const QTextLayout& layout) const;
};

}  // namespace quillmere::toolkit::detail
