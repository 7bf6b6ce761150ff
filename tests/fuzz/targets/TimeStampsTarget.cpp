// Time stamps "yyyyMMddHHmmss" and six-digit times "HHmmss".
//
// The input is the text given to the parsers and formatters; its first eight bytes are also taken
// as a tick count for the formatting of a date-time. The clock is fixed, with a fraction of a second,
// so that "the current time" is one known reading.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "data/SharedTexts.h"
#include "data/TextFormats.h"
#include "mapping/ValueTypes.h"
#include "tests/fuzz/support/ByteReader.h"
#include "tests/fuzz/support/CalendarOracle.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"

namespace quillmere::fuzz {
namespace {

using calendar::Moment;
using data::TextFormats;
using mapping::DateTime;

// 2024-02-29 07:05:09.1234567
const Moment ClockMoment{2024, 2, 29, 7, 5, 9};
// Not zero on purpose: a fallback that cut the clock to whole seconds would differ from the
// reading CheckParse compares with, while the stamps CheckNow expects must come out without this
// fraction.
constexpr std::int64_t ClockFraction = 1'234'567;

// Gives the tick count of a whole second, so any fraction has to be added afterwards.
DateTime AtMoment(const Moment& m) { return DateTime(calendar::SecondsOf(m) * calendar::TicksPerSecond); }

// Built once, on the first call. The installed clock and the expected values share this one
// reading, so they can be compared tick for tick.
const DateTime& ClockReading() {
    static const DateTime reading = AtMoment(ClockMoment).AddTicks(ClockFraction);
    return reading;
}

// The integer division drops the fraction of the second.
Moment MomentOf(const DateTime& t) { return calendar::MomentOfSeconds(t.Ticks() / calendar::TicksPerSecond); }

// A group of a six-digit time: its two characters as a number when both are digits, else 0.
int Group(std::string_view text, std::size_t at) {
    // A group cut off by the end of the text counts as 0, not as its single digit: "123" has the
    // groups 12, 0 and 0.
    if (at + 2 > text.size()) return 0;
    const char tens = text[at], ones = text[at + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
    return (tens - '0') * 10 + (ones - '0');
}

// Text in which the oracle reads no stamp must give the clock's full reading, fraction included;
// other text must give the oracle's moment and format back to the same digits.
void CheckParse(std::string_view text) {
    const DateTime parsed = TextFormats::ParseTimestamp(text);
    const std::optional<Moment> moment = calendar::ReadStamp(text);
    if (!moment) {
        Check(parsed == ClockReading(), [&] {
            return fmt::format("ParseTimestamp({}) gave {}, not the current time {}", Shown(text),
                               parsed.ToText(), ClockReading().ToText());
        });
        return;
    }
    Check(parsed == AtMoment(*moment), [&] {
        return fmt::format("ParseTimestamp({}) gave {}, expected {}", Shown(text), parsed.ToText(),
                           calendar::Stamp(*moment));
    });
    // Only the first 14 characters are compared, since a formatted stamp has no more than those.
    Check(TextFormats::ToTimestamp(parsed) == text.substr(0, 14), [&] {
        return fmt::format("ToTimestamp(ParseTimestamp({})) is {}", Shown(text),
                           TextFormats::ToTimestamp(parsed));
    });
}

// A readable stamp must come back two seconds earlier, with borrows running through the calendar:
// "20240301000001" becomes "20240229235959". Other text must come back unchanged.
void CheckShift(std::string_view text) {
    const std::string shifted = TextFormats::ShiftTimestamp(text);
    const std::optional<Moment> moment = calendar::ReadStamp(text);
    std::string expected(text);
    // A moment less than two seconds after the start of the count has no moment two seconds before
    // it, so its text is expected unchanged.
    if (moment && calendar::SecondsOf(*moment) >= 2)
        expected = calendar::Stamp(calendar::MomentOfSeconds(calendar::SecondsOf(*moment) - 2));
    Check(shifted == expected, [&] {
        return fmt::format("ShiftTimestamp({}) gave {}, expected {}", Shown(text), Shown(shifted),
                           Shown(expected));
    });
}

void CheckSixDigits(const std::optional<std::string>& text) {
    const std::string shown = TextFormats::FormatSixDigits(text);
    const std::string rounded = TextFormats::FormatSixDigitsRounded(text);
    const std::string what = text ? Shown(*text) : std::string("no value");
    // A missing value and an empty text are treated alike, but each formatter has its own
    // placeholder for them.
    if (!text || text->empty()) {
        Check(shown == data::NoTimeText,
              [&] { return fmt::format("FormatSixDigits({}) gave {}", what, Shown(shown)); });
        Check(rounded == data::EmptyTimeText,
              [&] { return fmt::format("FormatSixDigitsRounded({}) gave {}", what, Shown(rounded)); });
        return;
    }
    // Each group is read by itself and no range is checked: "12x456" gives 12:00:56, and "997799"
    // gives 99:77:99.
    const int hour = Group(*text, 0), minute = Group(*text, 2), second = Group(*text, 4);
    const std::string expectedShown = fmt::format("{:02}:{:02}:{:02}", hour, minute, second);
    Check(shown == expectedShown, [&] {
        return fmt::format("FormatSixDigits({}) gave {}, expected {}", what, Shown(shown), expectedShown);
    });
    // The minute is rounded up from 30 seconds on and never carried into the hour.
    const std::string expectedRounded = fmt::format("{:02}:{:02}", hour, minute + (second >= 30 ? 1 : 0));
    // For "125930" the expected text is therefore "12:60".
    Check(rounded == expectedRounded, [&] {
        return fmt::format("FormatSixDigitsRounded({}) gave {}, expected {}", what, Shown(rounded),
                           expectedRounded);
    });
}

void CheckSeparated(std::string_view text) {
    // Only the length and the two colons count, so "ab:cd:ef" is accepted too.
    const bool expected = text.size() == 8 && text[2] == ':' && text[5] == ':';
    Check(TextFormats::IsSeparatedTime(text) == expected,
          [&] { return fmt::format("IsSeparatedTime({}) is wrong", Shown(text)); });
}

// A date-time from the input's first bytes formats as its own calendar fields, drops the fraction of
// a second, and parses back to the same second.
void CheckFormat(ByteReader& reader) {
    const auto raw = reader.Bits<std::uint64_t>();
    // The remainder is taken unsigned, so it is never negative, and the added 1 lets MaxTicks
    // itself be reached.
    const DateTime t(static_cast<std::int64_t>(raw % static_cast<std::uint64_t>(DateTime::MaxTicks + 1)));
    const std::string stamp = TextFormats::ToTimestamp(t);
    const std::string expected = calendar::Stamp(MomentOf(t));
    Check(stamp == expected,
          [&] { return fmt::format("ToTimestamp({}) gave {}, expected {}", t.ToText(), stamp, expected); });
    const DateTime back = TextFormats::ParseTimestamp(stamp);
    // The stamp holds no fraction, so the expected value is t with its ticks beyond the whole
    // second taken off.
    Check(back.Ticks() == t.Ticks() - t.Ticks() % calendar::TicksPerSecond,
          [&] { return fmt::format("{} parsed back to {}", stamp, back.ToText()); });
}

void CheckNow(std::string_view value) {
    const std::string stamp = calendar::Stamp(ClockMoment);
    Check(TextFormats::NowTimestamp() == stamp, "NowTimestamp is not the clock's reading");
    // The parts must be cuts of the same stamp: "20240229070509" splits into "20240229" and
    // "070509".
    const auto parts = TextFormats::NowParts();
    Check(parts.TimeStamp == stamp && parts.DayKey == stamp.substr(0, 8) &&
              parts.SixDigitTime == stamp.substr(8),
          "NowParts is not the clock's reading");
    // The value is expected as it stands, with nothing escaped: "a;b" gives "20240229070509;a;b"
    // and a line feed.
    const std::string expected = stamp + ";" + std::string(value) + "\n";
    const std::string withNow = TextFormats::FormatWithNow(value);
    Check(withNow == expected,
          [&] { return fmt::format("FormatWithNow({}) gave {}", Shown(value), Shown(withNow)); });
}

}  // namespace

int FuzzTimeStamps(const std::uint8_t* data, std::size_t size) {
    // The static makes the clock be set once, on the first input, and before the checks below that
    // depend on it.
    static const bool clockFixed = [] {
        TextFormats::SetClockForTesting([] { return ClockReading(); });
        return true;
    }();
    (void)clockFixed;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckParse(text);
    CheckShift(text);
    CheckSixDigits(std::string(text));
    // Input bytes always make a text, perhaps an empty one, so the missing value needs a call of
    // its own.
    CheckSixDigits(std::nullopt);
    CheckSeparated(text);
    CheckNow(text);
    // Starts again at the first byte, so the tick count overlaps the text checked above.
    ByteReader reader(data, size);
    CheckFormat(reader);
    return 0;
}

}  // namespace quillmere::fuzz
