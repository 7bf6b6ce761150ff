#pragma once

// Date-times as text the way a user of the raw SQLite API writes it: fixed-width
// "yyyy-MM-dd HH:mm:ss.fffffff" straight from and to a count of 100-nanosecond ticks since
// 0001-01-01, with the usual days-to-date arithmetic and no formatting or calendar library. The
// benchmark baselines use it, so that they do what such a user's code does; the benchmark program
// checks that it writes and reads exactly the texts the mapping layer stores.

#include <cstdint>
#include <string_view>

namespace quillmere::bench {

inline constexpr std::size_t DateTextLength = 27;  // yyyy-MM-dd HH:mm:ss.fffffff

namespace datetext {

inline constexpr std::int64_t TicksPerSecond = 10'000'000;
inline constexpr std::int64_t SecondsPerDay = 86'400;
// 0000-03-01 to 0001-01-01: counting from a March 1st puts the leap day at the end of a year.
inline constexpr std::int64_t DaysFromMarchZero = 306;
inline constexpr std::int64_t DaysPer400Years = 146'097;

inline void PutDigits(char* at, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

inline std::int64_t Digits(std::string_view text, std::size_t at, std::size_t width) {
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + width; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace datetext

// Writes the text of `ticks` (0 .. the end of 9999) into `out`, which has room for DateTextLength
// characters.
inline void FormatDateText(std::int64_t ticks, char* out) {
    using namespace datetext;
    const std::int64_t seconds = ticks / TicksPerSecond;
    const std::int64_t days = seconds / SecondsPerDay + DaysFromMarchZero;
    const std::int64_t secondOfDay = seconds % SecondsPerDay;

    const std::int64_t era = days / DaysPer400Years;
    const std::int64_t dayOfEra = days - era * DaysPer400Years;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const std::int64_t year = era * 400 + yearOfEra + (month <= 2 ? 1 : 0);

    PutDigits(out, year, 4);
    out[4] = '-';
    PutDigits(out + 5, month, 2);
    out[7] = '-';
    PutDigits(out + 8, day, 2);
    out[10] = ' ';
    PutDigits(out + 11, secondOfDay / 3600, 2);
    out[13] = ':';
    PutDigits(out + 14, secondOfDay / 60 % 60, 2);
    out[16] = ':';
    PutDigits(out + 17, secondOfDay % 60, 2);
    out[19] = '.';
    PutDigits(out + 20, ticks % TicksPerSecond, 7);
}

// The ticks of a text written by FormatDateText (it must be one: nothing is checked).
inline std::int64_t ParseDateText(std::string_view text) {
    using namespace datetext;
    const std::int64_t month = Digits(text, 5, 2);
    const std::int64_t year = Digits(text, 0, 4) - (month <= 2 ? 1 : 0);
    const std::int64_t era = year / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + Digits(text, 8, 2) - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * DaysPer400Years + dayOfEra - DaysFromMarchZero;
    const std::int64_t seconds =
        days * SecondsPerDay + Digits(text, 11, 2) * 3600 + Digits(text, 14, 2) * 60 + Digits(text, 17, 2);
    return seconds * TicksPerSecond + Digits(text, 20, 7);
}

}  // namespace quillmere::bench
