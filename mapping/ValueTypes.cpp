/*
 * Converts date-times, UTC offsets and GUIDs between their stored numbers or bytes and their text,
 * and does the calendar arithmetic behind them. A date-time is one tick count: fields are
 * validated by IsDate and IsTimeOfDay, then combined by TicksOf, while the getters and WriteText
 * split the count again through CivilDateOf and TimeOfDay. Parsing tries the exact written form
 * first and falls back to a more lenient parser. Arithmetic checks for 64-bit overflow before the
 * DateTime constructor checks the range, so a result outside the calendar throws and is never
 * wrapped.
 */
#include "mapping/ValueTypes.h"

#include <uuid/uuid.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {
namespace {

using namespace std::chrono;

constexpr std::int64_t TicksPerMinute = 60 * TimeSpan::TicksPerSecond;
constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;

// The calendar is computed by hand, once per conversion: days are counted from 0000-03-01, so that
// a leap day is the last day of its year and each 400-year era has the same 146 097 days.
constexpr std::int64_t DaysFromMarchZero = 306;  // 0000-03-01 to 0001-01-01
// 400 years of 365 days plus 97 leap days: 100 multiples of four, less 4 centuries, plus the one
// divisible by 400.
constexpr std::int64_t DaysPerEra = 146'097;

struct CivilDate {
    int Year = 1;
    int Month = 1;
    int Day = 1;
};

// The date of a day number (days since 0001-01-01, 0 to the last day of 9999).
constexpr CivilDate CivilFromDays(std::int64_t days) {
    // Shifting to the March-based count keeps the value non-negative, so the truncating divisions
    // below round down. Day 0 becomes 306, which comes out as month 10 from March, day 1: January
    // 1 of year 1.
    const std::int64_t shifted = days + DaysFromMarchZero;
    const std::int64_t era = shifted / DaysPerEra;
    const std::int64_t dayOfEra = shifted - era * DaysPerEra;
    // Takes out the leap days so that a plain division by 365 gives the year. The last term
    // matters only on the era's final day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where
    // 146000 would give 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat as 31, 30, 31, 30, 31, which is 153 days per five
    // months. Day 365, the leap day, gives 1827 / 153 = 11, which is February, and below 365 - 337
    // + 1 = 29.
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a March-based year, so their calendar year is one higher.
    return {static_cast<int>(era * 400 + yearOfEra + (month <= 2 ? 1 : 0)), month,
            static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1)};
}

// The day number of a valid date (see IsDate).
constexpr std::int64_t DaysFromCivil(int year, int month, int day) {
    // The inverse of the step in CivilFromDays: January and February count with the year before.
    // For year 1 this reaches 0 but never goes below, so the divisions need no correction for
    // negatives.
    const std::int64_t marchYear = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = marchYear / 400;
    const std::int64_t yearOfEra = marchYear - era * 400;
    // For 2000-02-29 the month index is 11, so this is 1685 / 5 + 29 - 1 = 365, the last day of
    // the March-based year.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    return era * DaysPerEra + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - DaysFromMarchZero;
}

