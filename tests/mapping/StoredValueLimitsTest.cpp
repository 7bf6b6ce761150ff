/*
 * Checks the values at the edge of what a database column can hold: NaN, the infinities,
 * date-times at both ends of the calendar, and texts and byte arrays above SQLite's length limit.
 * Each kind is sent through several routes, such as record inserts, plain statement arguments and
 * query predicates, because a value is bound separately on each. After a refusal the tests also
 * look for traces: extra rows, a changed row, an open transaction or a statement that no longer
 * works. The Measure tests on a database run twice, once for each value of the flag that SetUp
 * passes to Open.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <limits>

#include "mapping/CachedInsertStatement.h"
#include "mapping/QueryExpressionBuilder.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;
using testing::Thrown;

// The floating-point columns and a date-time with offset.
struct Measure {
    std::int64_t Id = 0;
    float F = 0;
    double D = 0;
    Decimal M;
    std::optional<float> OF;
    std::optional<double> OD;
    DateTimeOffset Instant;

    static const RecordDescription& Describe() {
        // Built on the first call and kept for the life of the program, so the returned reference
        // stays valid.
        static const RecordDescription d =
            RecordDescription::For<Measure>("Measure")
                .Property(QUILLMERE_MEMBER(Measure, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Measure, F))
                .Property(QUILLMERE_MEMBER(Measure, D))
                .Property(QUILLMERE_MEMBER(Measure, M))
                .Property(QUILLMERE_MEMBER(Measure, OF))
                .Property(QUILLMERE_MEMBER(Measure, OD))
                .Property(QUILLMERE_MEMBER(Measure, Instant))
                .Build();
        return d;
    }
};

// One floating-point column: how to put a number into a record, how it reads back, how it is bound
// as a statement argument, and a predicate comparing the column with it.
struct NumberColumn {
    // Serves both as the column name in SQL text and as the label in failure messages.
    const char* Name;
    std::function<void(Measure&, double)> Set;
    // An empty optional reads as -1.0, a number none of the tests store, so a lost value cannot
    // pass for an infinity.
    std::function<double(const Measure&)> Get;
    // Goes through the column's own C++ type, so the float, Decimal and optional conversions to
    // Value are each exercised.
    std::function<Value(double)> AsArgument;
    std::function<ExpressionPtr(double)> Equals;
};

// Narrowing to float is harmless for the numbers used here: NaN and both infinities stay what they
// are.
const NumberColumn NumberColumns[] = {
    {"F", [](Measure& m, double v) { m.F = static_cast<float>(v); },
     [](const Measure& m) { return double{m.F}; }, [](double v) { return Value(static_cast<float>(v)); },
     [](double v) { return Where<Measure>(Column(&Measure::F) == static_cast<float>(v)); }},
    {"D", [](Measure& m, double v) { m.D = v; }, [](const Measure& m) { return m.D; },
     [](double v) { return Value(v); }, [](double v) { return Where<Measure>(Column(&Measure::D) == v); }},
    {"M", [](Measure& m, double v) { m.M = Decimal(v); }, [](const Measure& m) { return m.M.ToDouble(); },
     [](double v) { return Value(Decimal(v)); },
     [](double v) { return Where<Measure>(Column(&Measure::M) == Decimal(v)); }},
    {"OF", [](Measure& m, double v) { m.OF = static_cast<float>(v); },
     [](const Measure& m) { return m.OF ? double{*m.OF} : -1.0; },
     [](double v) { return ToValue(std::optional<float>(static_cast<float>(v))); },
     [](double v) {
         return Where<Measure>(Column(&Measure::OF) == std::optional<float>(static_cast<float>(v)));
     }},
    {"OD", [](Measure& m, double v) { m.OD = v; }, [](const Measure& m) { return m.OD.value_or(-1.0); },
     [](double v) { return ToValue(std::optional<double>(v)); },
     [](double v) { return Where<Measure>(Column(&Measure::OD) == std::optional<double>(v)); }},
};

class StoredValueLimitsTest : public DatabaseTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        db_ = Open(GetParam());
        db_->EnsureTable<Measure>();
    }
    std::int32_t Rows() { return db_->ExecuteSqlScalar<std::int32_t>("select count(*) from Measure"); }
    // Inserts one row by a plain statement, with `column` bound to `value`.
    std::int32_t InsertByStatement(const std::string& column, const Value& value) {
        // A column name cannot be a bound parameter, so it is joined into the SQL; the value
        // itself is bound, which is the route under test.
        return db_->ExecuteSql("insert into Measure(" + column + ") values (?)", {value});
    }

    std::unique_ptr<RecordDatabase> db_;
};

// Sends NaN through each write route and a predicate for each column, then checks that the one
// sound row is all the table holds.
TEST_P(StoredValueLimitsTest, NaNIsRefusedOnEveryWayToTheDatabase) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Measure stored;
    // The insert fills in stored.Id, which the update and the later read by key rely on.
    db_->InsertRecord(stored);
    for (const NumberColumn& column : NumberColumns) {
        const std::string where = column.Name;
        Measure record;
        // Stands outside any expectation: a record, and a Decimal, may hold NaN, and it is the
        // write that has to refuse it.
        column.Set(record, nan);
        EXPECT_EQ(Thrown<ArgumentError>([&] { db_->InsertRecord(record); }).ParamName(), "value") << where;
        EXPECT_THROW(db_->UpsertRecord(record), ArgumentError) << where;
        std::vector<Measure> many(2);
        // The first record is sound and only the second is refused, so the row count below also
        // shows that InsertMany does not leave the first one behind.
        column.Set(many[1], nan);
        EXPECT_THROW(db_->InsertMany(many), ArgumentError) << where;
        // With the key of an existing row the update has a real target, so the unchanged row below
        // means something.
        record.Id = stored.Id;
        EXPECT_THROW(db_->UpdateRecord(record), ArgumentError) << where;
        // The argument is made inside the expectation, so the refusal may come from making the
        // value or from running the statement. The predicate below is built inside its expectation
        // for the same reason.
        EXPECT_THROW(InsertByStatement(column.Name, column.AsArgument(nan)), ArgumentError) << where;
        EXPECT_THROW(db_->RecordsOf<Measure>().Matching(column.Equals(nan)).CountRows(), ArgumentError)
            << where;

        // Nothing was written: the one row is still there, unchanged.
        EXPECT_EQ(Rows(), 1) << where;
        EXPECT_EQ(column.Get(db_->GetByKey<Measure>(stored.Id)), column.Get(stored)) << where;
        // A refusal must also unwind whatever transaction the write had opened, or later writes
        // would land inside it.
        EXPECT_EQ(db_->TransactionDepth(), 0) << where;
    }
    // The cached insert statement stays usable after a refused value.
    Measure after;
    // Uses the same kind of insert that was refused for each column above.
    EXPECT_EQ(db_->InsertRecord(after), 1);
}

// Unlike NaN, an infinity equals itself, so plain equality works both in C++ and in the SQL
// predicate.
TEST_P(StoredValueLimitsTest, InfinitiesComeBackUnchanged) {
    for (const double infinity :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        for (const NumberColumn& column : NumberColumns) {
            const std::string where = std::string(column.Name) + (infinity > 0 ? " +inf" : " -inf");
            // Starts each column and sign with an empty table, so the two rows counted below are
            // the one inserted as a record and the one inserted by statement.
            db_->DeleteAllRecords<Measure>();
            Measure record;
            column.Set(record, infinity);
            db_->InsertRecord(record);
            InsertByStatement(column.Name, column.AsArgument(infinity));

            const auto read = db_->QueryRecords<Measure>("select * from Measure");
            ASSERT_EQ(read.size(), 2u) << where;
            for (const Measure& m : read) EXPECT_EQ(column.Get(m), infinity) << where;
            EXPECT_EQ(db_->RecordsOf<Measure>().Matching(column.Equals(infinity)).CountRows(), 2) << where;
        }
    }
}

// A UTC instant before 0001-01-01 00:00 or after 9999-12-31 23:59:59.9999999 cannot be read back, so
// no such value can be made.
TEST(DateTimeOffsetRange, ValuesWhoseInstantLeavesTheRangeAreRefusedNamingTheValue) {
    struct Case {
        DateTime WallClock;
        TimeSpan Offset;
        // Text that the error message must contain, so that the reader of the message learns which
        // value was refused.
        const char* Named;
    };
    // The UTC instant is the wall clock less the offset. 00:59:59 at +01:00 falls one second
    // before the first instant, and the last tick at an offset of -1 tick falls one tick after the
    // last. The two extreme 64-bit offsets test the arithmetic itself, as the smallest has no
    // positive counterpart; their text is compared only up to the sign.
    const Case cases[] = {
        {DateTime(1, 1, 1), TimeSpan::FromSeconds(3600), "0001-01-01 00:00:00.0000000 +01:00"},
        {DateTime(1, 1, 1, 0, 59, 59), TimeSpan::FromSeconds(3600), "0001-01-01 00:59:59.0000000 +01:00"},
        {DateTime(DateTime::MaxTicks), TimeSpan(-1), "9999-12-31 23:59:59.9999999 -00:00:00.0000001"},
        {DateTime(9999, 12, 31, 23), TimeSpan::FromSeconds(-3600), "9999-12-31 23:00:00.0000000 -01:00"},
        {DateTime(9999, 12, 31), TimeSpan(std::numeric_limits<std::int64_t>::min()),
         "9999-12-31 00:00:00.0000000 -"},
        {DateTime(), TimeSpan(std::numeric_limits<std::int64_t>::max()), "0001-01-01 00:00:00.0000000 +"},
    };
    for (const Case& c : cases) {
        const auto e = Thrown<ArgumentError>([&] { DateTimeOffset(c.WallClock, c.Offset); });
        EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << c.Named << " / " << e.what();
        // The offset is the argument blamed, although the message shows the whole value.
        EXPECT_EQ(e.ParamName(), "offset");
    }
}

TEST_P(StoredValueLimitsTest, DateTimeOffsetsAtTheEdgesOfTheRangeComeBackAsTheSameInstant) {
    // 01:00 at +01:00 is exactly the first instant, and one hour before the last tick at -01:00 is
    // exactly the last. The second case has the earliest wall clock, but its instant is 14:00 UTC,
    // well inside the range.
    const DateTimeOffset edges[] = {
        DateTimeOffset(DateTime(1, 1, 1, 1, 0, 0), TimeSpan::FromSeconds(3600)),
        DateTimeOffset(DateTime(1, 1, 1), TimeSpan::FromSeconds(-14 * 3600)),
        DateTimeOffset(DateTime(DateTime::MaxTicks), TimeSpan()),
        DateTimeOffset(DateTime(DateTime::MaxTicks).AddHours(-1), TimeSpan::FromSeconds(-3600)),
    };
    for (const DateTimeOffset& edge : edges) {
        const std::string where = edge.WallClock().ToText();
        db_->DeleteAllRecords<Measure>();
        Measure record;
        record.Instant = edge;
        db_->InsertRecord(record);
        // OD marks this row for the update below. The row inserted as a record has no OD, and NULL
        // = 1 does not hold, so that row keeps the instant its insert wrote.
        InsertByStatement("OD", Value(1.0));
        db_->ExecuteSql("update Measure set Instant = ? where OD = 1", {edge});

        const auto read = db_->QueryRecords<Measure>("select * from Measure");
        ASSERT_EQ(read.size(), 2u) << where;
        for (const Measure& m : read) {
            EXPECT_EQ(m.Instant.UtcTicks(), edge.UtcTicks()) << where;
            // The instant survives but not the offset: a value written at +01:00 reads back with
            // offset zero.
            EXPECT_EQ(m.Instant.Offset(), TimeSpan()) << where;
        }
        // The edge is still given with its original offset here, so the predicate has to compare
        // instants to find both rows.
        EXPECT_EQ(
            db_->RecordsOf<Measure>().Matching(Where<Measure>(Column(&Measure::Instant) == edge)).CountRows(),
            2)
            << where;
    }
}

// Bool() supplies false and true, so each TEST_P above runs once with each.
INSTANTIATE_TEST_SUITE_P(DatesAsTextAndAsTicks, StoredValueLimitsTest, ::testing::Bool());

// A text and a byte array, for values longer than SQLite takes.
struct Document {
    std::int64_t Id = 0;
    // Both values are optional so that a row can hold one of them and leave the other null.
    std::optional<std::string> Text;
    std::optional<Bytes> Data;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Document>("Document")
                .Property(QUILLMERE_MEMBER(Document, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Document, Text))
                .Property(QUILLMERE_MEMBER(Document, Data))
                .Build();
        return d;
    }
};

// SQLite refuses a text or byte array above its length limit when it is bound. Lowered here, so
// that a value of a few kilobytes stands for one of more than a gigabyte.
using ValueLengthLimitTest = DatabaseTest;

TEST_F(ValueLengthLimitTest, ValuesLongerThanSqliteTakesAreRefusedOnEveryWayToTheDatabase) {
    constexpr int Limit = 1000;
    auto db = Open();
    db->EnsureTable<Document>();
    // The limit belongs to this connection only, and is lowered after the table has been created.
    sqlite3_limit(db->Handle(), SQLITE_LIMIT_LENGTH, Limit);
    Document stored;
    stored.Text = "kept";
    stored.Data = Bytes{1, 2, 3};
    db->InsertRecord(stored);
    // 1001 bytes, one more than the limit, is the shortest length that is refused.
    const std::string longText(Limit + 1, 't');
    const Bytes longData(Limit + 1, 7);

    // One long column: how to fill it in a record, the same content as a statement argument, and a
    // predicate comparing the column with it.
    struct LongColumn {
        const char* Name;
        std::function<void(Document&)> Fill;
        Value Long;
        ExpressionPtr EqualsLong;
    };
    const LongColumn columns[] = {
        {"Text", [&](Document& d) { d.Text = longText; }, Value(longText),
         Where<Document>(Column(&Document::Text) == longText)},
        {"Data", [&](Document& d) { d.Data = longData; }, Value(longData),
         Where<Document>(Column(&Document::Data) == longData)},
    };
    for (const LongColumn& column : columns) {
        const std::string where = column.Name;
        // Checks the result code and not just the exception type, since any other SQLite failure
        // would also arrive as a DatabaseException. `way` names the route in the message.
        const auto tooBig = [&](const char* way, auto&& action) {
            const auto e = Thrown<DatabaseException>(action);
            EXPECT_EQ(e.ResultCode(), SqliteResultCode::TooBig) << where << ", " << way << ": " << e.what();
        };
        Document record;
        column.Fill(record);
        tooBig("insert", [&] { db->InsertRecord(record); });
        // A failed insert must not hand the record a key, or it would look as if it had been
        // stored.
        EXPECT_EQ(record.Id, 0) << where;
        Document replacing = record;
        // Takes the key of the stored row, so an upsert or update that wrongly went through would
        // show as a change to that row.
        replacing.Id = stored.Id;
        tooBig("upsert", [&] { db->UpsertRecord(replacing); });
        std::vector<Document> many(2);
        // Only the second record is too long; the first would be accepted by itself and must not
        // remain.
        column.Fill(many[1]);
        tooBig("InsertMany", [&] { db->InsertMany(many); });
        tooBig("update", [&] { db->UpdateRecord(replacing); });
        const std::string insertSql = "insert into Document(" + where + ") values (?)";
        tooBig("statement argument", [&] { db->ExecuteSql(insertSql, {column.Long}); });
        const std::string selectSql = "select * from Document where " + where + " = ?";
        // Calling begin() is part of the action, so a refusal that comes only when reading starts
        // is caught too.
        tooBig("lazily read query",
               [&] { db->QueryRecordsLazily<Document>(selectSql, {column.Long}).begin(); });
        tooBig("query constant", [&] { db->RecordsOf<Document>().Matching(column.EqualsLong).CountRows(); });
        CachedInsertStatement& cached = db->MapType<Document>().GetInsertStatement(*db, "");
        const Value shortText = std::string("short");
        tooBig("cached insert", [&] {
            // Values are given in column order, Text then Data. The long one takes the place of
            // its own column with a short value in the other, so when Data is too long, a good
            // Text comes before it.
            cached.Run(column.Long == Value(longText) ? std::vector<Value>{column.Long, Bytes{9}}
                                                      : std::vector<Value>{shortText, column.Long});
        });

        // Nothing was written, and the cached insert keeps none of the refused run's values.
        EXPECT_EQ(db->ExecuteSqlScalar<std::int32_t>("select count(*) from Document"), 1) << where;
        const Document read = db->GetByKey<Document>(stored.Id);
        EXPECT_EQ(read.Text, stored.Text) << where;
        EXPECT_EQ(read.Data, stored.Data) << where;
        EXPECT_EQ(db->TransactionDepth(), 0) << where;
        // Gives a value for Text only. Data must then be stored as null and not as bytes left from
        // the refused run.
        EXPECT_EQ(cached.Run({shortText}), 1) << where;
        // Leaving out the stored row leaves just the one written by the cached statement.
        const auto after = db->QueryRecords<Document>("select * from Document where Id <> ?", {stored.Id});
        ASSERT_EQ(after.size(), 1u) << where;
        EXPECT_EQ(after[0].Text, "short") << where;
        EXPECT_EQ(after[0].Data, std::nullopt) << where;
        // Brings the table back to one row, which the count in the next pass expects.
        db->DeleteByKey<Document>(after[0].Id);
    }
}

}  // namespace
}  // namespace quillmere::mapping
