#pragma once

// Database files whose rows a StoredRowReader reads, and what SQLite itself reads of them by row id:
// the rows the reader must hand over, neither more nor fewer.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mapping/StoredRows.h"
#include "tests/mapping/DatabaseFixture.h"
#include "tests/support/DamagedFile.h"

namespace quillmere::mapping::testing {

using quillmere::testing::RawConnection;

// A row as text, for messages: its row id, then each value's storage class and value.
inline std::string Shown(const StoredRow& row) {
    std::string shown = std::to_string(row.Rowid);
    for (const StoredValue& value : row.Values) {
        shown += " ";
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            shown += "integer:" + std::to_string(*number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            shown += "real:" + std::to_string(*real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            shown += "text:" + *text;
        } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
            shown += "blob:" + std::to_string(bytes->size());
        } else {
            shown += "null";
        }
    }
    return shown;
}

inline std::vector<std::string> Shown(const std::vector<StoredRow>& rows) {
    std::vector<std::string> shown;
    for (const StoredRow& row : rows) shown.push_back(Shown(row));
    return shown;
}

// Whether two lists of rows are the same; says where they first differ rather than printing them.
inline ::testing::AssertionResult SameRows(const std::vector<StoredRow>& actual,
                                           const std::vector<StoredRow>& expected) {
    const std::vector<std::string> a = Shown(actual);
    const std::vector<std::string> e = Shown(expected);
    if (a == e) return ::testing::AssertionSuccess();
    const auto [at, unused] = std::mismatch(a.begin(), a.end(), e.begin(), e.end());
    const std::size_t i = static_cast<std::size_t>(at - a.begin());
    return ::testing::AssertionFailure()
           << a.size() << " rows instead of " << e.size() << "; row " << i << " is \""
           << (i < a.size() ? a[i] : "none") << "\" instead of \"" << (i < e.size() ? e[i] : "none") << "\"";
}

class StoredRowsTest : public DatabaseTest {
  protected:
    // Every row of `table` in `file` as text: its row id, then each value's storage class and SQL literal.
    static std::vector<std::string> Described(const std::filesystem::path& file, const std::string& table) {
        RawConnection connection(file, SQLITE_OPEN_READONLY);
        return connection.Texts(
            "SELECT rowid || ' ' || typeof(a) || ' ' || quote(a) || ' ' || typeof(b) || ' ' || "
            "quote(b) FROM \"" +
            table + "\" ORDER BY rowid");
    }

    // A table (a, b) of `count` rows in the file at `name`: row ids 3, 6, 9 ..., each row 100 bytes
    // long, so that a 4 KiB leaf page holds about 40.
    void CreateTable(const std::string& table, int count, const std::string& name = "test.db") const {
        RawConnection source(PathOf(name), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        source.Run("CREATE TABLE \"" + table + "\" (a, b)");
        source.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(count) + ") INSERT INTO \"" + table +
                   "\" (rowid, a, b) SELECT i * 3, i, printf('%090d', i) FROM n");
    }

    // Reads every row of `table` that can be read from the file at `source` into the same table of a
    // fresh database; gives back how many rows the reader handed over.
    std::int64_t CarryOver(const std::string& source, const std::string& table) {
        auto fresh = Open(false, "fresh.db");
        fresh->ExecuteSql("CREATE TABLE \"" + table + "\" (a, b)");
        StoredRowReader reader(source);
        StoredRowWriter writer(*fresh, table, {"a", "b"});
        std::int64_t count = 0;
        fresh->RunAsTransaction([&] {
            count = reader.ReadRows(table, reader.ColumnNames(table),
                                    [&](const StoredRow& row) { writer.Write(row); });
        });
        return count;
    }

    // The rows of (a, b) that a reader hands over from a copy of `file`; its work in `work`.
    std::vector<StoredRow> ReadFromCopy(const std::string& file, const std::string& table,
                                        StoredRowReader::ReadingWork* work = nullptr) const {
        const std::string copy = PathOf("reading.db");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        StoredRowReader reader(copy);
        std::vector<StoredRow> rows;
        reader.ReadRows(table, {"a", "b"}, [&](const StoredRow& row) { rows.push_back(row); });
        if (work != nullptr) *work = reader.LastReadingWork();
        return rows;
    }

    // What SQLite reads of (a, b) by each of `rowids` in a copy of `file`, in row id order; with the
    // schema writable, so that a file cut short is read as far as it goes.
    std::vector<StoredRow> ReadByRowid(const std::string& file, const std::string& table,
                                       const std::set<std::int64_t>& rowids) const {
        const std::string copy = PathOf("by-rowid.db");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        RawConnection connection(copy);
        sqlite3_db_config(connection.Handle(), SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT rowid, a, b FROM \"" + table + "\" WHERE rowid = ?";
        std::vector<StoredRow> rows;
        if (sqlite3_prepare_v2(connection.Handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return rows;
        for (const std::int64_t rowid : rowids) {
            sqlite3_bind_int64(statement, 1, rowid);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                StoredRow row{sqlite3_column_int64(statement, 0), {}};
                for (int column = 1; column <= 2; ++column) row.Values.push_back(ValueOf(statement, column));
                rows.push_back(row);
            }
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // Holds what a reader hands over from `file` to what SQLite reads by row id: each of `rowids`
    // that SQLite reads, and each row handed over, is handed over once, in rising order, as SQLite
    // reads it. Gives back the rows.
    std::vector<StoredRow> ExpectTheRowsReadByRowid(const std::string& file, const std::string& table,
                                                    std::set<std::int64_t> rowids,
                                                    StoredRowReader::ReadingWork* work = nullptr) const {
        const std::vector<StoredRow> handed = ReadFromCopy(file, table, work);
        for (const StoredRow& row : handed) rowids.insert(row.Rowid);
        EXPECT_TRUE(SameRows(handed, ReadByRowid(file, table, rowids)));
        return handed;
    }

    static std::set<std::int64_t> RowidsOf(const std::vector<StoredRow>& rows) {
        std::set<std::int64_t> rowids;
        for (const StoredRow& row : rows) rowids.insert(row.Rowid);
        return rowids;
    }

  private:
    static StoredValue ValueOf(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                return std::int64_t{sqlite3_column_int64(statement, column)};
            case SQLITE_FLOAT:
                return sqlite3_column_double(statement, column);
            case SQLITE_TEXT:
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
            case SQLITE_BLOB: {
                const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
                return Bytes(data, data + sqlite3_column_bytes(statement, column));
            }
            default:
                return std::monostate{};
        }
    }
};

}  // namespace quillmere::mapping::testing
