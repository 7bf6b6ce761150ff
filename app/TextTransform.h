#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere::app {

namespace detail {

// Length in bytes of the white-space character that starts at text[at], or 0 when none starts there.
// White space is Unicode's White_Space set, written in UTF-8.
inline std::size_t SpaceLengthAt(std::string_view text, std::size_t at) {
    static constexpr std::array<std::string_view, 25> Spaces = {
        " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    const std::string_view rest = text.substr(at);
    for (const std::string_view space : Spaces) {
        if (rest.starts_with(space)) return space.size();
    }
    return 0;
}

inline std::size_t SpaceLengthBefore(std::string_view text, std::size_t end) {
    // A UTF-8 white-space character is at most three bytes long.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (SpaceLengthAt(text.substr(0, end), end - length) == length) return length;
    }
    return 0;
}

}  // namespace detail

// The one transformation a typed text goes through before it is compared with a fixed text: the
// settings page's code check and the data-entry page's item kind test both use it, so the two can
// never disagree about what counts as the same text. It removes white space around the text and
// keeps everything between unchanged.
inline std::string TransformText(std::string_view text) {
    std::size_t begin = 0;
    while (const std::size_t length = detail::SpaceLengthAt(text, begin)) begin += length;
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = detail::SpaceLengthBefore(text, end);
        if (length == 0) break;
        end -= length;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace quillmere::app
