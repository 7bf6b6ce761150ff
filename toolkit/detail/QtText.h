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

// A control's text as the user reads it, in quotes, for a notice: a single "&" marks a shortcut and
// is not shown, "&&" shows as "&". Empty for an empty text.
inline std::string Quoted(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown.push_back(text[i]);
    }
    return shown.empty() ? std::string() : "\u201C" + shown + "\u201D";
}

QFont FontFor(NamedSize size);
Qt::Alignment HorizontalAlignmentOf(TextAlignment alignment);
Qt::Alignment VerticalAlignmentOf(TextAlignment alignment);

}  // namespace quillmere::toolkit::detail
