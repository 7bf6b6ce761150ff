/*
 * Checks how SQL statements and mapped records carry values between C++ and SQLite. Each record
 * type describes its own columns through a static Describe(), and the tests write or select rows
 * and compare what comes back field by field. ValueRoundTripTest stores one record type with many
 * value kinds, reopens the database and runs once per date format. The SqlStatementTest cases
 * start from a small table t and cover error codes, scalar reads, argument binding, NULL against
 * zero or empty, column matching, and eager and lazy reading.
 */
#include <gtest/gtest.h>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;
using testing::Thrown;

// The fixed underlying type lets a Mood hold any 32-bit value, even one without an enumerator,
// which the cast of 0 in a later test relies on. Loud is negative so that a round trip that lost
// the sign would show.
enum class Mood : std::int32_t { Calm = 1, Loud = -5 };

// One column of every value type, plain and optional.
struct Everything {
    std::int64_t Id = 0;
    bool B = false;
    std::int8_t I8 = 0;
    std::uint8_t U8 = 0;
    std::int16_t I16 = 0;
    std::uint16_t U16 = 0;
    std::int32_t I32 = 0;
    std::uint32_t U32 = 0;
    std::int64_t I64 = 0;
    float F = 0;
    double D = 0;
    Decimal M;
    std::string S;
    TimeSpan T;
    DateTime DT;
    DateTimeOffset DTO;
    Mood E = Mood::Calm;
    Bytes Blob;
    Guid G;
    std::optional<std::string> OS;
    std::optional<std::int32_t> OI;
    std::optional<double> OD;
    std::optional<DateTime> ODT;
    std::optional<Guid> OG;
    std::optional<Bytes> OB;
    std::optional<Mood> OE;
    std::optional<bool> OBool;

    // Compares every member, Id included, so a column added to this struct is checked by the round
    // trip without touching the test. It must also get a Property line in Describe(), or a value
    // set for it would never be stored.
    friend bool operator==(const Everything&, const Everything&) = default;

    static const RecordDescription& Describe() {
        // Built on the first call and shared from then on, so the returned reference stays valid
        // for the rest of the run.
        static const RecordDescription d =
            RecordDescription::For<Everything>("Everything")
                .Property(QUILLMERE_MEMBER(Everything, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Everything, B))
                .Property(QUILLMERE_MEMBER(Everything, I8))
                .Property(QUILLMERE_MEMBER(Everything, U8))
                .Property(QUILLMERE_MEMBER(Everything, I16))
                .Property(QUILLMERE_MEMBER(Everything, U16))
                .Property(QUILLMERE_MEMBER(Everything, I32))
                .Property(QUILLMERE_MEMBER(Everything, U32))
                .Property(QUILLMERE_MEMBER(Everything, I64))
                .Property(QUILLMERE_MEMBER(Everything, F))
                .Property(QUILLMERE_MEMBER(Everything, D))
                .Property(QUILLMERE_MEMBER(Everything, M))
                .Property(QUILLMERE_MEMBER(Everything, S))
                .Property(QUILLMERE_MEMBER(Everything, T))
                .Property(QUILLMERE_MEMBER(Everything, DT))
                .Property(QUILLMERE_MEMBER(Everything, DTO))
                .Property(QUILLMERE_MEMBER(Everything, E))
                .Property(QUILLMERE_MEMBER(Everything, Blob))
                .Property(QUILLMERE_MEMBER(Everything, G))
                .Property(QUILLMERE_MEMBER(Everything, OS))
                .Property(QUILLMERE_MEMBER(Everything, OI))
                .Property(QUILLMERE_MEMBER(Everything, OD))
                .Property(QUILLMERE_MEMBER(Everything, ODT))
                .Property(QUILLMERE_MEMBER(Everything, OG))
                .Property(QUILLMERE_MEMBER(Everything, OB))
                .Property(QUILLMERE_MEMBER(Everything, OE))
                .Property(QUILLMERE_MEMBER(Everything, OBool))
                .Build();
        return d;
    }
};

