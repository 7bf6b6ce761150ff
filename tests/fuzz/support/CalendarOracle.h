#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The proleptic Gregorian calendar from year 1 to 9999, worked out by counting days, and the 14-digit
// time stamp "yyyyMMddHHmmss": what the fuzz targets hold the time helpers and the upload block to.
namespace quillmere::fuzz::calendar {

inline constexpr std::int64_t TicksPerSecond = 10'000'000;
inline constexpr std::int64_t SecondsPerDay = 86'400;

struct Moment {
    int Year = 1, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
    friend bool operator==(const Moment&, const Moment&) = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Whether the six fields name a real date and time of the years 1 to 9999.
bool IsReal(const Moment& m);

// Seconds from 0001-01-01 00:00:00 to a real moment, and back.
std::int64_t SecondsOf(const Moment& m);
Moment MomentOfSeconds(std::int64_t seconds);

// The 14-digit time stamp of a moment.
std::string Stamp(const Moment& m);
// The moment of a text whose first 14 characters are digits naming a real moment; anything after
// them is ignored. None otherwise.
std::optional<Moment> ReadStamp(std::string_view text);

}  // namespace quillmere::fuzz::calendar
