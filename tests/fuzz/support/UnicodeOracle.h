#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 as the Unicode standard defines it, written from the encoding itself and not from the
// project's decoder, so that the two can be held against each other.
namespace quillmere::fuzz::unicode {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

struct Decoded {
    std::vector<char32_t> CodePoints;
    // Whether any byte was not part of a well-formed sequence (and so was replaced).
    bool HadIllFormedBytes = false;
};

// The code points of the bytes. Each maximal subpart of an ill-formed sequence (the longest run of
// bytes that begins some well-formed sequence, or one byte when none does) becomes one U+FFFD.
Decoded Decode(std::string_view bytes);

// The UTF-8 encoding of scalar values.
std::string Encode(const std::vector<char32_t>& codePoints);

// Whether the code point has Unicode's White_Space property.
bool IsWhiteSpace(char32_t c);

// The code points without White_Space ones at either end.
std::vector<char32_t> Trimmed(std::vector<char32_t> codePoints);

// The number of UTF-16 code units the code points take.
std::size_t Utf16Units(const std::vector<char32_t>& codePoints);

}  // namespace quillmere::fuzz::unicode