// The order matters: the test addresses the stored rows by Id, so defaults must become row 1,
// extremes row 2 and empties row 3.
std::vector<Everything> RoundTripCases() {
    Everything defaults;
    Everything extremes;
    extremes.B = true;
    extremes.I8 = INT8_MIN;
    extremes.U8 = UINT8_MAX;
    extremes.I16 = INT16_MIN;
    extremes.U16 = UINT16_MAX;
    extremes.I32 = INT32_MIN;
    extremes.U32 = UINT32_MAX;
    extremes.I64 = INT64_MAX;
    extremes.F = -1.5e30f;
    extremes.D = 6.02214076e23;
    extremes.M = Decimal(1234.5678);
    // The length is given because a plain literal would end at the embedded zero after 4
    // characters. The 17 bytes are 4 for "zero", 1 for the zero byte, 7 for "inside " and 2 + 3
    // for the two UTF-8 characters.
    extremes.S = std::string("zero\0inside \xC3\xA4\xE2\x82\xAC", 17);
    extremes.T = TimeSpan(-123456789);
    extremes.DT = DateTime(DateTime::MaxTicks);
    // Noon at three hours behind UTC is 15:00 UTC. The value is read back with offset zero and
    // must still compare equal, so equality here goes by the instant and not by the offset.
    extremes.DTO = DateTimeOffset(DateTime(2024, 6, 1, 12, 0, 0), TimeSpan::FromSeconds(-3 * 3600));
    extremes.E = Mood::Loud;
    extremes.Blob = Bytes{0, 1, 2, 255};
    extremes.G = Guid::NewGuid();
    // The empty values must stay distinct from the missing ones.
    Everything empties;
    empties.OS = "";
    empties.OI = 0;
    empties.OD = 0.0;
    // 123 ms plus 4567 ticks of 100 ns make .1234567 seconds, so all seven decimals are in use and
    // a format that kept only milliseconds would fail.
    empties.ODT = DateTime(2024, 2, 29, 13, 45, 10, 123).AddTicks(4567);
    empties.OG = Guid();
    empties.OB = Bytes{};
    empties.OE = Mood::Loud;
    empties.OBool = false;
    return {defaults, extremes, empties};
}

class ValueRoundTripTest : public DatabaseTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ValueRoundTripTest, EveryTypeComesBackAsStored) {
    const bool datesAsTicks = GetParam();
    auto db = Open(datesAsTicks);
    db->EnsureTable<Everything>();
    std::vector<Everything> records = RoundTripCases();
    // The records go in with Id 0 and are later compared with rows numbered by the database, so
    // this call has to leave the assigned ids in the vector; that is why it is not const.
    db->InsertMany(records);
    // Closed before the second Open, so that the values are read through a new connection rather
    // than the one that wrote them.
    db->CloseDatabase();

