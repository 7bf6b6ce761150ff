// Values at the edges of what rows hold: NULLs read into members that cannot be without a value, and
// the first and last date-times in the queries that select and sort by them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "mapping/QueryExpressionBuilder.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// None comes first and so has the value 0, which is what a NULL must turn into; Blue, the starting
// value in the record below, is 2.
enum class Shade { None, Red, Blue };

// A member of every kind, none optional, each starting away from its default.
struct Plain {
    // The one member that starts at its default; the test's row supplies 1 for it, so a read that
    // skips the key is noticed as well.
    std::int64_t Id = 0;
    bool B = true;
    std::int8_t I8 = 1;
    std::uint8_t U8 = 1;
    std::int16_t I16 = 1;
    std::uint16_t U16 = 1;
    std::int32_t I32 = 1;
    std::uint32_t U32 = 1;
    std::int64_t I64 = 1;
    float F = 1;
    double D = 1;
    Decimal M = Decimal(1.0);
    std::string S = "s";
    TimeSpan T = TimeSpan(1);
    DateTime DT = DateTime(1);
    DateTimeOffset DTO = DateTimeOffset::FromUtcTicks(1);
    Shade E = Shade::Blue;
    Bytes Y = Bytes{1};
    // A fresh non-empty value for each instance, so a reader that leaves the member untouched
    // fails the IsEmpty check.
    Guid G = Guid::NewGuid();

    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Plain>("Plain")
                                               .Property(QUILLMERE_MEMBER(Plain, Id), KeyColumnAttribute{})
                                               .Property(QUILLMERE_MEMBER(Plain, B))
                                               .Property(QUILLMERE_MEMBER(Plain, I8))
                                               .Property(QUILLMERE_MEMBER(Plain, U8))
                                               .Property(QUILLMERE_MEMBER(Plain, I16))
                                               .Property(QUILLMERE_MEMBER(Plain, U16))
                                               .Property(QUILLMERE_MEMBER(Plain, I32))
                                               .Property(QUILLMERE_MEMBER(Plain, U32))
                                               .Property(QUILLMERE_MEMBER(Plain, I64))
                                               .Property(QUILLMERE_MEMBER(Plain, F))
                                               .Property(QUILLMERE_MEMBER(Plain, D))
                                               .Property(QUILLMERE_MEMBER(Plain, M))
                                               .Property(QUILLMERE_MEMBER(Plain, S))
                                               .Property(QUILLMERE_MEMBER(Plain, T))
                                               .Property(QUILLMERE_MEMBER(Plain, DT))
                                               .Property(QUILLMERE_MEMBER(Plain, DTO))
                                               .Property(QUILLMERE_MEMBER(Plain, E))
                                               .Property(QUILLMERE_MEMBER(Plain, Y))
                                               .Property(QUILLMERE_MEMBER(Plain, G))
                                               .Build();
        return d;
    }
};

using PlainMembersAndDateEdgesTest = DatabaseTest;

// A NULL gives a plain member its type's default, on every way a row becomes a record; the record
// written back stores those defaults and reads back the same.
TEST_F(PlainMembersAndDateEdgesTest, NullsGivePlainMembersTheirTypesDefault) {
    // Each mode works in a file of its own, text.db or ticks.db, so rows with keys 1 and 2 from
    // the first pass cannot collide with those of the second.
    for (const bool datesAsTicks : {false, true}) {
        const std::string mode = datesAsTicks ? "ticks" : "text";
        const auto db = Open(datesAsTicks, mode + ".db");
        db->EnsureTable<Plain>();
        // Only the key is given, which leaves the other 18 columns NULL. This works only while
        // EnsureTable lets the columns of plain members hold NULL.
        db->ExecuteSql("insert into Plain(Id) values (1)");
        // Shared by every read path; the label names the mode and the path, since a failure inside
        // the lambda would otherwise not show which read went wrong.
        const auto expectDefaults = [&](const Plain& r, const std::string& read) {
            const std::string where = mode + ", " + read;
            EXPECT_EQ(r.Id, 1) << where;
            EXPECT_FALSE(r.B) << where;
            // The bitwise or of the five integers is 0 only if each one is 0. The unsigned 32-bit
            // member is compared separately with 0u, which keeps signed and unsigned operands
            // apart.
            EXPECT_EQ(r.I8 | r.U8 | r.I16 | r.U16 | r.I32, 0) << where;
            EXPECT_EQ(r.U32, 0u) << where;
            EXPECT_EQ(r.I64, 0) << where;
            EXPECT_EQ(r.F, 0) << where;
            EXPECT_EQ(r.D, 0) << where;
            EXPECT_EQ(r.M, Decimal()) << where;
            EXPECT_EQ(r.S, "") << where;
            EXPECT_EQ(r.T, TimeSpan()) << where;
            EXPECT_EQ(r.DT, DateTime()) << where;
            EXPECT_EQ(r.DTO.UtcTicks(), 0) << where;
            EXPECT_EQ(r.E, Shade::None) << where;
            EXPECT_EQ(r.Y, Bytes()) << where;
            EXPECT_TRUE(r.G.IsEmpty()) << where;
        };
        // Each entry holds a function, so a read runs only when the loop below calls it. Every
        // lambda returns its record by value: the lazy one copies the first row before the
        // temporary sequence it came from is destroyed.
        const std::pair<const char*, std::function<Plain()>> reads[] = {
            {"list", [&] { return db->QueryRecords<Plain>("select * from Plain").at(0); }},
            {"lazy", [&] { return *db->QueryRecordsLazily<Plain>("select * from Plain").begin(); }},
            {"by key", [&] { return db->GetByKey<Plain>(std::int64_t{1}); }},
            {"typed query", [&] { return db->RecordsOf<Plain>().AsLazy().FirstRow(); }},
            {"map",
             [&] { return std::any_cast<Plain>(db->FindByKey(std::int64_t{1}, db->MapType<Plain>())); }},
        };
        for (const auto& [read, run] : reads) expectDefaults(run(), read);

        // Takes the defaults through a full round trip: the record read from NULLs is stored under
        // key 2 and read again, so a default that cannot be written or that changes on the way
        // shows up here.
        Plain copy = db->GetByKey<Plain>(std::int64_t{1});
        copy.Id = 2;
        db->InsertRecord(copy);
        Plain back = db->GetByKey<Plain>(std::int64_t{2});
        // The shared check expects key 1, so the key is put back before the comparison.
        back.Id = 1;
        expectDefaults(back, "written back");
    }
}

