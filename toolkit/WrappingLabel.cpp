#include "toolkit/detail/WrappingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace quillmere::toolkit::detail {
namespace {

// Qt's label tries its text at about this many characters' width before it settles on a hint.
constexpr int HintCharacters = 80;
constexpr QChar Ellipsis(0x2026);

}  // namespace

bool WrappingLabel::BreaksWords() const {
    return wordWrap() && textFormat() == Qt::PlainText && !text().isEmpty();
}

QRect WrappingLabel::TextArea() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

int WrappingLabel::LineSpacing() const { return QFontMetrics(font(), this).lineSpacing(); }

// Measured and drawn from this one layout, so that the height the label asks for is the height its
// lines take when drawn (the font metrics of a text's bounding box and the lines a painter breaks
// differ by a line now and then on some screens).
std::unique_ptr<QTextLayout> WrappingLabel::LayOut(int width) const {
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(shown, font(), const_cast<WrappingLabel*>(this));
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    // Between words; inside a word only where a word is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    const int spacing = LineSpacing();
    int top = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, top));
        top += spacing;
    }
    layout->endLayout();
    return layout;
}

QSize WrappingLabel::SizeForWidth(int width) const {
    const QRect area = TextArea();
    const int horizontalExtra = this->width() - area.width();
    const int verticalExtra = height() - area.height();
    const std::unique_ptr<QTextLayout> layout = LayOut(std::max(width - horizontalExtra, 1));
    qreal widest = 0;
    for (int i = 0; i < layout->lineCount(); ++i) widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    const int textWidth = static_cast<int>(std::ceil(widest));
    const int textHeight = layout->lineCount() * LineSpacing();
    return QSize(textWidth + horizontalExtra, textHeight + verticalExtra).expandedTo(minimumSize());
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

QStringList WrappingLabel::ShownLines(const QTextLayout& layout) const {
    const QRect area = TextArea();
    const QString& shown = layout.text();
    const int room = std::max(area.height() / std::max(LineSpacing(), 1), 1);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (layout.lineCount() > room && i + 1 == room) {
            // The last line that shows takes the rest of the text, cut where it stops fitting.
            const QFontMetrics metrics(font(), this);
            QString rest = shown.mid(line.textStart()).trimmed();
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            QString last = metrics.elidedText(rest, Qt::ElideRight, area.width());
            if (last == rest) {
                // What does not show are only the text's own line breaks: the cut is marked all the same.
                const QString marked = rest + Ellipsis;
                last = metrics.horizontalAdvance(marked) <= area.width()
                           ? marked
                           : metrics.elidedText(marked + Ellipsis, Qt::ElideRight, area.width());
            }
            lines.append(last);
            break;
        }
        QString text = shown.mid(line.textStart(), line.textLength());
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines.append(text.trimmed());
    }
    return lines;
}

QString WrappingLabel::ShownText() const {
    if (!isVisible() || !BreaksWords()) return text();  // not laid out: nothing is cut yet
    const std::unique_ptr<QTextLayout> layout = LayOut(TextArea().width());
    if (layout->lineCount() * LineSpacing() <= TextArea().height()) return text();
    return ShownLines(*layout).join(QLatin1Char('\n'));
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
    if (!BreaksWords()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = TextArea();
    const std::unique_ptr<QTextLayout> layout = LayOut(area.width());
    const int spacing = LineSpacing();
    const int needed = layout->lineCount() * spacing;
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    if (needed <= area.height()) {
        int top = area.top();
        if (alignment() & Qt::AlignVCenter) top += (area.height() - needed) / 2;
        if (alignment() & Qt::AlignBottom) top += area.height() - needed;
        layout->draw(&painter, QPointF(area.left(), top));
        return;
    }
    // Too little room: from the top, the lines that fit whole, the last of them cut.
    const QStringList lines = ShownLines(*layout);
    for (int i = 0; i + 1 < lines.size(); ++i) layout->lineAt(i).draw(&painter, QPointF(area.left(), area.top()));
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    const QRect last(area.left(), area.top() + (static_cast<int>(lines.size()) - 1) * spacing, area.width(), spacing);
    painter.drawText(last, static_cast<int>(horizontal | Qt::AlignTop), lines.back());
}

}  // namespace quillmere::toolkit::detail