    auto reopened = Open(datesAsTicks);
    // Without the ordering, SQLite would be free to return the rows in another order and read[i]
    // would not pair with records[i].
    const auto read = reopened->QueryRecords<Everything>("select * from Everything order by Id");
    ASSERT_EQ(read.size(), records.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(read[i] == records[i]) << "case " << i;
    EXPECT_EQ(read[1].DTO.Offset(), TimeSpan());  // the same instant, offset zero

    // How the values sit in the file.
    auto typeOf = [&](const std::string& column, std::int64_t id) {
        // The column name is pasted into the text because SQL cannot bind an identifier; the id is
        // a value and is bound.
        return reopened->ExecuteSqlScalar<std::string>("select typeof(" + column + ") from Everything where Id = ?", {id});
    };
    EXPECT_EQ(typeOf("OS", 1), "null");
    EXPECT_EQ(typeOf("OS", 3), "text");
    EXPECT_EQ(typeOf("OB", 3), "blob");
    // Row 1 holds a plain, empty Blob: it is stored as a blob of length zero, while the unset
    // optional OS of the same row becomes NULL.
    EXPECT_EQ(typeOf("Blob", 1), "blob");
    EXPECT_EQ(typeOf("DT", 2), datesAsTicks ? "integer" : "text");
    EXPECT_EQ(reopened->ExecuteSqlScalar<std::string>("select G from Everything where Id = 2"), records[1].G.ToText());
    if (!datesAsTicks) {
        EXPECT_EQ(reopened->ExecuteSqlScalar<std::string>("select ODT from Everything where Id = 3"),
                  "2024-02-29 13:45:10.1234567");
    }
}

// Bool() yields false and then true, so the whole test runs once with dates as text and once with
// dates as ticks.
INSTANTIATE_TEST_SUITE_P(DatesAsTextAndAsTicks, ValueRoundTripTest, ::testing::Bool());

class SqlStatementTest : public DatabaseTest {
protected:
    void SetUp() override {
        db_ = Open();
        // Each column has its part: a gives a unique violation, b a NOT NULL violation, and c is
        // free to be left out and updated.
        db_->ExecuteSql("create table t (a integer unique, b varchar not null, c varchar)");
    }
    std::unique_ptr<RecordDatabase> db_;
};

TEST_F(SqlStatementTest, FailuresCarryTheRightCodeAndText) {
    auto syntax = Thrown<DatabaseException>([&] { db_->ExecuteSql("selec 1"); });
    EXPECT_EQ(syntax.ResultCode(), SqliteResultCode::Error);
    EXPECT_EQ(std::string(syntax.what()), "near \"selec\": syntax error");

    // A statement that yields a row is an error for ExecuteSql. The text is then the name of the
    // code, not a message from SQLite as in the syntax error above.
    auto row = Thrown<DatabaseException>([&] { db_->ExecuteSql("select 1"); });
    EXPECT_EQ(row.ResultCode(), SqliteResultCode::Row);
    EXPECT_STREQ(row.what(), "Row");

    auto required = Thrown<RequiredValueException>([&] { db_->ExecuteSql("insert into t(a) values (1)"); });
    EXPECT_EQ(required.ResultCode(), SqliteResultCode::Constraint);
    EXPECT_EQ(required.MissingColumns(), nullptr);
    EXPECT_NE(std::string(required.what()).find("NOT NULL"), std::string::npos);

    // The insert that failed above left no row behind, so the value 1 is still free for a.
    db_->ExecuteSql("insert into t(a, b) values (1, 'x')");
    // Both violations carry the code Constraint, so only the exception type tells them apart.
    // Handlers are tried in order: RequiredValueException has to come first, or a handler for a
    // base class would take it unnoticed.
    try {
        db_->ExecuteSql("insert into t(a, b) values (1, 'y')");
        ADD_FAILURE() << "no unique violation";
    } catch (const RequiredValueException&) {
        ADD_FAILURE() << "a unique violation is no missing value";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.ResultCode(), SqliteResultCode::Constraint);
        EXPECT_STREQ(e.what(), "Constraint");
    }
    // The result is the number of rows changed: no row has a = 42, one has a = 1.
    EXPECT_EQ(db_->ExecuteSql("update t set c = 'z' where a = 42"), 0);
    EXPECT_EQ(db_->ExecuteSql("update t set c = 'z' where a = 1"), 1);
}

TEST_F(SqlStatementTest, OnlyOneStatementPerText) {
    auto e = Thrown<DatabaseException>([&] { db_->ExecuteSql("create table u(x); drop table t"); });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Error);
    // The first statement must not have run either: the text is refused as a whole, and a table
    // that does not exist has no columns to list.
    EXPECT_TRUE(db_->ReadTableColumns("u").empty());
    // The explicit length, 17 + 1 + 12 = 30, keeps the part after the zero byte. Cut at that byte,
    // the text would be one valid statement and nothing would be thrown.
    EXPECT_THROW(db_->ExecuteSql(std::string("create table u(x)\0drop table t", 30)), DatabaseException);
    // Blanks and comments after the semicolon do not count as a second statement. The success also
    // shows that neither refused text above created u.
    EXPECT_NO_THROW(db_->ExecuteSql("create table u(x);  -- done\n /* really */ "));
    EXPECT_EQ(db_->ExecuteSqlScalar<std::string>("select 'äöü€'"), "äöü€");
}

