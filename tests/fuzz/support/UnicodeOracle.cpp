/*
 * Decodes UTF-8 by arithmetic on ranges of values instead of a table of permitted bytes. Decode
 * takes the form announced by the lead byte, lengthens the prefix while it can still become a
 * scalar value, and then either computes the value or puts in one replacement character. Encode
 * turns scalar values back into bytes, and the remaining functions work on code points already
 * decoded. Nothing is kept between calls.
 */
#include "tests/fuzz/support/UnicodeOracle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace quillmere::fuzz::unicode {
namespace {

struct Form {
    std::size_t Length;  // bytes of the whole sequence
    char32_t Lowest;     // the smallest scalar value this length may encode (shorter is overlong)
    char32_t Highest;
};

// The form a lead byte announces by its high bits, or none (a continuation byte, or 11111xxx).
std::optional<Form> FormOf(unsigned char lead) {
    if ((lead & 0x80) == 0x00) return Form{1, 0x0, 0x7F};
    if ((lead & 0xE0) == 0xC0) return Form{2, 0x80, 0x7FF};
    if ((lead & 0xF0) == 0xE0) return Form{3, 0x800, 0xFFFF};
    if ((lead & 0xF8) == 0xF0) return Form{4, 0x10000, 0x10FFFF};
    return std::nullopt;
}

// The lead of a longer sequence spends length + 1 bits on its mark, leaving 5, 4 or 3 bits for
// lengths 2, 3 and 4; a single byte spends just one.
unsigned PayloadBitsOfLead(std::size_t length) { return length == 1 ? 7 : 7 - length; }

// Whether bytes[0, count) begins the encoding of at least one scalar value of the form: the payload
// bits given so far, with every bit still to come either all 0 or all 1, span a range of values that
// must meet the form's range outside the surrogates.
bool BeginsScalar(std::string_view bytes, std::size_t count, const Form& form) {
    // Needs count between 1 and form.Length, or the subtraction for the missing bits would wrap
    // around.
    std::uint32_t known = static_cast<unsigned char>(bytes[0]) & ((1u << PayloadBitsOfLead(form.Length)) - 1);
    for (std::size_t i = 1; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) != 0x80) return false;
        known = known << 6 | (byte & 0x3F);
    }
    const unsigned missingBits = 6 * static_cast<unsigned>(form.Length - count);
    const std::uint32_t low = known << missingBits;
    const std::uint32_t high = low | ((1u << missingBits) - 1);
    // For E0 80 the span is 0 to 0x3F, below the lowest value 0x800, so the overlong form is
    // refused at its second byte. For F4 90 it starts at 0x110000, above the highest value.
    const std::uint32_t from = std::max<std::uint32_t>(low, form.Lowest);
    const std::uint32_t to = std::min<std::uint32_t>(high, form.Highest);
    if (from > to) return false;
    // ED alone spans 0xD000 to 0xDFFF and may still become a scalar value, while ED A0 spans
    // 0xD800 to 0xD83F, all surrogates, and is refused.
    const bool allSurrogates = from >= 0xD800 && to <= 0xDFFF;
    return !allSurrogates;
}

// Checks nothing itself: all form.Length bytes must be present and have passed BeginsScalar, as
// Decode ensures.
char32_t ValueOf(std::string_view bytes, const Form& form) {
    std::uint32_t value = static_cast<unsigned char>(bytes[0]) & ((1u << PayloadBitsOfLead(form.Length)) - 1);
    for (std::size_t i = 1; i < form.Length; ++i)
        value = value << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return value;
}

// The size must match the number of entries, since a larger one would fill up with zeros and make
// U+0000 white space.
constexpr std::array<char32_t, 25> WhiteSpaces = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

}  // namespace

Decoded Decode(std::string_view bytes) {
    Decoded decoded;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        const auto form = FormOf(static_cast<unsigned char>(rest[0]));
        std::size_t valid = 0;  // the longest prefix that begins a scalar value
        if (form) {
            // The bound by rest.size() handles a sequence cut off by the end of the input, which
            // leaves valid short of the form's length.
            for (std::size_t count = 1; count <= std::min(form->Length, rest.size()); ++count) {
                if (!BeginsScalar(rest, count, *form)) break;
                valid = count;
            }
        }
        if (form && valid == form->Length) {
            decoded.CodePoints.push_back(ValueOf(rest, *form));
            at += valid;
        } else {
            decoded.CodePoints.push_back(ReplacementCharacter);
            // A U+FFFD properly encoded in the input takes the other branch, so this flag is what
            // tells the two apart.
            decoded.HadIllFormedBytes = true;
            // E2 82 41 has a valid prefix of 2, giving one replacement and then the letter A. A
            // stray 80 has a prefix of 0, and the minimum of 1 keeps the loop moving.
            at += std::max<std::size_t>(valid, 1);
        }
    }
    return decoded;
}

// Does not test for surrogates or values above 0x10FFFF, so the caller must pass scalar values.
// U+20AC takes the third branch and gives E2 82 AC.
std::string Encode(const std::vector<char32_t>& codePoints) {
    std::string text;
    for (const char32_t c : codePoints) {
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | c >> 6));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | c >> 12));
            text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | c >> 18));
            text.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

bool IsWhiteSpace(char32_t c) {
    return std::find(WhiteSpaces.begin(), WhiteSpaces.end(), c) != WhiteSpaces.end();
}

std::vector<char32_t> Trimmed(std::vector<char32_t> codePoints) {
    while (!codePoints.empty() && IsWhiteSpace(codePoints.back())) codePoints.pop_back();
    // The end was trimmed first, so a text of nothing but white space is already empty here and
    // the erase removes nothing.
    const auto first = std::find_if_not(codePoints.begin(), codePoints.end(), IsWhiteSpace);
    codePoints.erase(codePoints.begin(), first);
    return codePoints;
}

std::size_t Utf16Units(const std::vector<char32_t>& codePoints) {
    std::size_t units = 0;
    // Values from 0x10000 up need a surrogate pair, so "A" followed by U+1F600 counts 1 + 2 = 3.
    for (const char32_t c : codePoints) units += c >= 0x10000 ? 2 : 1;
    return units;
}

}  // namespace quillmere::fuzz::unicode
