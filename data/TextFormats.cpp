#include "data/TextFormats.h"

#include "data/SharedTexts.h"

#include <fmt/format.h>

#include <utility>

namespace quillmere::data {
namespace {

// Year in four digits, then month, day, hour, minute and second in two, nothing between them.
constexpr std::string_view TimestampFormat = "{:04}{:02}{:02}{:02}{:02}{:02}";
constexpr std::size_t TimestampLength = 14;
constexpr std::int64_t ShiftSeconds = -2;

static_assert(TextFormats::ShownTimeFormat[5] == TimeSeparator && TextFormats::ShownTimeFormat[11] == TimeSeparator);
static_assert(TextFormats::PaneTimeFormat[5] == TimeSeparator);

TextFormats::Clock& CurrentClock() {
    static TextFormats::Clock clock;
    return clock;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of text[at, at + length), or nothing when it is missing or not all digits.
std::optional<int> DigitGroup(std::string_view text, std::size_t at, std::size_t length) {
    if (at + length > text.size()) return std::nullopt;
    int value = 0;
    for (char c : text.substr(at, length)) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The six fields of a 14-digit stamp, or nothing when it is not a real date and time.
std::optional<mapping::DateTime> ReadTimestamp(std::string_view text) {
    if (text.size() < TimestampLength) return std::nullopt;
    const auto year = DigitGroup(text, 0, 4), month = DigitGroup(text, 4, 2), day = DigitGroup(text, 6, 2);
    const auto hour = DigitGroup(text, 8, 2), minute = DigitGroup(text, 10, 2), second = DigitGroup(text, 12, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    try {
        return mapping::DateTime(*year, *month, *day, *hour, *minute, *second);
    } catch (...) {
        return std::nullopt;
    }
}

struct SixDigits {
    int Hour, Minute, Second;
};

SixDigits ReadSixDigits(std::string_view text) {
    return {DigitGroup(text, 0, 2).value_or(0), DigitGroup(text, 2, 2).value_or(0), DigitGroup(text, 4, 2).value_or(0)};
}

bool HasNoTime(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

void TextFormats::SetClockForTesting(Clock clock) { CurrentClock() = std::move(clock); }

TextFormats::DateTime TextFormats::Now() {
    const Clock& clock = CurrentClock();
    return clock ? clock() : DateTime::Now();
}

std::string TextFormats::NowTimestamp() { return ToTimestamp(Now()); }

TimestampParts TextFormats::NowParts() {
    std::string stamp = NowTimestamp();
    return {stamp, stamp.substr(0, 8), stamp.substr(8, 6)};
}

std::string TextFormats::ToTimestamp(const DateTime& t) {
    return fmt::format(fmt::runtime(TimestampFormat), t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second());
}

TextFormats::DateTime TextFormats::ParseTimestamp(std::string_view text) {
    const DateTime now = Now();  // read first, so a bad text gives the time of the call
    return ReadTimestamp(text).value_or(now);
}

TextFormats::DateTime TextFormats::ShiftBack(const DateTime& t) { return t.AddSeconds(ShiftSeconds); }

std::string TextFormats::ShiftTimestamp(std::string_view text) {
    try {
        if (const auto t = ReadTimestamp(text)) return ToTimestamp(ShiftBack(*t));
    } catch (...) {
        // Before the first representable second: the text stays as it is.
    }
    return std::string(text);
}

std::string TextFormats::FormatSixDigits(const std::optional<std::string>& text) {
    if (HasNoTime(text)) return std::string(NoTimeText);
    const SixDigits time = ReadSixDigits(*text);
    return fmt::format(fmt::runtime(ShownTimeFormat), time.Hour, time.Minute, time.Second);
}

std::string TextFormats::FormatSixDigitsRounded(const std::optional<std::string>& text) {
    if (HasNoTime(text)) return std::string(EmptyTimeText);
    SixDigits time = ReadSixDigits(*text);
    if (time.Second >= 30) ++time.Minute;  // never carried into the hour
    return fmt::format(fmt::runtime(PaneTimeFormat), time.Hour, time.Minute);
}

bool TextFormats::IsSeparatedTime(std::string_view text) {
    return text.size() == 8 && text[2] == TimeSeparator && text[5] == TimeSeparator;
}

std::string TextFormats::FormatWithNow(std::string_view value) {
    return fmt::format(fmt::runtime(StampedValueFormat), NowTimestamp(), value);
}

}  // namespace quillmere::data