// The key is numbered by the database, so the test can insert many records without setting Id.
struct Moment {
    std::int64_t Id = 0;
    DateTime When;
    std::optional<TimeSpan> Span;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Moment>("Moment")
                .Property(QUILLMERE_MEMBER(Moment, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Moment, When))
                .Property(QUILLMERE_MEMBER(Moment, Span))
                .Build();
        return d;
    }
};

// The first and last date-times, those around the years that change the number of digits, and the
// longest spans either way are found by equality, compare and sort as the values do, in both modes.
TEST_F(PlainMembersAndDateEdgesTest, DateTimesAtTheEdgesSelectAndSortAsTheirValues) {
    // Listed out of order on purpose of the sort check, because rows returned in insertion order
    // must not pass as sorted. The values form three pairs one tick apart: 0 and 1, the end of
    // year 999 and the start of 1000, and the last two ticks. Text compares character by
    // character, so a year written as 999 without padding would sort after 1000.
    const DateTime edges[] = {
        DateTime(DateTime::MaxTicks),
        DateTime(0),
        DateTime(1000, 1, 1),
        DateTime(DateTime::MaxTicks - 1),
        DateTime(999, 12, 31, 23, 59, 59).AddTicks(9'999'999),
        DateTime(1),
    };
    // Even ticks get the longest positive span and odd ticks the longest negative one. The two
    // dates of each neighbouring pair therefore carry opposite spans, and a lookup that lands one
    // tick off also fails on Span.
    const auto spanOf = [](const DateTime& when) {
        return TimeSpan(when.Ticks() % 2 == 0 ? std::numeric_limits<std::int64_t>::max()
                                              : std::numeric_limits<std::int64_t>::min());
    };
    for (const bool datesAsTicks : {false, true}) {
        const std::string mode = datesAsTicks ? "ticks" : "text";
        const auto db = Open(datesAsTicks, mode + ".db");
        db->EnsureTable<Moment>();
        for (const DateTime& edge : edges) {
            Moment moment;
            moment.When = edge;
            moment.Span = spanOf(edge);
            db->InsertRecord(moment);
        }
        for (const DateTime& edge : edges) {
            const std::string where = mode + ", " + edge.ToText();
            const auto found = db->FindFirstMatch<Moment>(Where<Moment>(Column(&Moment::When) == edge));
            // Stops the test here when nothing matched, because the next lines dereference the
            // result.
            ASSERT_TRUE(found) << where;
            EXPECT_EQ(found->When, edge) << where;
            EXPECT_EQ(found->Span, spanOf(edge)) << where;
            // The expected count comes from the C++ comparison. For the start of year 1000 it is
            // 3: ticks 0, tick 1 and the last tick of 999. For the maximum it is 5, and for tick 0
            // it is 0.
            const auto earlier = std::count_if(std::begin(edges), std::end(edges),
                                               [&](const DateTime& other) { return other < edge; });
            EXPECT_EQ(
                db->RecordsOf<Moment>().Matching(Where<Moment>(Column(&Moment::When) < edge)).CountRows(),
                earlier)
                << where;
            // The same count through hand-written SQL: a date passed as a plain argument must be
            // bound in the form the column stores, or the comparison would go wrong in one of the
            // modes.
            EXPECT_EQ(
                db->ExecuteSqlScalar<std::int32_t>(R"(select count(*) from Moment where "When" < ?)", {edge}),
                earlier)
                << where;
        }
        const auto sorted =
            db->RecordsOf<Moment>().SortBy(FunctionOf<Moment>(Column(&Moment::When))).ToList();
        // The size is checked first because an empty or shortened list could still count as
        // sorted.
        ASSERT_EQ(sorted.size(), std::size(edges)) << mode;
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const Moment& a, const Moment& b) {
            return a.When < b.When;
        })) << mode;
    }
}

}  // namespace
}  // namespace quillmere::mapping