TEST_F(SqlStatementTest, ScalarsDefaultAndRefuseOptionalNumbers) {
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int32_t>("select a from t"), 0);  // no row
    EXPECT_EQ(db_->ExecuteSqlScalar<std::optional<std::string>>("select null"), std::nullopt);
    EXPECT_EQ(db_->ExecuteSqlScalar<std::string>("select null"), "");
    // An optional number can be read as a scalar only while the result is NULL; the same type with
    // the value 5 is refused on the next line.
    EXPECT_EQ(db_->ExecuteSqlScalar<std::optional<std::int32_t>>("select null"), std::nullopt);
    EXPECT_THROW(db_->ExecuteSqlScalar<std::optional<std::int32_t>>("select 5"), NotSupportedError);
    EXPECT_EQ(db_->ExecuteSqlScalar<std::optional<std::string>>("select 'x'"), "x");
    // A bool is not "anything but zero" here: 2 reads as false and 1 as true.
    EXPECT_FALSE(db_->ExecuteSqlScalar<bool>("select 2"));
    EXPECT_TRUE(db_->ExecuteSqlScalar<bool>("select 1"));
    // Integers too wide for the type keep their low bits: 98304 is 65536 + 32768, whose low 16
    // bits read as -32768 when signed. Likewise 4294967297 is 2^32 + 1 and leaves 1 in 32 bits.
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int16_t>("select 98304"), -32768);
    EXPECT_EQ(db_->ExecuteSqlScalar<std::uint32_t>("select 4294967297"), 1u);
    EXPECT_EQ(db_->ExecuteSqlScalar<Bytes>("select x''"), Bytes{});

    // Unsigned 64-bit integers are refused both as a result and, further down, as an argument. The
    // message has to name the C++ type, so that the caller can find the offending value.
    auto read = Thrown<NotSupportedError>([&] { db_->ExecuteSqlScalar<std::uint64_t>("select 1"); });
    EXPECT_NE(std::string(read.what()).find("std::uint64_t"), std::string::npos);
    auto bind = Thrown<NotSupportedError>([&] { db_->ExecuteSql("select ?", {'c'}); });
    EXPECT_NE(std::string(bind.what()).find("char"), std::string::npos);
    EXPECT_THROW(db_->ExecuteSql("select ?", {std::uint64_t{1}}), NotSupportedError);
    // The smallest 64-bit integer has no positive counterpart, so SQLite's abs() fails while the
    // statement runs, not while it is prepared.
    auto broken = Thrown<DatabaseException>([&] { db_->ExecuteSqlScalar<std::int64_t>("select abs(-9223372036854775808)"); });
    EXPECT_EQ(std::string(broken.what()), "integer overflow");
}

TEST_F(SqlStatementTest, NamedArgumentsTakeSqlitesPositionsAndMustExist) {
    // SQLite numbers parameters from left to right: the two question marks get 1 and 2, and :name
    // gets 3. The named argument is added first on purpose, to show that it takes no position from
    // the unnamed ones.
    auto statement = db_->BuildStatement("select ? || '-' || ? || '-' || :name");
    statement->AddArgument(":name", std::string("n"));
    statement->AddArgument(1);
    statement->AddArgument(2);
    EXPECT_EQ(statement->ReadScalar<std::string>(), "1-2-n");
    // Arguments() keeps the order of adding, so the indexes read 3, 1, 2.
    EXPECT_EQ(statement->Arguments()[0].Index, 3);
    EXPECT_EQ(statement->Arguments()[1].Index, 1);
    EXPECT_EQ(statement->Arguments()[2].Index, 2);
    EXPECT_EQ(statement->ReadScalar<std::string>(), "1-2-n");  // runs again with the same arguments

    auto missing = db_->BuildStatement("insert into t(a, b) values (:a, 'x')");
    missing->AddArgument(":a", 7);
    // Adding an argument that the text does not name is accepted; the error comes when the
    // statement runs, before any row is inserted, as the count of 0 shows.
    missing->AddArgument(":b", 8);
    auto e = Thrown<ArgumentError>([&] { missing->RunNonQuery(); });
    EXPECT_EQ(e.ParamName(), ":b");
    EXPECT_NE(std::string(e.what()).find(":b"), std::string::npos);
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int32_t>("select count(*) from t"), 0);

    // The text lists the arguments in the order they were added, counted from 0, including the one
    // that matches no parameter.
    EXPECT_EQ(missing->ToText(), "insert into t(a, b) values (:a, 'x')\n  0: 7\n  1: 8");
}

// Numbers of every kind, optional, and two plain ones.
struct Numbers {
    std::optional<bool> B;
    std::optional<std::int8_t> I8;
    std::optional<std::uint16_t> U16;
    std::optional<std::uint32_t> U32;
    std::optional<std::int64_t> I64;
    std::optional<float> F;
    std::optional<double> D;
    std::optional<Decimal> M;
    std::optional<TimeSpan> T;
    std::optional<DateTime> DT;
    std::optional<DateTimeOffset> DTO;
    std::optional<Mood> E;
    std::int32_t PlainInt = 0;
    double PlainDouble = 0;

    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Numbers>("Numbers")
                                               .Property(QUILLMERE_MEMBER(Numbers, B))
                                               .Property(QUILLMERE_MEMBER(Numbers, I8))
                                               .Property(QUILLMERE_MEMBER(Numbers, U16))
                                               .Property(QUILLMERE_MEMBER(Numbers, U32))
                                               .Property(QUILLMERE_MEMBER(Numbers, I64))
                                               .Property(QUILLMERE_MEMBER(Numbers, F))
                                               .Property(QUILLMERE_MEMBER(Numbers, D))
                                               .Property(QUILLMERE_MEMBER(Numbers, M))
                                               .Property(QUILLMERE_MEMBER(Numbers, T))
                                               .Property(QUILLMERE_MEMBER(Numbers, DT))
                                               .Property(QUILLMERE_MEMBER(Numbers, DTO))
                                               .Property(QUILLMERE_MEMBER(Numbers, E))
                                               .Property(QUILLMERE_MEMBER(Numbers, PlainInt))
                                               .Property(QUILLMERE_MEMBER(Numbers, PlainDouble))
                                               .Build();
        return d;
    }
};

