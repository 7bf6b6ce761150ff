#include "data/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmere::data {
namespace {

constexpr const char* Fffd = "\xEF\xBF\xBD";

struct SanitizeCase {
    std::string input, expected;
};

std::vector<SanitizeCase> SanitizeCases() {
    const std::string f = Fffd;
    return {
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
        {"\xFF\xC3\xA9\xE2\x82\xAC\x80\x80", f + "\xC3\xA9\xE2\x82\xAC" + f + f},
    };
}

TEST(Utf8TextTest, SanitizeKeepsValidTextAndReplacesEachIllFormedPart) {
    for (const SanitizeCase& c : SanitizeCases()) EXPECT_EQ(Utf8Text::Sanitize(c.input), c.expected);
}

// ASCII runs are passed over several bytes at a time: every part is found wherever it stands in one,
// and text that needs no cleaning is handed back as it is.
TEST(Utf8TextTest, SanitizeFindsEveryPartWhereverItStandsAmongPlainBytes) {
    for (const SanitizeCase& c : SanitizeCases()) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (const std::size_t after : {0, 1, 7, 8, 9, 16}) {
                const std::string input = std::string(before, 'a') + c.input + std::string(after, 'b');
                const std::string expected = std::string(before, 'a') + c.expected + std::string(after, 'b');
                SCOPED_TRACE(::testing::Message() << before << " before, " << after << " after: " << c.input);
                EXPECT_EQ(Utf8Text::Sanitize(std::string_view(input)), expected);
                EXPECT_EQ(Utf8Text::Sanitize(std::string(input)), expected);
                EXPECT_EQ(Utf8Text::IsWellFormed(input), input == expected);
            }
        }
    }
}

TEST(Utf8TextTest, IsWellFormedRefusesEveryIllFormedPart) {
    EXPECT_TRUE(Utf8Text::IsWellFormed(""));
    EXPECT_TRUE(Utf8Text::IsWellFormed("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_TRUE(Utf8Text::IsWellFormed(std::string("nul\0kept", 8)));  // well-formed, if untypeable
    for (const std::string bad :
         {"\x80", "a\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "x\xE2\x82", "\xE2\x82x", "\xFF"}) {
        EXPECT_FALSE(Utf8Text::IsWellFormed(bad)) << bad;
    }
}

TEST(Utf8TextTest, TrimWhiteSpaceRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string_view text, expected;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"\u0085\u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000", ""},
        {"\u00A0\u3000line\u2003\r", "line"},
        {"two\u00A0words  here", "two\u00A0words  here"},
        {"\u00E9t\u00E9\u00A0", "\u00E9t\u00E9"},  // the letter before the space keeps both of its bytes
        {"\u200Bzero\u200B", "\u200Bzero\u200B"},  // zero-width space and
        {"\uFEFFmark", "\uFEFFmark"},                // byte-order mark are no white space
        {"\u3001x\u3002", "\u3001x\u3002"},          // ideographic comma and full stop share U+3000's first bytes
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Text::TrimWhiteSpace(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quillmere::data
