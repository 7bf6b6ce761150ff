#include "data/ReadableRows.h"

#include "mapping/MappingErrors.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::RawConnection;

class ReadableRowsTest : public ::testing::Test {
  protected:
    // The kept file: T and U of five rows each, row 4 of T with a text of 200 characters, row 2 without b.
    void SetUp() override {
        RawConnection kept(Kept(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        kept.Run("CREATE TABLE T (a, b)");
        kept.Run("INSERT INTO T (rowid, a, b) VALUES (1, 1, 'one'), (2, 2, NULL), (3, 3, 'one'), (4, 4, '" +
                 std::string(200, 'x') + "'), (5, 5, 'five')");
        kept.Run("CREATE TABLE U (c)");
        kept.Run("INSERT INTO U (c) VALUES (1), (2), (3), (4), (5)");
    }

    fs::path Kept() const { return temp_.Path() / "kept.db3"; }
    fs::path Fresh() const { return temp_.Path() / "fresh.db3"; }

    static std::string Rowids(mapping::RecordDatabase& db, const std::string& table) {
        return db.ExecuteSqlScalar<std::string>(
            "SELECT ifnull(group_concat(rowid), '') FROM (SELECT rowid FROM " + table + " ORDER BY rowid)");
    }

    quillmere::testing::TempFolder temp_;
};

// A row is refused by the fresh table alone; the carry-over goes on with the next row and the next table.
TEST_F(ReadableRowsTest, ARowTheFreshTableRefusesIsPassedOverAndCounted) {
    const struct {
        const char* Name;
        const char* FreshTable;
        int LengthLimit;  // of the fresh database's values; 0 for SQLite's own
        const char* Carried;
    } cases[] = {
        {"a unique column", "CREATE TABLE T (a, b UNIQUE)", 0, "1,2,4,5"},
        {"a column that must not be null", "CREATE TABLE T (a, b NOT NULL)", 0, "1,3,4,5"},
        {"a check", "CREATE TABLE T (a, b CHECK (length(b) < 6))", 0, "1,2,3,5"},
        {"a value too big", "CREATE TABLE T (a, b)", 100, "1,2,3,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(Fresh());
        mapping::RecordDatabase fresh(Fresh().string(), false);
        fresh.ExecuteSql(c.FreshTable);
        fresh.ExecuteSql("CREATE TABLE U (c)");
        if (c.LengthLimit > 0) sqlite3_limit(fresh.Handle(), SQLITE_LIMIT_LENGTH, c.LengthLimit);

        const CarriedRows rows = ReadableRows::CarryOver(Kept().string(), fresh, {"T", "U"});

        EXPECT_EQ(rows.Carried, 9);
        EXPECT_EQ(rows.Refused, 1);
        EXPECT_EQ(Rowids(fresh, "T"), c.Carried);
        EXPECT_EQ(Rowids(fresh, "U"), "1,2,3,4,5");
    }
}

// What the kept file holds ends only the reading of its table, since it would end every later try the
// same way; a fresh database that cannot be written, which a later try may not meet, ends it all.
TEST_F(ReadableRowsTest, OnlyAFailureALaterTryMayNotMeetEndsTheCarryOver) {
    {
        RawConnection kept(Kept());
        kept.Run("CREATE TABLE W (k PRIMARY KEY, v) WITHOUT ROWID");  // no row ids to read it by
        kept.Run("INSERT INTO W VALUES (1, 'a'), (2, 'b')");
    }
    mapping::RecordDatabase fresh(Fresh().string(), false);
    fresh.ExecuteSql("CREATE TABLE T (a, b)");
    fresh.ExecuteSql("CREATE TABLE W (k, v)");
    fresh.ExecuteSql("CREATE TABLE U (c)");
    const CarriedRows rows = ReadableRows::CarryOver(Kept().string(), fresh, {"T", "W", "U"});
    EXPECT_EQ(rows.Carried, 10);
    EXPECT_EQ(rows.Refused, 0);
    EXPECT_EQ(Rowids(fresh, "W"), "");
    EXPECT_EQ(Rowids(fresh, "U"), "1,2,3,4,5");

    mapping::RecordDatabase readOnly(Fresh().string(), SQLITE_OPEN_READONLY, false);
    try {
        ReadableRows::CarryOver(Kept().string(), readOnly, {"W", "U"});
        ADD_FAILURE() << "the carry-over did not fail";
    } catch (const mapping::DatabaseException& failure) {
        EXPECT_EQ(failure.PrimaryResultCode(), mapping::SqliteResultCode::ReadOnly);
        EXPECT_TRUE(ReadableRows::MayPassLater(failure));
    }
}

}  // namespace
}  // namespace quillmere::data