constexpr bool IsDate(int year, int month, int day) {
    // The month is checked before it indexes the table below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    constexpr int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= daysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Second 60 is refused, so a leap second has to be clamped before it gets here, as Now does.
constexpr bool IsTimeOfDay(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Checks nothing itself: callers pass fields that IsDate and IsTimeOfDay have accepted. The tick
// constants are 64-bit, so the int fields are widened before they are multiplied.
constexpr std::int64_t TicksOf(int year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, month, day) * DateTime::TicksPerDay + hour * TicksPerHour + minute * TicksPerMinute +
           second * TimeSpan::TicksPerSecond;
}

// These pin both ends of the range at compile time: day 0 is 0001-01-01, and the last tick of 9999
// equals MaxTicks.
static_assert(CivilFromDays(0).Year == 1 && CivilFromDays(0).Month == 1 && CivilFromDays(0).Day == 1);
static_assert(TicksOf(9999, 12, 31, 23, 59, 59) + TimeSpan::TicksPerSecond - 1 == DateTime::MaxTicks);

CivilDate CivilDateOf(std::int64_t ticks) { return CivilFromDays(ticks / DateTime::TicksPerDay); }

std::int64_t TimeOfDay(std::int64_t ticks) { return ticks % DateTime::TicksPerDay; }

// A multiplication that refuses to overflow, so that Add* of a huge count reports a range error.
std::int64_t ScaledTicks(std::int64_t count, std::int64_t unit) {
    std::int64_t result = 0;
    // For days the limit lies between 10 675 199, which still fits, and 10 675 200, which
    // overflows; the former is then refused by the DateTime constructor's range check.
    if (__builtin_mul_overflow(count, unit, &result)) throw ArgumentError("The time added is out of range.", "value");
    return result;
}

// "00", "01" ... "99", so that two digits take one division.
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes a number below 100 as two digits.
void PutPair(char* at, int value) {
    // The value must be 0 to 99, as nothing checks the index: 42 reads entries 84 and 85.
    at[0] = DigitPairs[2 * value];
    at[1] = DigitPairs[2 * value + 1];
}

// Reads `width` digits at text[pos] (all of them must be digits).
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    if (pos + width > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // The position moves only after a full read; on failure it stays put, though `value` may hold
    // the digits read so far.
    pos += width;
    return true;
}

// The eight characters at `at`, the first in the lowest byte.
std::uint64_t EightCharacters(const char* at) {
    std::uint64_t chunk = 0;
    // Copying avoids an unaligned read; the caller must have eight readable characters at `at`.
    std::memcpy(&chunk, at, sizeof chunk);
    if constexpr (std::endian::native == std::endian::big) chunk = __builtin_bswap64(chunk);
    return chunk;
}

// Whether eight characters hold a digit in each byte that `digits` sets (0xFF) and equal
// `separators` in every other byte. A digit is 0x30 to 0x39: its high half is 3, and adding 6 to it
// keeps that (with the high halves checked first, no byte carries into the next).
constexpr bool HasShape(std::uint64_t chunk, std::uint64_t digits, std::uint64_t separators) {
    const std::uint64_t high = 0xF0F0F0F0F0F0F0F0 & digits;
    const std::uint64_t threes = 0x3030303030303030 & digits;
    // The sum catches what the high half alone lets through: '9' gives 0x39 + 6 = 0x3F and still
    // passes, while ':' gives 0x3A + 6 = 0x40 and fails.
    return (chunk & ~digits) == separators && (chunk & high) == threes &&
           ((chunk + (0x0606060606060606 & digits)) & high) == threes;
}

constexpr int Digit(const char* at) { return *at - '0'; }
constexpr int TwoDigits(const char* at) { return Digit(at) * 10 + Digit(at + 1); }

// The text form the layer writes, "yyyy-MM-dd HH:mm:ss.fffffff", read in one pass without the
// general parser's steps: date-times stored as text come back in it. None for any other text (the
// general parser then decides), and for a date or time that does not exist.
std::optional<DateTime> TryParseTextForm(std::string_view text) {
    // The exact length also keeps the last eight-character read, from 19 to 26, inside the text.
    if (text.size() != DateTime::TextLength) return std::nullopt;
    // The first character sits in the lowest byte, so the masks below read from right to left: in
    // the first one the hyphens at positions 4 and 7 are the fifth and eighth bytes from the
    // right.
    const char* t = text.data();
    // "yyyy-MM-", "dd HH:mm", ":ss.ffff" and ".fffffff" (the last from the '.' on, overlapping the third).
    if (!HasShape(EightCharacters(t), 0x00FFFF00FFFFFFFF, 0x2D00002D00000000) ||
        !HasShape(EightCharacters(t + 8), 0xFFFF00FFFF00FFFF, 0x00003A0000200000) ||
        !HasShape(EightCharacters(t + 16), 0xFFFFFFFF00FFFF00, 0x000000002E00003A) ||
        !HasShape(EightCharacters(t + 19), 0xFFFFFFFFFFFFFF00, 0x000000000000002E))
        return std::nullopt;
    // Each digit position is known to hold a digit by now, so the conversions need no checks.
    const int year = TwoDigits(t) * 100 + TwoDigits(t + 2);
    const int month = TwoDigits(t + 5);
    const int day = TwoDigits(t + 8);
    const int hour = TwoDigits(t + 11);
    const int minute = TwoDigits(t + 14);
    const int second = TwoDigits(t + 17);
    if (!IsDate(year, month, day) || !IsTimeOfDay(hour, minute, second)) return std::nullopt;
    // The seven digits are read as one and three pairs: "1234567" gives 1 000 000 + 230 000 + 4
    // 500 + 67 ticks.
    const std::int64_t fraction = Digit(t + 20) * 1'000'000 + TwoDigits(t + 21) * 10'000 +
                                  TwoDigits(t + 23) * 100 + TwoDigits(t + 25);
    return DateTime(TicksOf(year, month, day, hour, minute, second) + fraction);
}

std::optional<DateTime> TryParseDateTime(std::string_view text) {
    if (auto parsed = TryParseTextForm(text)) return parsed;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Steps over one character if it is `a` or the optional `b`, and otherwise leaves the position
    // alone. Each call decides for itself, so "2024-03/05" is accepted.
    auto separator = [&](char a, char b = '\0') {
        if (pos < text.size() && (text[pos] == a || (b != '\0' && text[pos] == b))) {
            ++pos;
            return true;
        }
        return false;
    };
    if (!ReadDigits(text, pos, 4, y) || !separator('-', '/') || !ReadDigits(text, pos, 2, mo) || !separator('-', '/') ||
        !ReadDigits(text, pos, 2, d))
        return std::nullopt;
    std::int64_t fraction = 0;
    // A date alone means midnight. Once a time begins, hour and minute are both required, while
    // seconds and fraction may be left out.
    if (pos < text.size()) {
        if (!separator(' ', 'T') || !ReadDigits(text, pos, 2, h) || !separator(':') || !ReadDigits(text, pos, 2, mi))
            return std::nullopt;
        if (pos < text.size()) {
            if (!separator(':') || !ReadDigits(text, pos, 2, s)) return std::nullopt;
            if (pos < text.size()) {
                if (!separator('.')) return std::nullopt;
                std::size_t digits = 0;
                while (pos < text.size() && digits < 7 && text[pos] >= '0' && text[pos] <= '9') {
                    fraction = fraction * 10 + (text[pos++] - '0');
                    ++digits;
                }
                // Refuses a '.' without digits, an eighth digit and any trailing text such as a
                // zone suffix.
                if (digits == 0 || pos != text.size()) return std::nullopt;
                // Pads to whole ticks: ".5" becomes 5 000 000, half a second.
                for (; digits < 7; ++digits) fraction *= 10;
            }
        }
    }
    if (!IsDate(y, mo, d) || !IsTimeOfDay(h, mi, s)) return std::nullopt;
    // The largest sum is MaxTicks: 9999-12-31 23:59:59 and a fraction of 9 999 999 ticks.
    return DateTime(TicksOf(y, mo, d, h, mi, s) + fraction);
}

// "+hh:mm", with ":ss.fffffff" when the offset is not a whole number of minutes.
std::string OffsetText(TimeSpan offset) {
    const std::int64_t ticks = offset.Ticks();
    // Negating in unsigned arithmetic gives the right size even for the smallest 64-bit count,
    // which has no positive counterpart.
    const std::uint64_t size =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    std::string text =
        fmt::format("{}{:02}:{:02}", ticks < 0 ? '-' : '+', size / TicksPerHour, size / TicksPerMinute % 60);
    // An offset of 90 seconds reads "+00:01:30.0000000".
    if (size % TicksPerMinute != 0)
        text += fmt::format(":{:02}.{:07}", size / TimeSpan::TicksPerSecond % 60,
                            size % TimeSpan::TicksPerSecond);
    return text;
}

}  // namespace

