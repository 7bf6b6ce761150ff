/*
 * Checks the date-time, offset and GUID types on their own first, then the conversions that carry
 * C++ values into and out of Value. The date-time and GUID tests go from value to text and back,
 * so that a loss on either way shows up as an inequality. The conversion tests rest on one rule:
 * null gives the type's default, and a number of another width is refused. AssignFromValue is held
 * to the same results as FromValue, starting from variables that already hold something.
 */
#include <gtest/gtest.h>

#include "mapping/MappingErrors.h"
#include "mapping/Value.h"
#include "mapping/ValueTypes.h"

namespace quillmere::mapping {
namespace {

TEST(DateTimeTest, ComponentsAndTextFormRoundTrip) {
    struct Case {
        DateTime time;
        const char* text;
    };
    // The fraction has seven digits, one per tick of 100 ns: 123 ms are 1230000 ticks, and 4567
    // more give .1234567.
    const Case cases[] = {
        {DateTime(1, 1, 1), "0001-01-01 00:00:00.0000000"},
        {DateTime(2024, 2, 29, 13, 45, 10, 123).AddTicks(4567), "2024-02-29 13:45:10.1234567"},
        {DateTime(1969, 12, 31, 23, 59, 59, 999), "1969-12-31 23:59:59.9990000"},
        {DateTime(DateTime::MaxTicks), "9999-12-31 23:59:59.9999999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.time.ToText(), c.text);
        EXPECT_EQ(DateTime::Parse(c.text), c.time) << c.text;
    }
    const DateTime t(2024, 2, 29, 13, 45, 10, 123);
    EXPECT_EQ((std::array{t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second(), t.Millisecond()}),
              (std::array{2024, 2, 29, 13, 45, 10, 123}));
    // Zero-padded fields, largest first, make the order of the texts the order of the times.
    EXPECT_LT(DateTime(2023, 12, 31).ToText(), DateTime(2024, 1, 1).ToText());
}

TEST(DateTimeTest, ParsesShorterFormsAndRefusesOthers) {
    EXPECT_EQ(DateTime::Parse("2024-03-05"), DateTime(2024, 3, 5));
    EXPECT_EQ(DateTime::Parse("2024/03/05 07:08"), DateTime(2024, 3, 5, 7, 8));
    EXPECT_EQ(DateTime::Parse("2024-03-05T07:08:09.5"), DateTime(2024, 3, 5, 7, 8, 9, 500));
    // In turn: nothing at all, a month of one digit, a day that February lacks, an hour past 23, a
    // point with no digits after it, and a word.
    for (const char* bad : {"", "2024-3-05", "2024-02-30", "2024-03-05 25:00", "2024-03-05 07:08:09.", "now"})
        EXPECT_THROW(DateTime::Parse(bad), FormatError) << bad;
}

TEST(DateTimeTest, ArithmeticAndRange) {
    EXPECT_EQ(DateTime(2024, 12, 31, 23, 59, 59).AddSeconds(1), DateTime(2025, 1, 1));
    EXPECT_EQ(DateTime(2024, 3, 1).AddDays(-1), DateTime(2024, 2, 29));
    EXPECT_THROW(DateTime(1, 1, 1).AddTicks(-1), ArgumentError);
    EXPECT_THROW(DateTime(2023, 2, 29), ArgumentError);
    // This many days, counted in ticks, overflows 64 bits, so checking only a wrapped result could
    // miss it.
    EXPECT_THROW(DateTime(2024, 1, 1).AddDays(INT64_MAX / 2), ArgumentError);
}

TEST(DateTimeOffsetTest, EqualityIsTheInstant) {
    const DateTimeOffset local(DateTime(2024, 1, 1, 12, 0, 0), TimeSpan::FromSeconds(2 * 3600));
    // 12:00 at two hours ahead of UTC is 10:00 UTC; the offsets differ, yet the values are equal.
    EXPECT_EQ(local, DateTimeOffset::FromUtcTicks(DateTime(2024, 1, 1, 10, 0, 0).Ticks()));
    EXPECT_EQ(DateTimeOffset::FromUtcTicks(local.UtcTicks()).Offset(), TimeSpan());
}

TEST(GuidTest, TextFormRoundTripsAndParsingIsStrict) {
    const Guid fresh = Guid::NewGuid();
    EXPECT_FALSE(fresh.IsEmpty());
    EXPECT_NE(fresh, Guid::NewGuid());
    EXPECT_EQ(fresh.ToText().size(), 36u);
    EXPECT_EQ(Guid::Parse(fresh.ToText()), fresh);
    EXPECT_EQ(Guid::Parse("0F8FAD5B-D9CB-469F-A165-70867728950E").ToText(), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_TRUE(Guid().IsEmpty());
    EXPECT_EQ(Guid().ToText(), "00000000-0000-0000-0000-000000000000");
    // The second text is one character short; the third has the right length but an x where the
    // first hyphen belongs.
    for (const char* bad : {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bxd9cb-469f-a165-70867728950e"})
        EXPECT_FALSE(Guid::TryParse(bad)) << bad;
    EXPECT_THROW(Guid::Parse("nope"), FormatError);
}

// Dark is 7 rather than 2, so mixing up an enumerator's number with its position would show.
enum class Shade { Light = 1, Dark = 7 };

TEST(ValueTraitsTest, ConvertsEachWayAndNamesTypes) {
    EXPECT_EQ(ValueTypeOf<std::optional<std::int32_t>>().FullName(), "std::optional<std::int32_t>");
    EXPECT_EQ(ValueTypeOf<Shade>().TypeName, "quillmere::mapping::(anonymous namespace)::Shade");
    EXPECT_EQ(ToValue(Shade::Dark), Value(EnumValue{7, ValueTypeOf<Shade>().TypeName}));
    EXPECT_EQ(FromValue<Shade>(ToValue(Shade::Dark)), Shade::Dark);
    // Null gives the type's default, and an optional stays without value.
    EXPECT_EQ(FromValue<std::string>(Null{}), "");
    EXPECT_EQ(FromValue<std::optional<std::string>>(Null{}), std::nullopt);
    // An empty string is a value, not null, so the optional is engaged.
    EXPECT_EQ(FromValue<std::optional<std::string>>(std::string()), std::optional<std::string>(""));
    // No silent conversion between alternatives.
    EXPECT_THROW(FromValue<std::int32_t>(std::int64_t{1}), ArgumentError);
    // Literals pick the natural alternative.
    EXPECT_EQ(KindOf(Value("text")), ValueKind::Text);
    EXPECT_EQ(KindOf(Value(1)), ValueKind::Int32);
    EXPECT_EQ(KindOf(Value(2.5)), ValueKind::Double);
}

TEST(ValueTraitsTest, AssigningFromAValueGivesWhatFromValueGives) {
    std::optional<std::string> text = "old";
    AssignFromValue(text, Value(std::string("new")));
    EXPECT_EQ(text, "new");
    AssignFromValue(text, Value(Null{}));
    EXPECT_EQ(text, std::nullopt);
    std::int32_t number = 5;
    // Null overwrites the 5 with 0 instead of leaving the old value in place.
    AssignFromValue(number, Value(Null{}));
    EXPECT_EQ(number, 0);
    EXPECT_THROW(AssignFromValue(number, Value(std::int64_t{1})), ArgumentError);
    Shade shade = Shade::Light;
    AssignFromValue(shade, ToValue(Shade::Dark));
    EXPECT_EQ(shade, Shade::Dark);
    std::optional<Shade> maybe;
    // A plain 32-bit integer is accepted for an enum too, without an EnumValue around it.
    AssignFromValue(maybe, Value(std::int32_t{7}));
    EXPECT_EQ(maybe, Shade::Dark);
}

}  // namespace
}  // namespace quillmere::mapping
