#pragma once

// UTF-8 std::string <-> QString, and the font for a named size.

#include <QFont>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/LayoutOptions.h"
#include "toolkit/NamedSize.h"

namespace quillmere::toolkit::detail {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToStdString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QFont FontFor(NamedSize size);
Qt::Alignment HorizontalAlignmentOf(TextAlignment alignment);
Qt::Alignment VerticalAlignmentOf(TextAlignment alignment);

}  // namespace quillmere::toolkit::detail
