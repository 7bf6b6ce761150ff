// A reply's bytes as the web client decodes them: every ill-formed UTF-8 sequence becomes U+FFFD,
// well-formed text passes unchanged, and decoding the result again changes nothing. The white-space
// trim (the list lines' and typed texts' transformation) and the upload's UTF-16 count read the same
// code points.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "data/UploadBlock.h"
#include "data/Utf8Text.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"
#include "tests/fuzz/support/UnicodeOracle.h"

namespace quillmere::fuzz {

int FuzzReplyDecoding(const std::uint8_t* data, std::size_t size) {
    using data::Utf8Text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const unicode::Decoded expected = unicode::Decode(bytes);
    const std::string text = Utf8Text::Sanitize(bytes);
    const std::string expectedText = unicode::Encode(expected.CodePoints);
    Check(text == expectedText, [&] {
        return fmt::format("decoded {} as {}, expected {}", Shown(bytes), Shown(text), Shown(expectedText));
    });
    Check(Utf8Text::IsWellFormed(bytes) == !expected.HadIllFormedBytes,
          [&] { return fmt::format("IsWellFormed({}) is {}", Shown(bytes), Utf8Text::IsWellFormed(bytes)); });
    Check(Utf8Text::IsWellFormed(text),
          [&] { return fmt::format("the decoded text {} is not well-formed", Shown(text)); });
    Check(Utf8Text::Sanitize(text) == text,
          [&] { return fmt::format("decoding {} again changed it", Shown(text)); });

    const std::string trimmed(Utf8Text::TrimWhiteSpace(text));
    const std::string expectedTrim = unicode::Encode(unicode::Trimmed(expected.CodePoints));
    Check(trimmed == expectedTrim, [&] {
        return fmt::format("trimmed {} to {}, expected {}", Shown(text), Shown(trimmed), Shown(expectedTrim));
    });

    const std::size_t units = data::UploadBlock::CountUtf16Units(bytes);
    const std::size_t expectedUnits = unicode::Utf16Units(expected.CodePoints);
    Check(units == expectedUnits, [&] {
        return fmt::format("{} counts {} UTF-16 units, expected {}", Shown(bytes), units, expectedUnits);
    });
    return 0;
}

}  // namespace quillmere::fuzz