DateTime::DateTime(std::int64_t ticks) : ticks_(ticks) {
    if (ticks < 0 || ticks > MaxTicks) throw ArgumentError("The tick count is out of the date-time range.", "ticks");
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    if (!IsDate(year, month, day)) throw ArgumentError("The year, month and day do not form a date.", "day");
    if (!IsTimeOfDay(hour, minute, second) || millisecond < 0 || millisecond > 999)
        throw ArgumentError("The hour, minute, second and millisecond do not form a time of day.", "hour");
    // The checks above bound the sum by MaxTicks, so no range check follows.
    ticks_ = TicksOf(year, month, day, hour, minute, second) + millisecond * TimeSpan::TicksPerMillisecond;
}

DateTime DateTime::Now() {
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Measured from the converted whole second, so both parts come from one clock reading and
    // cannot disagree. 123 456 789 ns adds 1 234 567 ticks.
    const auto subsecond = duration_cast<nanoseconds>(now - system_clock::from_time_t(seconds)).count();
    // std::tm counts years from 1900 and months from 0. Its seconds may reach 60, which the
    // constructor would refuse.
    return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    std::min(local.tm_sec, 59))
        .AddTicks(subsecond / 100);
}

DateTime DateTime::Parse(std::string_view text) {
    if (auto parsed = TryParseDateTime(text)) return *parsed;
    throw FormatError(fmt::format("The text '{}' is not a date and time.", text));
}

