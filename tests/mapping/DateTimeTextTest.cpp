// The date-time text form against a conversion done the long way, through the standard library's
// civil calendar and a formatting call: the same texts, the same date-times, the same refusals.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mapping/MappingErrors.h"
#include "mapping/RecordDatabase.h"
#include "mapping/ValueTypes.h"

namespace quillmere::mapping {
namespace {

namespace chrono = std::chrono;

constexpr std::int64_t TicksPerSecond = TimeSpan::TicksPerSecond;

// Days from 0001-01-01 to 1970-01-01, the epoch of the standard library's calendar.
const std::int64_t DaysBeforeEpoch =
    -chrono::sys_days(chrono::year_month_day(chrono::year(1), chrono::January, chrono::day(1))).time_since_epoch().count();

// The text of a tick count, computed through the standard library's calendar.
std::string OracleText(std::int64_t ticks) {
    const chrono::year_month_day date(chrono::sys_days(chrono::days(ticks / DateTime::TicksPerDay - DaysBeforeEpoch)));
    const std::int64_t ofDay = ticks % DateTime::TicksPerDay;
    const std::int64_t seconds = ofDay / TicksPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld.%07lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(ofDay % TicksPerSecond));
    return text;
}

// The ticks of the parts of a text, or none when they form no date and time of day.
std::optional<std::int64_t> OracleTicks(int year, int month, int day, int hour, int minute, int second,
                                        std::int64_t fraction) {
    const chrono::year_month_day date{chrono::year(year), chrono::month(static_cast<unsigned>(month)),
                                      chrono::day(static_cast<unsigned>(day))};
    if (year < 1 || year > 9999 || month < 1 || day < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t days = chrono::sys_days(date).time_since_epoch().count() + DaysBeforeEpoch;
    return days * DateTime::TicksPerDay + ((hour * 60LL + minute) * 60 + second) * TicksPerSecond + fraction;
}

std::int64_t TicksAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                     std::int64_t fraction = 0) {
    return *OracleTicks(year, month, day, hour, minute, second, fraction);
}

// The ends of the range, the days around leap days (every fourth year, not every hundredth, every
// four hundredth), the ends of months and years, and fractions of one to seven digits.
std::vector<std::int64_t> EdgeTicks() {
    std::vector<std::int64_t> ticks = {0, 1, TicksPerSecond - 1, DateTime::TicksPerDay - 1, DateTime::TicksPerDay,
                                       DateTime::MaxTicks, DateTime::MaxTicks - 9'999'999,
                                       TicksAt(9999, 12, 31), TicksAt(9999, 1, 1), TicksAt(1, 12, 31, 23, 59, 59)};
    for (const int year : {1, 4, 100, 400, 1600, 1700, 1900, 1969, 1970, 2000, 2023, 2024, 2100, 2400, 9996}) {
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        for (const auto& [month, day] : std::vector<std::pair<int, int>>{{1, 1}, {2, 28}, {3, 1}, {12, 31}})
            ticks.push_back(TicksAt(year, month, day, 23, 59, 59, 9'999'999));
        if (leap) ticks.push_back(TicksAt(year, 2, 29, 12, 0, 0, 1));
    }
    for (const std::int64_t fraction : {1'000'000, 1'200'000, 1'234'567, 9'999'999, 1, 10, 100'000})
        ticks.push_back(TicksAt(2024, 2, 29, 13, 45, 10, fraction));
    for (int month = 1; month <= 12; ++month) ticks.push_back(TicksAt(2023, month, month == 2 ? 28 : 30));
    return ticks;
}

// Spread over the whole range, the same every run.
std::vector<std::int64_t> SpreadTicks() {
    std::mt19937_64 random(2024);
    std::uniform_int_distribution<std::int64_t> any(0, DateTime::MaxTicks);
    std::vector<std::int64_t> ticks(20'000);
    for (auto& tick : ticks) tick = any(random);
    return ticks;
}

TEST(DateTimeTextTest, TextsAreThoseOfTheCalendarAndReadBackToTheSameTicks) {
    for (const auto& set : {EdgeTicks(), SpreadTicks()}) {
        for (const std::int64_t ticks : set) {
            const DateTime time(ticks);
            const std::string expected = OracleText(ticks);
            ASSERT_EQ(time.ToText(), expected) << ticks;
            char written[DateTime::TextLength];
            time.WriteText(written);
            ASSERT_EQ(std::string(written, DateTime::TextLength), expected) << ticks;
            ASSERT_EQ(DateTime::Parse(expected), time) << expected;
            const chrono::year_month_day date(
                chrono::sys_days(chrono::days(ticks / DateTime::TicksPerDay - DaysBeforeEpoch)));
            ASSERT_EQ(time.Year(), static_cast<int>(date.year())) << ticks;
            ASSERT_EQ(time.Month(), static_cast<int>(static_cast<unsigned>(date.month()))) << ticks;
            ASSERT_EQ(time.Day(), static_cast<int>(static_cast<unsigned>(date.day()))) << ticks;
        }
    }
}

TEST(DateTimeTextTest, ComponentsMakeTheCalendarsDateTime) {
    for (const std::int64_t ticks : EdgeTicks()) {
        const DateTime time(ticks);
        const DateTime rebuilt(time.Year(), time.Month(), time.Day(), time.Hour(), time.Minute(), time.Second(),
                               time.Millisecond());
        EXPECT_EQ(rebuilt.Ticks(), ticks - ticks % TimeSpan::TicksPerMillisecond) << ticks;
    }
}

TEST(DateTimeTextTest, ShorterFormsReadAsTheCalendarSays) {
    struct Case {
        const char* Text;
        std::int64_t Ticks;
    };
    const Case cases[] = {
        {"2024-02-29", TicksAt(2024, 2, 29)},
        {"2000/02/29", TicksAt(2000, 2, 29)},
        {"2024-03/05", TicksAt(2024, 3, 5)},
        {"0001-01-01 00:00", 0},
        {"9999-12-31T23:59", TicksAt(9999, 12, 31, 23, 59)},
        {"1900-03-01 07:08:09", TicksAt(1900, 3, 1, 7, 8, 9)},
        {"2024-03-05T07:08:09.5", TicksAt(2024, 3, 5, 7, 8, 9, 5'000'000)},
        {"2024-03-05 07:08:09.123", TicksAt(2024, 3, 5, 7, 8, 9, 1'230'000)},
        {"2024-03-05 07:08:09.0000001", TicksAt(2024, 3, 5, 7, 8, 9, 1)},
        {"9999-12-31 23:59:59.9999999", DateTime::MaxTicks},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTime::Parse(c.Text).Ticks(), c.Ticks) << c.Text;
}

TEST(DateTimeTextTest, TextsThatAreNoDateTimeAreRefused) {
    for (const char* bad : {
             "", "now", "2024", "2024-03", "2024-3-05", "2024-03-5", "+024-03-05", " 2024-03-05", "2024-03-05 ",
             "0000-01-01", "2023-02-29", "1900-02-29", "2100-02-29", "2024-02-30", "2024-04-31", "2024-13-01",
             "2024-00-10", "2024-01-00", "2024-01-32", "2024-03-05x", "2024.03.05", "2024-03-05 07",
             "2024-03-05 7:08", "2024-03-05 07:8", "2024-03-05 24:00", "2024-03-05 07:60", "2024-03-05 07:08:",
             "2024-03-05 07:08:60", "2024-03-05 07:08:09.", "2024-03-05 07:08:09.12345678",
             "2024-03-05 07:08:09.12a", "2024-03-05 07:08:09.-1", "2024-03-05 07:08:09x", "2024-03-05_07:08",
             "9999-12-31 23:59:59.99999999", "10000-01-01"}) {
        EXPECT_THROW(DateTime::Parse(bad), FormatError) << bad;
    }
}

// The outcome of parsing a text: its ticks, or none for a FormatError.
std::optional<std::int64_t> Parsed(const std::string& text) {
    try {
        return DateTime::Parse(text).Ticks();
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Texts of the written form's shape, their fields in and just outside their ranges, now and then
// with a character out of place, read as the calendar says, and the same as the general reading
// gives for the same text with 'T' between date and time (the written form is read by a way of its own).
TEST(DateTimeTextTest, TextsOfTheWrittenFormReadAsTheCalendarAndTheGeneralFormSay) {
    std::mt19937 random(5);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int read = 0;
    int refused = 0;
    for (int i = 0; i < 50'000; ++i) {
        char written[64];
        std::snprintf(written, sizeof written, "%04d-%02d-%02d %02d:%02d:%02d.%07d", pick(0, 9999), pick(0, 13),
                      pick(0, 32), pick(0, 24), pick(0, 60), pick(0, 60), pick(0, 9'999'999));
        std::string text(written, DateTime::TextLength);
        if (pick(0, 7) == 0) text[static_cast<std::size_t>(pick(0, 26))] = static_cast<char>(pick(32, 126));

        // The calendar's answer: digits where the form has them, its separators (or those the general
        // form takes instead: '/' in the date, 'T' before the time) elsewhere.
        std::optional<std::int64_t> expected;
        const std::string shape = "dddd-dd-dd dd:dd:dd.ddddddd";
        bool shaped = true;
        for (std::size_t at = 0; at < shape.size(); ++at) {
            const char c = text[at];
            if (shape[at] == 'd') shaped &= c >= '0' && c <= '9';
            else if (shape[at] == '-') shaped &= c == '-' || c == '/';
            else if (shape[at] == ' ') shaped &= c == ' ' || c == 'T';
            else shaped &= c == shape[at];
        }
        if (shaped) {
            const auto field = [&](std::size_t at, std::size_t width) { return std::stoi(text.substr(at, width)); };
            expected = OracleTicks(field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2),
                                   field(20, 7));
        }
        const auto parsed = Parsed(text);
        ASSERT_EQ(parsed, expected) << text;
        if (text[10] == ' ') {
            std::string general = text;
            general[10] = 'T';
            ASSERT_EQ(Parsed(general), parsed) << general;
        }
        ++(parsed ? read : refused);
    }
    EXPECT_GT(read, 10'000);
    EXPECT_GT(refused, 10'000);
}

// A record of date-times, stored as text or as ticks.
struct Moments {
    std::int64_t Id = 0;
    DateTime When;
    std::optional<DateTime> Maybe;

    static const RecordDescription& Describe() {
        static const RecordDescription description = RecordDescription::For<Moments>("Moments")
                                                         .Property(QUILLMERE_MEMBER(Moments, Id), KeyColumnAttribute{},
                                                                   AutoNumberAttribute{})
                                                         .Property(QUILLMERE_MEMBER(Moments, When))
                                                         .Property(QUILLMERE_MEMBER(Moments, Maybe))
                                                         .Build();
        return description;
    }
};

TEST(DateTimeTextTest, DateTimesRoundTripThroughTheDatabaseInBothDateModes) {
    for (const bool datesAsTicks : {false, true}) {
        SCOPED_TRACE(datesAsTicks ? "ticks" : "text");
        RecordDatabase db(":memory:", datesAsTicks);
        db.EnsureTable<Moments>();
        std::vector<Moments> rows;
        for (const std::int64_t ticks : EdgeTicks()) {
            Moments row;
            row.When = DateTime(ticks);
            if (rows.size() % 2 == 0) row.Maybe = DateTime(DateTime::MaxTicks - ticks);
            rows.push_back(row);
        }
        db.InsertMany(rows);
        const auto read = db.QueryRecords<Moments>(R"(SELECT * FROM "Moments" ORDER BY "Id")");
        ASSERT_EQ(read.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(read[i].When, rows[i].When) << i;
            EXPECT_EQ(read[i].Maybe, rows[i].Maybe) << i;
            const auto stored = db.ExecuteSqlScalar<std::string>(R"(SELECT CAST("When" AS TEXT) FROM "Moments" WHERE "Id" = ?)",
                                                                 {read[i].Id});
            EXPECT_EQ(stored, datesAsTicks ? std::to_string(rows[i].When.Ticks()) : OracleText(rows[i].When.Ticks()));
        }
    }
}

}  // namespace
}  // namespace quillmere::mapping
