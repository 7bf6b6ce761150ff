#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::data {

struct HistoryRow;

// The text block of an upload, as agreed with the service: one line per piece, fields separated by
// ';' (the header's layout is TextFormats::StampedValueFormat).
//
//   <14-digit time stamp>;<upload mark>          header, the moment the block is built
//   <14-digit time stamp>;<text>;<note>          one line per history row, in the rows' order
//   {end}                                        closing line
//   {device};<device identifier>                 device line
//
// Every value is escaped before it is placed (see EscapeValue), so a value typed by the user or sent
// by the service can neither add a line nor shift a field; a value that is missing is written as
// the empty text.
class UploadBlock {
public:
    // {0} the row's time as a 14-digit time stamp, {1} its text, {2} its note.
    static constexpr std::string_view RowPieceFormat = "{0};{1};{2}\n";
    static constexpr std::string_view ClosingPieceFormat = "{{end}}\n";
    // {0} the device identifier.
    static constexpr std::string_view DevicePieceFormat = "{{device}};{0}\n";

    // The value with "\" written as "\\", ';' as "\;", a line feed as "\n" and a carriage return as
    // "\r"; the empty text for a missing value.
    static std::string EscapeValue(const std::optional<std::string>& value);

    static std::string Header(const std::optional<std::string>& uploadMark);
    static std::string RowPiece(const HistoryRow& row);
    static std::string ClosingPiece();
    static std::string DevicePiece(const std::optional<std::string>& deviceIdentifier);

    // Header, one piece per row, closing piece and device piece, directly after one another.
    static std::string Build(const std::optional<std::string>& uploadMark, const std::vector<HistoryRow>& rows,
                             const std::optional<std::string>& deviceIdentifier);

    // The length of the text in UTF-16 code units, as the service counts the text it receives: a
    // character outside the basic plane counts 2, an ill-formed byte sequence one (its U+FFFD).
    static std::size_t CountUtf16Units(std::string_view text);
};

}  // namespace quillmere::data
