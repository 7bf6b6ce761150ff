/*
 * Turns named sizes and text alignments into the Qt fonts and flags that widgets take; each font
 * keeps the application font's family and style.
 */
#include <QApplication>

#include "toolkit/NamedSize.h"
#include "toolkit/detail/QtText.h"

namespace quillmere::toolkit {

double PointSizeOf(NamedSize size) {
    switch (size) {
        case NamedSize::Micro: return 8;
        case NamedSize::Small: return 10;
        case NamedSize::Medium: return 14;
        case NamedSize::Large: return 18;
        case NamedSize::Default: break;
    }
    // Qt reports -1 for a font sized in pixels; 12 then stands in, since FontFor must pass
    // setPointSizeF a size above zero.
    const double applicationSize = QApplication::font().pointSizeF();
    return applicationSize > 0 ? applicationSize : 12;
}

namespace detail {

QFont FontFor(NamedSize size) {
    QFont font = QApplication::font();
    font.setPointSizeF(PointSizeOf(size));
    return font;
}

Qt::Alignment HorizontalAlignmentOf(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::Center: return Qt::AlignHCenter;
        case TextAlignment::End: return Qt::AlignRight;
        case TextAlignment::Start: break;
    }
    // Without Qt::AlignAbsolute, a label in a right-to-left layout mirrors this, so Start becomes
    // the right edge.
    return Qt::AlignLeft;
}

Qt::Alignment VerticalAlignmentOf(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::Start: return Qt::AlignTop;
        case TextAlignment::End: return Qt::AlignBottom;
        case TextAlignment::Center: break;
    }
    return Qt::AlignVCenter;
}

}  // namespace detail
}  // namespace quillmere::toolkit