// A zero read for an optional number is told apart from a NULL, whatever its kind and storage class;
// a plain number reads a NULL as zero.
TEST_F(SqlStatementTest, OptionalNumbersTellZeroFromNull) {
    // Dates are kept as ticks in this database, so that the numbers 0 and 1 are valid contents for
    // the date columns too.
    auto db = Open(true, "ticks.db");
    // Starts after the first value, which rowOf puts in front; each {0} stands for the same value
    // again.
    const std::string columns = " as B, {0} as I8, {0} as U16, {0} as U32, {0} as I64, {0} as F, {0} as D, {0} as M, "
                                "{0} as T, {0} as DT, {0} as DTO, {0} as E, {0} as PlainInt, {0} as PlainDouble";
    const auto rowOf = [&](const std::string& value) {
        std::string row = "select " + value + columns;
        // Searches from the start each time, which ends only because no value contains {0} itself.
        // For "1" the row becomes "select 1 as B, 1 as I8, ..., 1 as PlainDouble".
        for (std::size_t at; (at = row.find("{0}")) != std::string::npos;) row.replace(at, 3, value);
        return row;
    };
    // An integer, a real, a text and a negated real zero: SQLite hands these over in different
    // storage classes, and each has to read as a zero that is present.
    for (const char* zero : {"0", "0.0", "'0'", "-0.0"}) {
        SCOPED_TRACE(zero);
        // The three parts give rows 0, 1 and 2: zero, NULL and one. The row of ones shows that the
        // zeros are really read and not just left as defaults.
        const auto rows = db->QueryRecords<Numbers>(rowOf(zero) + " union all " + rowOf("NULL") + " union all " +
                                                    rowOf("1"));
        ASSERT_EQ(rows.size(), 3u);
        const Numbers& z = rows[0];
        EXPECT_EQ(z.B, false);
        EXPECT_EQ(z.I8, 0);
        EXPECT_EQ(z.U16, 0u);
        EXPECT_EQ(z.U32, 0u);
        EXPECT_EQ(z.I64, 0);
        EXPECT_EQ(z.F, 0.0f);
        EXPECT_EQ(z.D, 0.0);
        EXPECT_EQ(z.M, Decimal(0));
        EXPECT_EQ(z.T, TimeSpan());
        EXPECT_EQ(z.DT, DateTime());
        EXPECT_EQ(z.DTO, DateTimeOffset::FromUtcTicks(0));
        EXPECT_EQ(z.E, static_cast<Mood>(0));
        const Numbers& n = rows[1];
        // An optional in a condition tells whether it holds a value, not what the value is, so a B
        // holding false would also fail this check.
        EXPECT_FALSE(n.B || n.I8 || n.U16 || n.U32 || n.I64 || n.F || n.D || n.M || n.T || n.DT || n.DTO || n.E);
        EXPECT_EQ(n.PlainInt, 0);
        EXPECT_EQ(n.PlainDouble, 0.0);
        const Numbers& one = rows[2];
        EXPECT_EQ(one.B, true);
        EXPECT_EQ(one.I64, 1);
        EXPECT_EQ(one.DT, DateTime(1));
        EXPECT_EQ(one.E, static_cast<Mood>(1));
        EXPECT_EQ(one.PlainDouble, 1.0);
    }
}

