#pragma once

// Rows read from a database file exactly as SQLite stores them, as far as the file can still be
// read, and written so into a table of another database: what it takes to carry the rows of a
// damaged file over into a fresh one. No table map is involved; rows are addressed by row id, so
// tables declared WITHOUT ROWID cannot be read this way.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mapping/SqliteApi.h"
#include "mapping/ValueTypes.h"

struct sqlite3;

namespace quillmere::mapping {

class RecordDatabase;

// A value by SQLite's storage class: NULL, INTEGER, REAL, TEXT (its UTF-8 bytes, U+0000 included)
// or BLOB (a zero-length one is not NULL). Nothing is converted to or from a mapped type.
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

// One row of a table: its row id and its values, in the order of the columns it was read with.
struct StoredRow {
    std::int64_t Rowid = 0;
    std::vector<StoredValue> Values;
};

// A database file opened on a connection of its own to read its tables' rows as stored, past the
// pages that cannot be read.
//
// The file is opened read-write without being created, so that SQLite can bring it to its last
// commit (rolling back a hot journal beside it) and fold a -wal into it: hand it a copy, never a
// file whose bytes must stay as they are. Closing never folds a -wal into the file.
class StoredRowReader {
  public:
    // Opens the file and reads its header. Throws DatabaseException when it cannot be opened or
    // brought to its last commit (a full disk while a journal is rolled back), and with SQLite's
    // code for a damaged file when it is no database (see IsDamagedFileFailure).
    explicit StoredRowReader(std::string path);
    ~StoredRowReader();
    StoredRowReader(const StoredRowReader&) = delete;
    StoredRowReader& operator=(const StoredRowReader&) = delete;

    // The table's column names in declaration order; empty when there is no such table. Throws
    // DatabaseException when the file's schema cannot be read.
    std::vector<std::string> ColumnNames(std::string_view table);

    // Hands `take` every row of `table` that can still be read, in row id order, with the values of
    // `columns` exactly as stored, and returns how many it handed over. Where a page cannot be
    // read, only its rows are passed over: the reading goes on with the next page of the table's
    // b-tree, found from the interior page above it; a row whose record alone cannot be read is
    // passed over by itself. Rows below an interior page that cannot be read are lost with it.
    // Throws DatabaseException when the table or a column does not exist, and whatever `take` throws.
    std::int64_t ReadRows(std::string_view table, const std::vector<std::string>& columns,
                          const std::function<void(const StoredRow&)>& take);

  private:
    struct ConnectionCloser {
        void operator()(sqlite3* connection) const noexcept;
    };

    std::string path_;
    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
};

// Inserts rows as read by StoredRowReader into a table of a database: with their row ids, and the
// values bound by storage class, so that each is stored as it was. One statement is prepared for all
// rows; the writer must go before the database closes.
class StoredRowWriter {
  public:
    // `columns` name the table's columns that the rows' values go to, in order. Throws
    // DatabaseException when the table or a column does not exist.
    StoredRowWriter(RecordDatabase& database, std::string_view table,
                    const std::vector<std::string>& columns);

    // Inserts one row. Throws DatabaseException when SQLite refuses it (its row id is taken, the disk
    // is full ...).
    void Write(const StoredRow& row);

  private:
    sqlite3* connection_;
    NativeStatement insert_;
    std::size_t width_;
};

}  // namespace quillmere::mapping
