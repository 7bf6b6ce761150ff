/*
 * Converts between date fields, a count of seconds and 14-digit text with integer arithmetic
 * alone. Day counts start at 0 for 0001-01-01, and both conversions rest on DaysBeforeYear and
 * DaysInMonth, so they invert each other for real moments. Neither conversion checks its argument;
 * ReadStamp passes what it read through IsReal before returning it.
 */
#include "tests/fuzz/support/CalendarOracle.h"

#include <fmt/format.h>

namespace quillmere::fuzz::calendar {
namespace {

// Days from 0001-01-01 to the first day of the year.
std::int64_t DaysBeforeYear(int year) {
    // Whole years already past: for year 5, y is 4, giving 1460 + 1 = 1461 days.
    const std::int64_t y = year - 1;
    return 365 * y + y / 4 - y / 100 + y / 400;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

bool IsReal(const Moment& m) {
    // The month is tested before DaysInMonth runs, which would index outside its table for month 0
    // or 13.
    return m.Year >= 1 && m.Year <= 9999 && m.Month >= 1 && m.Month <= 12 && m.Day >= 1 &&
           m.Day <= DaysInMonth(m.Year, m.Month) && m.Hour >= 0 && m.Hour <= 23 && m.Minute >= 0 &&
           m.Minute <= 59 && m.Second >= 0 && m.Second <= 59;
}

std::int64_t SecondsOf(const Moment& m) {
    std::int64_t days = DaysBeforeYear(m.Year);
    for (int month = 1; month < m.Month; ++month) days += DaysInMonth(m.Year, month);
    days += m.Day - 1;
    return days * SecondsPerDay + m.Hour * 3600 + m.Minute * 60 + m.Second;
}

// Needs zero or more seconds: division rounds towards zero, so -1 would give day 0 and second -1.
Moment MomentOfSeconds(std::int64_t seconds) {
    const std::int64_t days = seconds / SecondsPerDay;
    std::int64_t rest = seconds % SecondsPerDay;
    Moment m;
    // Day 365 starts at year 1; DaysBeforeYear(2) is 365, so the loop steps to year 2 with 0 days
    // left, 1 January.
    m.Year = static_cast<int>(days / 366) + 1;  // never past the year sought; walk forward to it
    while (DaysBeforeYear(m.Year + 1) <= days) ++m.Year;
    std::int64_t dayOfYear = days - DaysBeforeYear(m.Year);
    m.Month = 1;
    while (dayOfYear >= DaysInMonth(m.Year, m.Month)) dayOfYear -= DaysInMonth(m.Year, m.Month++);
    m.Day = static_cast<int>(dayOfYear) + 1;
    m.Hour = static_cast<int>(rest / 3600);
    rest %= 3600;
    m.Minute = static_cast<int>(rest / 60);
    m.Second = static_cast<int>(rest % 60);
    return m;
}

std::string Stamp(const Moment& m) {
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", m.Year, m.Month, m.Day, m.Hour, m.Minute, m.Second);
}

std::optional<Moment> ReadStamp(std::string_view text) {
    if (text.size() < 14) return std::nullopt;
    int fields[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < widths[f]; ++i, ++at) {
            if (text[at] < '0' || text[at] > '9') return std::nullopt;
            fields[f] = fields[f] * 10 + (text[at] - '0');
        }
    }
    const Moment m{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    // Digits alone are not enough: 20230229000000 stops here.
    if (!IsReal(m)) return std::nullopt;
    return m;
}

}  // namespace quillmere::fuzz::calendar
