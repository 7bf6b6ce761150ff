/*
 * Checks that rows read out of a database file by StoredRowReader and written by StoredRowWriter
 * arrive with their row ids, storage classes and values, and that damage costs only the rows it
 * touches. The reading tests first fill a source file through a raw SQLite connection in a block
 * of its own, so that the connection is closed before the file is damaged or read. The rows then
 * go into fresh.db, and SQLite's own view of that file is held against the source or against a
 * written-out expectation. The remaining tests cover which failures count as damage to the file
 * and whether closing a database leaves its write-ahead log behind.
 */
#include "mapping/StoredRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "mapping/MappingErrors.h"
#include "tests/mapping/DatabaseFixture.h"
#include "tests/mapping/StoredRowsFixture.h"
#include "tests/support/DamagedFile.h"

namespace quillmere::mapping {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::RawConnection;
using Strings = std::vector<std::string>;

using testing::StoredRowsTest;

TEST_F(StoredRowsTest, EveryValueIsWrittenAsItWasStoredWithItsRowId) {
    {
        RawConnection source(PathOf(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // No declared types: no affinity changes a value on its way in.
        source.Run("CREATE TABLE t (a, b)");
        // Covers both ends of the 64-bit row id range, and values that a conversion would change:
        // '007' would become the integer 7 under a numeric affinity, and '' and x'' are both empty
        // but differ in storage class.
        source.Run(
            "INSERT INTO t (rowid, a, b) VALUES "
            "(-9223372036854775808, NULL, 9223372036854775807), "
            "(-1, 0.1, -0.0), "
            "(3, '007', ''), "
            "(4, 'ü' || char(0) || 'end', x''), "
            "(9223372036854775807, x'00ff10', 1e308)");
    }
    ASSERT_EQ(CarryOver(PathOf(), "t"), 5);
    // Described puts typeof beside the quoted literal of each value, so a value that kept its look
    // but changed its storage class also fails here.
    EXPECT_EQ(Described(PathOf("fresh.db"), "t"), Described(PathOf(), "t"));

    StoredRowReader reader(PathOf());
    EXPECT_EQ(reader.ColumnNames("t"), (Strings{"a", "b"}));
    // An unknown table gives an empty list, whereas an unknown column in a read, as below, is an
    // error.
    EXPECT_TRUE(reader.ColumnNames("none").empty());
    EXPECT_THROW(reader.ReadRows("t", {"missing"}, [](const StoredRow&) {}), DatabaseException);
}

// Sound leaf pages between damaged ones, a leaf whose records alone are broken, and one broken
// record: only the rows on damaged pages, and the one row, are lost.
TEST_F(StoredRowsTest, ReadingGoesOnPastWhatCannotBeReadAndLosesOnlyItsRows) {
    {
        RawConnection source(PathOf(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        source.Run("CREATE TABLE t (a, b)");
        source.Run(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO t (rowid, a, b) SELECT i * 3, i, printf('%090d', i) FROM n");
    }
    // The undamaged bytes are kept because the row ids on a leaf can no longer be read from the
    // file once that leaf is overwritten.
    const std::string sound = quillmere::testing::ReadWhole(PathOf());
    const std::vector<std::uint32_t> leaves = quillmere::testing::LeafPagesOf(PathOf(), "t");
    // The highest leaf index used below is 30. With about 40 rows to a page, 3000 rows fill
    // roughly 75 leaves.
    ASSERT_GT(leaves.size(), 40U);
    std::vector<std::int64_t> lost;
    // Looks the row ids up in the undamaged bytes, so it may be called before or after the page
    // itself is damaged.
    const auto lose = [&](std::uint32_t page) {
        for (const std::int64_t rowid : quillmere::testing::RowidsOnLeaf(sound, page)) lost.push_back(rowid);
    };
    // Three damaged pages, one sound, two damaged: a search by row id alone strides over the sound one.
    std::vector<std::uint32_t> overwritten;
    for (const std::size_t i : {10U, 11U, 12U, 14U, 15U}) overwritten.push_back(leaves[i]);
    for (const std::uint32_t page : overwritten) lose(page);
    quillmere::testing::OverwritePages(PathOf(), overwritten);
    lose(leaves[20]);
    quillmere::testing::BreakRecordsOnLeaf(PathOf(), leaves[20]);
    {
        // The record of one row: its header claims more bytes than the whole record has.
        std::string bytes = quillmere::testing::ReadWhole(PathOf());
        // A table leaf cell starts with two varints, the payload length and the row id, and the
        // record follows. Each ReadVarint moves `at` on, so after both calls it stands on the
        // first byte of the record, its header length.
        std::size_t at = quillmere::testing::CellsOnLeaf(bytes, leaves[30]).at(5);
        quillmere::testing::ReadVarint(bytes, at);
        lost.push_back(quillmere::testing::ReadVarint(bytes, at));
        // 0x7F is a one-byte varint for 127. The record here has about 96 bytes: 4 of header, 2
        // for the integer and 90 of text.
        bytes[at] = '\x7F';
        quillmere::testing::WriteWhole(PathOf(), bytes);
    }
    // The list of missing rows below comes in row id order, and the two are compared as text.
    std::sort(lost.begin(), lost.end());

    EXPECT_EQ(CarryOver(PathOf(), "t"), static_cast<std::int64_t>(3000 - lost.size()));

    quillmere::testing::WriteWhole(PathOf("sound.db"), sound);
    RawConnection fresh(PathOf("fresh.db"));
    fresh.Run("ATTACH '" + PathOf("sound.db") + "' AS sound");
    // EXCEPT finds rows that were altered or invented on the way; rows that were lost are not seen
    // by it and are compared separately below.
    EXPECT_EQ(fresh.Number("SELECT count(*) FROM (SELECT rowid, a, b FROM main.t EXCEPT "
                           "SELECT rowid, a, b FROM sound.t)"),
              0);
    std::string missing;
    for (const std::string& rowid : fresh.Texts(
             "SELECT rowid FROM sound.t WHERE rowid NOT IN (SELECT rowid FROM main.t) ORDER BY rowid"))
        missing += rowid + ",";
    std::string expected;
    for (const std::int64_t rowid : lost) expected += std::to_string(rowid) + ",";
    EXPECT_EQ(missing, expected);
}

// What the fresh table's column affinity makes of each storage class on the way in, as the writer's
// header tells it.
TEST_F(StoredRowsTest, AValueTakesTheAffinityOfTheColumnItIsWrittenTo) {
    {
        RawConnection source(PathOf(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        source.Run("CREATE TABLE t (a, b)");
        source.Run(
            "INSERT INTO t (rowid, a) VALUES (1, 7), (2, 2.0), (3, 2.5), (4, ' 12 '), (5, '1.0e1'), "
            "(6, 'x'), (7, x'31'), (8, NULL), (9, 1e300), (10, '99999999999999999999')");
    }
    // Under NUMERIC, for example, 2.0 and '1.0e1' become integers because no value is lost, 2.5
    // stays real, and '99999999999999999999' becomes real because it does not fit 64 bits. 'x'
    // stays text, and blobs and nulls are converted by none of these affinities.
    const struct {
        const char* Declared;
        const char* Classes;  // of rows 1 to 10
    } cases[] = {
        {"TEXT", "text text text text text text blob null text text"},
        {"NUMERIC", "integer integer real integer integer text blob null real real"},
        {"INTEGER", "integer integer real integer integer text blob null real real"},
        {"REAL", "real real real real real text blob null real real"},
        {"BLOB", "integer real real text text text blob null real text"},
        {"", "integer real real text text text blob null real text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Declared);
        auto fresh = Open(false, "fresh.db");
        // Each case reuses the same file, so the table declared by the case before has to go
        // first.
        fresh->ExecuteSql("DROP TABLE IF EXISTS t");
        fresh->ExecuteSql(std::string("CREATE TABLE t (a ") + c.Declared + ")");
        StoredRowReader reader(PathOf());
        StoredRowWriter writer(*fresh, "t", {"a"});
        reader.ReadRows("t", {"a"}, [&](const StoredRow& row) { writer.Write(row); });
        fresh.reset();
        std::string classes;
        for (const std::string& type :
             RawConnection(PathOf("fresh.db")).Texts("SELECT typeof(a) FROM t ORDER BY rowid"))
            classes += (classes.empty() ? "" : " ") + type;
        EXPECT_EQ(classes, c.Classes);
    }
}

TEST_F(StoredRowsTest, AFileThatIsNoDatabaseIsToldAsDamage) {
    quillmere::testing::WriteWhole(PathOf(), std::string(8192, 'x'));
    try {
        // Opening alone must fail: 8192 bytes of 'x' lack the header that a SQLite file starts
        // with.
        StoredRowReader reader(PathOf());
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& failure) {
        EXPECT_TRUE(IsDamagedFileFailure(failure)) << failure.what();
    }
}

TEST(DamagedFileFailureTest, OnlySqlitesCodesForADamagedFileSayThatItIsDamaged) {
    // The low byte of an extended code is its primary code. 11 | (1 << 8) is 267 with low byte 11,
    // Corrupt; 10 | (11 << 8) is 2826 with low byte 10, IoErr, and the 11 in its upper byte must
    // not be taken for Corrupt.
    const struct {
        SqliteResultCode Code;
        bool Damaged;
    } cases[] = {
        {SqliteResultCode::Corrupt, true},
        {SqliteResultCode::NotADb, true},
        {static_cast<SqliteResultCode>(11 | (1 << 8)), true},  // an extended code of Corrupt
        {SqliteResultCode::IoErr, false},
        {SqliteResultCode::Full, false},
        {static_cast<SqliteResultCode>(10 | (11 << 8)), false},  // an extended code of IoErr
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDamagedFileFailure(DatabaseException(c.Code, "x")), c.Damaged)
            << static_cast<int>(c.Code);
    }
    // The text is SQLite's own message for a corrupt file, but the exception carries no result
    // code, and wording alone must not count.
    EXPECT_FALSE(IsDamagedFileFailure(std::runtime_error("database disk image is malformed")));
}

TEST_F(StoredRowsTest, AFileClosedWithoutACheckpointKeepsItsWal) {
    for (const bool checkpoint : {true, false}) {
        SCOPED_TRACE(checkpoint);
        const std::string name = checkpoint ? "folded.db" : "kept.db";
        {
            // The inner block ends the connection, since SQLite folds the log into the main file
            // and deletes it when the last connection closes. The setting therefore has to be made
            // before the block ends, and the -wal file looked for after it.
            auto database = Open(false, name);
            database->ExecuteSqlScalar<std::string>("PRAGMA journal_mode = WAL");
            database->ExecuteSql("CREATE TABLE t (a)");
            database->ExecuteSql("INSERT INTO t VALUES (1)");
            database->SetCheckpointOnClose(checkpoint);
        }
        EXPECT_EQ(fs::exists(PathOf(name) + "-wal"), !checkpoint);
    }
}

}  // namespace
}  // namespace quillmere::mapping
