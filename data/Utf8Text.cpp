#include "data/Utf8Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quillmere::data {
namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// Unicode's White_Space characters, in UTF-8. In valid UTF-8 a match of a whole encoding at either
// end of a text is that character: no ASCII byte and no lead byte is ever part of another character.
constexpr std::array<std::string_view, 25> WhiteSpaces = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

// Length in bytes of the white-space character that starts (or ends) the text, or 0 when none does.
std::size_t LeadingSpaceLength(std::string_view text) {
    for (const std::string_view space : WhiteSpaces) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t TrailingSpaceLength(std::string_view text) {
    for (const std::string_view space : WhiteSpaces) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

// Length of the well-formed sequence starting at bytes[at], or 0 when it is ill-formed; in that
// case `consumed` tells how many bytes make up the maximal ill-formed subpart (at least 1).
std::size_t WellFormedLength(std::string_view bytes, std::size_t at, std::size_t& consumed) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const unsigned char next = byte(at + i);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return 0;
        consumed = i + 1;
    }
    return length;
}

// Where the well-formed run that starts at bytes[at] ends: at the first ill-formed subsequence, or
// at the end. Text is mostly ASCII, so runs of it are passed over eight bytes at a time.
std::size_t WellFormedEnd(std::string_view bytes, std::size_t at) {
    constexpr std::uint64_t HighBits = 0x8080808080808080U;
    while (at < bytes.size()) {
        std::uint64_t eight = 0;
        if (bytes.size() - at >= sizeof eight) {
            std::memcpy(&eight, bytes.data() + at, sizeof eight);
            if ((eight & HighBits) == 0) {
                at += sizeof eight;
                continue;
            }
        }
        std::size_t consumed = 0;
        const std::size_t length = WellFormedLength(bytes, at, consumed);
        if (length == 0) return at;
        at += length;
    }
    return at;
}

}  // namespace

std::string Utf8Text::Sanitize(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t end = WellFormedEnd(bytes, at);
        text.append(bytes.substr(at, end - at));
        if (end == bytes.size()) return text;
        std::size_t consumed = 0;
        WellFormedLength(bytes, end, consumed);
        text.append(ReplacementCharacter);
        at = end + consumed;
    }
}

std::string Utf8Text::Sanitize(std::string&& bytes) {
    if (IsWellFormed(bytes)) return std::move(bytes);
    return Sanitize(std::string_view(bytes));
}

bool Utf8Text::IsWellFormed(std::string_view bytes) { return WellFormedEnd(bytes, 0) == bytes.size(); }

std::string_view Utf8Text::TrimWhiteSpace(std::string_view text) {
    while (const std::size_t length = LeadingSpaceLength(text)) text.remove_prefix(length);
    while (const std::size_t length = TrailingSpaceLength(text)) text.remove_suffix(length);
    return text;
}

namespace {
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }
}  // namespace

std::size_t Utf8Text::CodePointCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::string Utf8Text::Shortened(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && IsContinuationByte(text[cut])) --cut;
    while (cut > 0 && text[cut - 1] == ' ') --cut;
    text.erase(cut);
    return text + "\u2026";
}

}  // namespace quillmere::data
