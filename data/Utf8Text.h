#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere::data {

// UTF-8 text: decoding of outside bytes, and the white-space trim that every comparison of a typed or
// downloaded text with a fixed text goes through.
class Utf8Text {
public:
    // The bytes as valid UTF-8: every maximal ill-formed subsequence (stray continuation bytes,
    // overlong forms, surrogates, code points above U+10FFFF, truncated sequences) becomes U+FFFD.
    static std::string Sanitize(std::string_view bytes);
    // The same, handing the bytes back as they are when they are well-formed already.
    static std::string Sanitize(std::string&& bytes);

    // Whether the bytes are well-formed UTF-8 throughout (none of the subsequences above).
    static bool IsWellFormed(std::string_view bytes);

    // The text without the white space at its two ends, where white space is Unicode's White_Space
    // set (ASCII blanks and line ends, NEL, no-break space, the typographic spaces, line and paragraph
    // separators, ideographic space ...); everything between stays as it is. The one trim of the
    // system: the pages' text transformation and the list import's line transform are this.
    static std::string_view TrimWhiteSpace(std::string_view text);
    // The number of code points of well-formed UTF-8: every byte but a continuation byte starts one.
    static std::size_t CodePointCount(std::string_view text);
    // The text cut to at most `limit` bytes, never inside a character, without the spaces before the
    // cut, and marked by an ellipsis; the text itself when it fits.
    static std::string Shortened(std::string text, std::size_t limit);
};

}  // namespace quillmere::data
