/*
 * Pins the conversions between date-times and fourteen-digit stamps, and the display forms of
 * six-digit times. Tests whose result may depend on the current time create a local FixedClock
 * first, so a fallback to the present gives FixedNow, a moment that no input text spells. The
 * clock also counts or scripts its readings, which lets two tests check how often the time is
 * read.
 */
#include "data/TextFormats.h"

#include "data/SharedTexts.h"
#include "tests/data/FixedClock.h"

#include <gtest/gtest.h>

namespace quillmere::data {
namespace {

using mapping::DateTime;
using testing::FixedClock;

// Month, hour, minute and second have one digit each, so a missing leading zero would change the
// stamp's length.
const DateTime LeapDay(2024, 2, 29, 7, 5, 9);
const DateTime FixedNow(2031, 11, 3, 17, 45, 12);

TEST(TextFormatsTest, ToTimestampWritesFourteenDigitsAndDropsFractions) {
    EXPECT_EQ(TextFormats::ToTimestamp(LeapDay), "20240229070509");
    EXPECT_EQ(TextFormats::ToTimestamp(DateTime(2024, 2, 29, 7, 5, 9, 999)), "20240229070509");
    EXPECT_EQ(TextFormats::ToTimestamp(DateTime(1, 1, 1)), "00010101000000");
}

TEST(TextFormatsTest, ParseTimestampReadsTheFirstFourteenCharacters) {
    FixedClock clock(FixedNow);
    EXPECT_EQ(TextFormats::ParseTimestamp("20240229070509"), LeapDay);
    EXPECT_EQ(TextFormats::ParseTimestamp("20240229070509 and more"), LeapDay);
    EXPECT_EQ(TextFormats::ParseTimestamp("20241231235959"), DateTime(2024, 12, 31, 23, 59, 59));
}

TEST(TextFormatsTest, ParseTimestampGivesTheCurrentTimeForShortOrMalformedTexts) {
    FixedClock clock(FixedNow);
    const char* texts[] = {
        "",                // empty
        "2024022907050",   // 13 characters
        "20241329070509",  // month 13
        "20240230070509",  // 30 February
        "20230229070509",  // 29 February of a common year
        "20240431070509",  // 31 April
        "20240229240509",  // hour 24
        "20240229076009",  // minute 60
        "20240229070560",  // second 60
        "00000101000000",  // year 0
        "2024-2-29 07:05",  // not digits
        "2024022907050x",
        "+0240229070509",
    };
    for (const char* text : texts) EXPECT_EQ(TextFormats::ParseTimestamp(text), FixedNow) << '"' << text << '"';
}

TEST(TextFormatsTest, OneReadingGivesStampDayAndTimeAlike) {
    // A clock that moves on at every reading, across midnight: parts of two readings would mix days.
    int readings = 0;
    // The first reading is the last millisecond of 2024 and every later one is the first second of
    // 2025.
    FixedClock clock([&readings] {
        return ++readings == 1 ? DateTime(2024, 12, 31, 23, 59, 59, 999) : DateTime(2025, 1, 1, 0, 0, 0);
    });
    const TimestampParts parts = TextFormats::NowParts();
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(parts.TimeStamp, "20241231235959");
    EXPECT_EQ(parts.DayKey, "20241231");
    EXPECT_EQ(parts.SixDigitTime, "235959");
    // This is the second reading, so it must show the new year: the stamp is read afresh, not kept
    // from NowParts.
    EXPECT_EQ(TextFormats::NowTimestamp(), "20250101000000");
}

TEST(TextFormatsTest, ShiftTimestampGoesTwoSecondsBackOrLeavesTheText) {
    FixedClock clock(FixedNow);
    // Two seconds back crosses minute, hour, day and month, and lands on 29 February because 2024
    // is a leap year.
    EXPECT_EQ(TextFormats::ShiftTimestamp("20240301000001"), "20240229235959");
    EXPECT_EQ(TextFormats::ShiftTimestamp("20240229070509xyz"), "20240229070507");
    // Two seconds earlier would lie in year 0, which has no valid stamp, so the text comes back
    // unchanged.
    EXPECT_EQ(TextFormats::ShiftTimestamp("00010101000001"), "00010101000001");
    EXPECT_EQ(TextFormats::ShiftTimestamp("2024"), "2024");
    // Unlike ParseTimestamp, a malformed text is returned as it came; the fixed clock would expose
    // a fallback to the present.
    EXPECT_EQ(TextFormats::ShiftTimestamp("20241329070509"), "20241329070509");
}

TEST(TextFormatsTest, FormatSixDigitsShowsSecondsOrNoTimeText) {
    struct Case {
        std::optional<std::string> text;
        std::string shown;
    };
    // Each pair of digits stands by itself: an unreadable or missing pair shows as 00, and
    // characters after the sixth are dropped.
    const Case cases[] = {
        {"070509", "07:05:09"},     {"07xx09", "07:00:09"},     {std::nullopt, std::string(NoTimeText)},
        {"", std::string(NoTimeText)}, {"0705", "07:05:00"}, {"235959extra", "23:59:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextFormats::FormatSixDigits(c.text), c.shown) << c.text.value_or("<none>");
}

TEST(TextFormatsTest, FormatSixDigitsRoundedRoundsTheMinuteWithoutCarryingIntoTheHour) {
    struct Case {
        std::optional<std::string> text;
        std::string shown;
    };
    // Thirty seconds or more add one to the minute, so 070529 stays 07:05 and 070530 gives 07:06.
    // With 125930 the minute 59 becomes 60 and the hour stays 12. An unreadable minute counts as 0
    // before rounding, hence 07:01.
    const Case cases[] = {
        {"070529", "07:05"}, {"070530", "07:06"}, {"235945", "23:60"}, {"125930", "12:60"},
        {"07xx45", "07:01"}, {std::nullopt, std::string(EmptyTimeText)}, {"", std::string(EmptyTimeText)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextFormats::FormatSixDigitsRounded(c.text), c.shown) << c.text.value_or("<none>");
    }
}

TEST(TextFormatsTest, IsSeparatedTimeChecksLengthAndSeparatorPlaces) {
    EXPECT_TRUE(TextFormats::IsSeparatedTime("07:05:09"));
    // The text for a missing time has the same shape as a real one and must pass too.
    EXPECT_TRUE(TextFormats::IsSeparatedTime(NoTimeText));
    EXPECT_FALSE(TextFormats::IsSeparatedTime("07:05:9"));
    EXPECT_FALSE(TextFormats::IsSeparatedTime("07-05-09"));
    EXPECT_FALSE(TextFormats::IsSeparatedTime("07:05:090"));
}

TEST(TextFormatsTest, FormatWithNowPutsTheCurrentStampBeforeTheValue) {
    FixedClock clock(LeapDay);
    EXPECT_EQ(TextFormats::FormatWithNow("mark"), "20240229070509;mark\n");
    EXPECT_EQ(clock.Readings(), 1);
}

}  // namespace
}  // namespace quillmere::data