// Each of these three getters repeats the whole calendar conversion; WriteText converts once for
// all parts.
int DateTime::Year() const { return CivilDateOf(ticks_).Year; }
int DateTime::Month() const { return CivilDateOf(ticks_).Month; }
int DateTime::Day() const { return CivilDateOf(ticks_).Day; }
int DateTime::Hour() const { return static_cast<int>(TimeOfDay(ticks_) / TicksPerHour); }
int DateTime::Minute() const { return static_cast<int>(TimeOfDay(ticks_) / TicksPerMinute % 60); }
int DateTime::Second() const { return static_cast<int>(TimeOfDay(ticks_) / TimeSpan::TicksPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(TimeOfDay(ticks_) / TimeSpan::TicksPerMillisecond % 1000); }

DateTime DateTime::AddTicks(std::int64_t ticks) const {
    std::int64_t result = 0;
    // Only 64-bit overflow is caught here; a sum that fits but is negative or above MaxTicks is
    // refused by the constructor.
    if (__builtin_add_overflow(ticks_, ticks, &result)) throw ArgumentError("The date-time is out of range.", "value");
    return DateTime(result);
}
DateTime DateTime::AddMilliseconds(std::int64_t ms) const { return AddTicks(ScaledTicks(ms, TimeSpan::TicksPerMillisecond)); }
DateTime DateTime::AddSeconds(std::int64_t s) const { return AddTicks(ScaledTicks(s, TimeSpan::TicksPerSecond)); }
DateTime DateTime::AddMinutes(std::int64_t m) const { return AddTicks(ScaledTicks(m, TicksPerMinute)); }
DateTime DateTime::AddHours(std::int64_t h) const { return AddTicks(ScaledTicks(h, TicksPerHour)); }
DateTime DateTime::AddDays(std::int64_t d) const { return AddTicks(ScaledTicks(d, TicksPerDay)); }

std::string DateTime::ToText() const {
    std::string text(TextLength, '\0');
    WriteText(std::span<char, TextLength>(text.data(), TextLength));
    return text;
}

void DateTime::WriteText(std::span<char, TextLength> out) const {
    const CivilDate date = CivilDateOf(ticks_);
    const std::int64_t ofDay = TimeOfDay(ticks_);
    const auto seconds = static_cast<int>(ofDay / TimeSpan::TicksPerSecond);
    const auto fraction = static_cast<int>(ofDay % TimeSpan::TicksPerSecond);
    // Seven digits are an odd count, so the first is written alone and the rest as pairs: 1 234
    // 567 leaves 234 567, written as 23, 45 and 67.
    const int belowMillion = fraction % 1'000'000;
    char* text = out.data();
    PutPair(text, date.Year / 100);
    PutPair(text + 2, date.Year % 100);
    text[4] = '-';
    PutPair(text + 5, date.Month);
    text[7] = '-';
    PutPair(text + 8, date.Day);
    text[10] = ' ';
    PutPair(text + 11, seconds / 3600);
    text[13] = ':';
    PutPair(text + 14, seconds / 60 % 60);
    text[16] = ':';
    PutPair(text + 17, seconds % 60);
    text[19] = '.';
    text[20] = static_cast<char>('0' + fraction / 1'000'000);
    PutPair(text + 21, belowMillion / 10'000);
    PutPair(text + 23, belowMillion / 100 % 100);
    PutPair(text + 25, belowMillion % 100);
}

DateTimeOffset::DateTimeOffset(DateTime dateTime, TimeSpan offset) : dateTime_(dateTime), offset_(offset) {
    std::int64_t utcTicks = 0;
    // The subtraction stores its result before the range tests read it. 9999-12-31 23:30 at -01:00
    // is refused, as its instant falls in year 10000. Passing here is what lets UtcTicks subtract
    // without a check.
    if (__builtin_sub_overflow(dateTime.Ticks(), offset.Ticks(), &utcTicks) || utcTicks < 0 ||
        utcTicks > DateTime::MaxTicks)
        throw ArgumentError(
            fmt::format("The date-time {} {} lies outside the range of instants that can be stored "
                        "and read back (0001-01-01 to 9999-12-31 UTC).",
                        dateTime.ToText(), OffsetText(offset)),
            "offset");
}

DateTimeOffset DateTimeOffset::FromUtcTicks(std::int64_t utcTicks) { return DateTimeOffset(DateTime(utcTicks), TimeSpan()); }

Guid Guid::NewGuid() {
    std::array<std::uint8_t, 16> bytes{};
    uuid_generate_random(bytes.data());
    return Guid(bytes);
}

std::optional<Guid> Guid::TryParse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    // uuid_parse needs a terminated string, which a string_view does not promise; the 37th
    // character stays zero.
    char buffer[37] = {};
    text.copy(buffer, 36);
    std::array<std::uint8_t, 16> bytes{};
    if (uuid_parse(buffer, bytes.data()) != 0) return std::nullopt;
    return Guid(bytes);
}

Guid Guid::Parse(std::string_view text) {
    if (auto parsed = TryParse(text)) return *parsed;
    throw FormatError(fmt::format("The text '{}' is not a GUID.", text));
}

bool Guid::IsEmpty() const {
    for (auto b : bytes_)
        if (b != 0) return false;
    return true;
}

std::string Guid::ToText() const {
    // 36 characters and the terminator that uuid_unparse_lower writes, which the returned string
    // leaves out.
    char buffer[37] = {};
    uuid_unparse_lower(bytes_.data(), buffer);
    return std::string(buffer, 36);
}

}  // namespace quillmere::mapping
