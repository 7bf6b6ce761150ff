#pragma once

#include <string>
#include <string_view>

namespace quillmere::data {

// Decoding of outside bytes as UTF-8 text.
class Utf8Text {
public:
    // The bytes as valid UTF-8: every maximal ill-formed subsequence (stray continuation bytes,
    // overlong forms, surrogates, code points above U+10FFFF, truncated sequences) becomes U+FFFD.
    static std::string Sanitize(std::string_view bytes);
};

}  // namespace quillmere::data