// A zero-length byte array is not a NULL, also where SQLite gives no pointer for it.
TEST_F(SqlStatementTest, EmptyTextsAndByteArraysAreNotNull) {
    // The result columns take their names from the first select, so the NULLs of the second fill
    // the same four members. S is given a blob, to show that an empty one reads as an empty text.
    const auto rows = db_->QueryRecords<Everything>(
        "select x'' as Blob, x'' as OB, '' as OS, x'' as S union all select NULL, NULL, NULL, NULL");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Blob, Bytes());
    EXPECT_EQ(rows[0].OB, Bytes());
    EXPECT_EQ(rows[0].OS, "");
    EXPECT_EQ(rows[0].S, "");
    EXPECT_EQ(rows[1].OB, std::nullopt);
    EXPECT_EQ(rows[1].OS, std::nullopt);
}

struct Pair {
    std::optional<std::string> Left;
    // 99 is neither zero nor a value used in the queries, so a member left alone can be told from
    // one that was read.
    std::int32_t Right = 99;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Pair>("Pair")
                                               .Property(QUILLMERE_MEMBER(Pair, Left))
                                               .Property(QUILLMERE_MEMBER(Pair, Right))
                                               .Build();
        return d;
    }
};

TEST_F(SqlStatementTest, RowsFillMatchingColumnsOnly) {
    // Unknown has no member in Pair and is passed over without an error.
    const auto rows = db_->QueryRecords<Pair>("select 'x' as Left, 5 as Unknown, 7 as right");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Left, "x");
    EXPECT_EQ(rows[0].Right, 7);  // names are matched as SQLite matches them, ignoring case
    // A map column that no result column names keeps the constructor's value.
    EXPECT_EQ(db_->QueryRecords<Pair>("select 'x' as Left").at(0).Right, 99);

    // With the map given at run time each row comes back in a std::any that holds a Pair; any_cast
    // would throw if it held another type.
    const auto any = db_->QueryRecords(db_->MapType<Pair>(), "select null as Left, 3 as Right");
    ASSERT_EQ(any.size(), 1u);
    EXPECT_EQ(std::any_cast<const Pair&>(any[0]).Right, 3);
    EXPECT_EQ(std::any_cast<const Pair&>(any[0]).Left, std::nullopt);
    // The map must belong to the requested record type; a map for Everything is refused rather
    // than used to fill a Pair.
    EXPECT_THROW(db_->BuildStatement("select 1")->ReadRecords<Pair>(db_->MapType<Everything>()), ArgumentError);

    // A statement not owned by a std::shared_ptr reads eagerly, but cannot hand out a lazy sequence.
    SqlStatement local(*db_);
    local.SetText("select 'y' as Left");
    EXPECT_EQ(local.ReadRecords<Pair>().at(0).Left, "y");
    EXPECT_THROW(local.ReadRecordsLazily<Pair>(), InvalidOperationError);
}

TEST_F(SqlStatementTest, LazySequenceRunsAfreshAndReportsFailingSteps) {
    // The sequence holds the query, not its rows: each begin() runs it again. The same object is
    // therefore empty at first and gives two rows after the inserts.
    auto rows = db_->QueryRecordsLazily<Pair>("select b as Left, a as Right from t order by a");
    EXPECT_EQ(rows.begin(), rows.end());
    db_->ExecuteSql("insert into t(a, b) values (1, 'one')");
    db_->ExecuteSql("insert into t(a, b) values (2, 'two')");
    std::vector<std::string> seen;
    // Left can be dereferenced without a check because column b is declared not null.
    for (const Pair& p : rows) seen.push_back(*p.Left);
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));

    // Stopping half way finalizes the statement, or the table could not be dropped.
    for (const Pair& p : rows) {
        EXPECT_EQ(p.Right, 1);
        break;
    }
    EXPECT_NO_THROW(db_->ExecuteSql("drop table t"));

    // The first half yields its row before the second half is evaluated, so begin() succeeds and
    // the overflow appears only on the step to the next row. An error in mid-sequence must be
    // thrown, not taken for the end.
    auto failing = db_->QueryRecordsLazily<Pair>("select 'a' as Left union all select abs(-9223372036854775808)");
    auto it = failing.begin();
    ASSERT_NE(it, failing.end());
    EXPECT_EQ(it->Left, "a");
    auto e = Thrown<DatabaseException>([&] { ++it; });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Error);
    EXPECT_EQ(std::string(e.what()), "integer overflow");

    // A table that does not exist is reported by begin() at the latest, before any row is asked
    // for.
    EXPECT_THROW(db_->QueryRecordsLazily<Pair>("select * from nowhere").begin(), DatabaseException);
}

}  // namespace
}  // namespace quillmere::mapping
