#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::mapping {

// A byte array value (a blob column).
using Bytes = std::vector<std::uint8_t>;

// A length of time in 100-nanosecond ticks.
class TimeSpan {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}
    static constexpr TimeSpan FromMilliseconds(std::int64_t ms) { return TimeSpan(ms * TicksPerMillisecond); }
    static constexpr TimeSpan FromSeconds(std::int64_t s) { return TimeSpan(s * TicksPerSecond); }

    constexpr std::int64_t Ticks() const { return ticks_; }
    constexpr double TotalMilliseconds() const { return static_cast<double>(ticks_) / TicksPerMillisecond; }

    friend constexpr auto operator<=>(const TimeSpan&, const TimeSpan&) = default;

private:
    std::int64_t ticks_ = 0;
};

// A local wall-clock date and time: 100-nanosecond ticks counted from 0001-01-01 00:00:00.
// Text form: "yyyy-MM-dd HH:mm:ss.fffffff", fixed width, so that texts sort like the times.
class DateTime {
public:
    static constexpr std::int64_t TicksPerDay = 864'000'000'000;
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    // Characters of the text form.
    static constexpr std::size_t TextLength = 27;

    constexpr DateTime() = default;
    // Throws ArgumentError outside 0 .. MaxTicks.
    explicit DateTime(std::int64_t ticks);
    // Throws ArgumentError for a date or time that does not exist.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

    // The device clock's current local date and time.
    static DateTime Now();
    // Reads "yyyy-MM-dd", optionally followed by ' ' or 'T' and "HH:mm", ":ss" and a fraction of up to
    // seven digits ('/' is accepted between the date parts). Throws FormatError otherwise.
    static DateTime Parse(std::string_view text);

    std::int64_t Ticks() const { return ticks_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;

    // Each throws ArgumentError when the result leaves the representable range.
    DateTime AddTicks(std::int64_t ticks) const;
    DateTime AddMilliseconds(std::int64_t ms) const;
    DateTime AddSeconds(std::int64_t seconds) const;
    DateTime AddMinutes(std::int64_t minutes) const;
    DateTime AddHours(std::int64_t hours) const;
    DateTime AddDays(std::int64_t days) const;

    // The fixed-width text form, "yyyy-MM-dd HH:mm:ss.fffffff".
    std::string ToText() const;
    // Writes the text form into `out`, allocating nothing.
    void WriteText(std::span<char, TextLength> out) const;

    friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;

private:
    std::int64_t ticks_ = 0;
};

// A date and time together with its offset from UTC. Equality and order compare the instants.
// The instant always lies within the date-time range (UtcTicks from 0 to DateTime::MaxTicks), so
// that every value can be stored as its UTC ticks and read back.
class DateTimeOffset {
public:
    DateTimeOffset() = default;
    // Throws ArgumentError, naming the value, when the UTC instant leaves the date-time range
    // (0001-01-01 00:00 at +01:00, for example).
    DateTimeOffset(DateTime dateTime, TimeSpan offset);
    // The instant with offset zero.
    static DateTimeOffset FromUtcTicks(std::int64_t utcTicks);

    DateTime WallClock() const { return dateTime_; }
    TimeSpan Offset() const { return offset_; }
    std::int64_t UtcTicks() const { return dateTime_.Ticks() - offset_.Ticks(); }

    friend bool operator==(const DateTimeOffset& a, const DateTimeOffset& b) { return a.UtcTicks() == b.UtcTicks(); }
    friend auto operator<=>(const DateTimeOffset& a, const DateTimeOffset& b) { return a.UtcTicks() <=> b.UtcTicks(); }

private:
    DateTime dateTime_;
    TimeSpan offset_;
};

// A decimal quantity. SQLite has no decimal storage class, so the layer binds and reads it as a
// 64-bit floating-point number.
class Decimal {
public:
    constexpr Decimal() = default;
    constexpr explicit Decimal(double value) : value_(value) {}
    constexpr double ToDouble() const { return value_; }

    friend constexpr auto operator<=>(const Decimal&, const Decimal&) = default;

private:
    double value_ = 0.0;
};

// A 128-bit globally unique identifier; the default value is the empty GUID (all bytes zero).
class Guid {
public:
    constexpr Guid() = default;
    explicit Guid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Guid NewGuid();
    // The 36-character hyphenated form, case ignored. Throws FormatError otherwise.
    static Guid Parse(std::string_view text);
    static std::optional<Guid> TryParse(std::string_view text);

    bool IsEmpty() const;
    const std::array<std::uint8_t, 16>& ToBytes() const { return bytes_; }
    // 36 characters, lower-case hexadecimal digits with hyphens.
    std::string ToText() const;

    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace quillmere::mapping
