/*
 * Builds the upload text piece by piece: Build joins the pieces in the order the block needs, and
 * the pieces that carry free text pass it through EscapeValue before formatting. Nothing is kept
 * between calls, and the clock is read once per block, by Header. CountUtf16Units stands apart and
 * only measures a text.
 */
#include "data/UploadBlock.h"

#include <fmt/format.h>

#include "data/HistoryRow.h"
#include "data/TextFormats.h"
#include "data/Utf8Text.h"

namespace quillmere::data {

std::string UploadBlock::EscapeValue(const std::optional<std::string>& value) {
    std::string escaped;
    if (!value) return escaped;
    escaped.reserve(value->size());
    // Going byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
    // above, so none matches a case.
    for (const char c : *value) {
        switch (c) {
            // Without this, a typed backslash and "n" would look the same as an escaped line feed.
            case '\\': escaped += "\\\\"; break;
            case ';': escaped += "\\;"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped.push_back(c); break;
        }
    }
    return escaped;
}

std::string UploadBlock::Header(const std::optional<std::string>& uploadMark) {
    return TextFormats::FormatWithNow(EscapeValue(uploadMark));
}

std::string UploadBlock::RowPiece(const HistoryRow& row) {
    return fmt::format(fmt::runtime(RowPieceFormat), TextFormats::ToTimestamp(row.Time), EscapeValue(row.Text),
                       EscapeValue(row.Note));
}

// Formatting without arguments still matters: it turns the doubled braces into single ones, giving
// "{end}".
std::string UploadBlock::ClosingPiece() { return fmt::format(fmt::runtime(ClosingPieceFormat)); }

std::string UploadBlock::DevicePiece(const std::optional<std::string>& deviceIdentifier) {
    return fmt::format(fmt::runtime(DevicePieceFormat), EscapeValue(deviceIdentifier));
}

std::string UploadBlock::Build(const std::optional<std::string>& uploadMark, const std::vector<HistoryRow>& rows,
                               const std::optional<std::string>& deviceIdentifier) {
    std::string block = Header(uploadMark);
    for (const HistoryRow& row : rows) block += RowPiece(row);
    block += ClosingPiece();
    block += DevicePiece(deviceIdentifier);
    return block;
}

std::size_t UploadBlock::CountUtf16Units(std::string_view text) {
    // Counted on the text as a UTF-8 decoder reads it, so ill-formed bytes count as their U+FFFD.
    const std::string decoded = Utf8Text::Sanitize(text);
    std::size_t units = 0;
    for (const char c : decoded) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;  // continuation bytes add nothing
        // A lead byte from 0xF0 on starts a four-byte character, a surrogate pair in UTF-16: "a"
        // and U+1F600 give 1 + 2 = 3.
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace quillmere::data
