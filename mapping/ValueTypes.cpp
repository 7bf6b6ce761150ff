#include "mapping/ValueTypes.h"

#include <uuid/uuid.h>

#include <chrono>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {
namespace {

using namespace std::chrono;

constexpr std::int64_t TicksPerMinute = 60 * TimeSpan::TicksPerSecond;
constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;

// Days from 0001-01-01 to 1970-01-01, the epoch of std::chrono's civil calendar.
constexpr std::int64_t DaysBeforeEpoch =
    -static_cast<std::int64_t>(sys_days(year_month_day(year(1), January, day(1))).time_since_epoch().count());

year_month_day CivilDate(std::int64_t ticks) {
    return year_month_day(sys_days(days(ticks / DateTime::TicksPerDay - DaysBeforeEpoch)));
}

std::int64_t TimeOfDay(std::int64_t ticks) { return ticks % DateTime::TicksPerDay; }

// A multiplication that refuses to overflow, so that Add* of a huge count reports a range error.
std::int64_t ScaledTicks(std::int64_t count, std::int64_t unit) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(count, unit, &result)) throw ArgumentError("The time added is out of range.", "value");
    return result;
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
    pos += width;
    return true;
}

std::optional<DateTime> TryParseDateTime(std::string_view text) {
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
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
                if (digits == 0 || pos != text.size()) return std::nullopt;
                for (; digits < 7; ++digits) fraction *= 10;
            }
        }
    }
    try {
        return DateTime(y, mo, d, h, mi, s).AddTicks(fraction);
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
}

// "+hh:mm", with ":ss.fffffff" when the offset is not a whole number of minutes.
std::string OffsetText(TimeSpan offset) {
    const std::int64_t ticks = offset.Ticks();
    const std::uint64_t size =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    std::string text =
        fmt::format("{}{:02}:{:02}", ticks < 0 ? '-' : '+', size / TicksPerHour, size / TicksPerMinute % 60);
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
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (year < 1 || year > 9999 || month < 1 || day < 1 || !date.ok())
        throw ArgumentError("The year, month and day do not form a date.", "day");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw ArgumentError("The hour, minute, second and millisecond do not form a time of day.", "hour");
    const std::int64_t dayNumber = sys_days(date).time_since_epoch().count() + DaysBeforeEpoch;
    ticks_ = dayNumber * TicksPerDay + hour * TicksPerHour + minute * TicksPerMinute + second * TimeSpan::TicksPerSecond +
             millisecond * TimeSpan::TicksPerMillisecond;
}

DateTime DateTime::Now() {
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto subsecond = duration_cast<nanoseconds>(now - system_clock::from_time_t(seconds)).count();
    return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    std::min(local.tm_sec, 59))
        .AddTicks(subsecond / 100);
}

DateTime DateTime::Parse(std::string_view text) {
    if (auto parsed = TryParseDateTime(text)) return *parsed;
    throw FormatError(fmt::format("The text '{}' is not a date and time.", text));
}

int DateTime::Year() const { return static_cast<int>(CivilDate(ticks_).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(CivilDate(ticks_).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(CivilDate(ticks_).day())); }
int DateTime::Hour() const { return static_cast<int>(TimeOfDay(ticks_) / TicksPerHour); }
int DateTime::Minute() const { return static_cast<int>(TimeOfDay(ticks_) / TicksPerMinute % 60); }
int DateTime::Second() const { return static_cast<int>(TimeOfDay(ticks_) / TimeSpan::TicksPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(TimeOfDay(ticks_) / TimeSpan::TicksPerMillisecond % 1000); }

DateTime DateTime::AddTicks(std::int64_t ticks) const {
    std::int64_t result = 0;
    if (__builtin_add_overflow(ticks_, ticks, &result)) throw ArgumentError("The date-time is out of range.", "value");
    return DateTime(result);
}
DateTime DateTime::AddMilliseconds(std::int64_t ms) const { return AddTicks(ScaledTicks(ms, TimeSpan::TicksPerMillisecond)); }
DateTime DateTime::AddSeconds(std::int64_t s) const { return AddTicks(ScaledTicks(s, TimeSpan::TicksPerSecond)); }
DateTime DateTime::AddMinutes(std::int64_t m) const { return AddTicks(ScaledTicks(m, TicksPerMinute)); }
DateTime DateTime::AddHours(std::int64_t h) const { return AddTicks(ScaledTicks(h, TicksPerHour)); }
DateTime DateTime::AddDays(std::int64_t d) const { return AddTicks(ScaledTicks(d, TicksPerDay)); }

std::string DateTime::ToText() const {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:07}", Year(), Month(), Day(), Hour(), Minute(), Second(),
                       TimeOfDay(ticks_) % TimeSpan::TicksPerSecond);
}

DateTimeOffset::DateTimeOffset(DateTime dateTime, TimeSpan offset) : dateTime_(dateTime), offset_(offset) {
    std::int64_t utcTicks = 0;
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
    char buffer[37] = {};
    uuid_unparse_lower(bytes_.data(), buffer);
    return std::string(buffer, 36);
}

}  // namespace quillmere::mapping
