#include "data/Utf8Text.h"

#include <gtest/gtest.h>

namespace quillmere::data {
namespace {

constexpr const char* Fffd = "\xEF\xBF\xBD";

TEST(Utf8TextTest, SanitizeKeepsValidTextAndReplacesEachIllFormedPart) {
    struct Case {
        std::string input, expected;
    };
    const std::string f = Fffd;
    const Case cases[] = {
        {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
        {"\x80", f},                                   // stray continuation byte
        {"\xC0\xAF", f + f},                           // overlong two-byte form
        {"\xE0\x80\xAF", f + f + f},                   // overlong three-byte form
        {"\xED\xA0\x80", f + f + f},                   // surrogate
        {"\xF4\x90\x80\x80", f + f + f + f},           // above U+10FFFF
        {"\xE2\x82", f},                               // truncated at the end
        {"\xE2\x82x", f + "x"},                        // truncated before a plain byte
        {"\xF0\x9F\x98", f},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Text::Sanitize(c.input), c.expected);
}

}  // namespace
}  // namespace quillmere::data
