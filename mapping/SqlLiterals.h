#pragma once

// SQL pieces shared by the statements the layer builds (table declarations, inserts, updates,
// typed queries). Names are always written through QuoteIdentifier, never spliced in raw.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere::mapping::sql {

inline constexpr std::string_view PlaceholderText = "?";
inline constexpr std::string_view IdentifierQuote = "\"";
inline constexpr std::string_view OpenParenText = "(";
inline constexpr std::string_view CloseParenText = ")";
inline constexpr std::string_view SpaceText = " ";
inline constexpr std::string_view ListSeparator = ", ";
// The insert modifier that turns an insert into an insert-or-replace.
inline constexpr std::string_view ReplaceModifierText = "OR REPLACE";

// The name between IdentifierQuote characters, each quote inside it doubled, so that any text is
// taken as one name and never as SQL.
inline std::string QuoteIdentifier(std::string_view name) {
    std::string quoted(IdentifierQuote);
    for (char c : name) {
        if (c == IdentifierQuote[0]) quoted += c;
        quoted += c;
    }
    quoted += IdentifierQuote;
    return quoted;
}

// `count` placeholders separated as a list: "?, ?, ?".
inline std::string Placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ListSeparator;
        text += PlaceholderText;
    }
    return text;
}

}  // namespace quillmere::mapping::sql
