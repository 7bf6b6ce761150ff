#include "toolkit/detail/WrappingLabel.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace quillmere::toolkit::detail {
namespace {

// Lines of text are laid out in a box this high; only their width limits them.
constexpr int LayoutHeight = 2000;
// Qt's label tries its text at about this many characters' width before it settles on a hint.
constexpr int HintCharacters = 80;

}  // namespace

bool WrappingLabel::BreaksWords() const {
    return wordWrap() && textFormat() == Qt::PlainText && !text().isEmpty();
}

int WrappingLabel::TextFlags() const {
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;
}

QRect WrappingLabel::TextArea() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QSize WrappingLabel::SizeForWidth(int width) const {
    const QRect area = TextArea();
    const int horizontalExtra = this->width() - area.width();
    const int verticalExtra = height() - area.height();
    const int textWidth = std::max(width - horizontalExtra, 1);
    const QRect bounds = fontMetrics().boundingRect(0, 0, textWidth, LayoutHeight, TextFlags(), text());
    return QSize(bounds.width() + horizontalExtra, bounds.height() + verticalExtra).expandedTo(minimumSize());
}

QSize WrappingLabel::sizeHint() const {
    if (!BreaksWords()) return QLabel::sizeHint();
    // As Qt's label chooses its hint: a wide line, narrowed while the text takes few lines.
    const QFontMetrics metrics = fontMetrics();
    const int width = std::min(metrics.averageCharWidth() * HintCharacters, maximumWidth());
    QSize size = SizeForWidth(width);
    if (size.height() < 4 * metrics.lineSpacing() && size.width() > width / 2) size = SizeForWidth(width / 2);
    if (size.height() < 2 * metrics.lineSpacing() && size.width() > width / 4) size = SizeForWidth(width / 4);
    return size;
}

QSize WrappingLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    if (BreaksWords()) size.setWidth(std::min(size.width(), SizeForWidth(0).width()));
    return size;
}

int WrappingLabel::heightForWidth(int width) const {
    return BreaksWords() ? SizeForWidth(width).height() : QLabel::heightForWidth(width);
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
    const QRect area = TextArea();
    const bool wordsFit =
        !BreaksWords() ||
        fontMetrics().boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text()).width() <=
            area.width();
    if (wordsFit) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(
        &painter, area,
        QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextWordWrap | Qt::TextWrapAnywhere,
        palette(), isEnabled(), text(), foregroundRole());
}

}  // namespace quillmere::toolkit::detail
