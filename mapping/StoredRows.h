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
// file whose bytes must stay as they are. Closing never folds a -wal into the file. A file shorter
// than its header says (cut short by a copy or a full disk) is read as far as its pages go.
class StoredRowReader {
  public:
    // Opens the file, reads its header and folds a -wal into it. Throws DatabaseException when it
    // cannot be opened or brought to its last commit (a full disk while a journal is rolled back or
    // a -wal folded in), and with SQLite's code for a damaged file when it is no database (see
    // IsDamagedFileFailure).
    explicit StoredRowReader(std::string path);
    ~StoredRowReader();
    StoredRowReader(const StoredRowReader&) = delete;
    StoredRowReader& operator=(const StoredRowReader&) = delete;

    // The table's column names in declaration order; empty when there is no such table. Throws
    // DatabaseException when the file's schema cannot be read.
    std::vector<std::string> ColumnNames(std::string_view table);

    // Hands `take` the rows of `table` that SQLite can still read by their row id in this file, each
    // once and in rising row id order, with the values of `columns` exactly as stored, and returns
    // how many it handed over.
    //
    // The table's b-tree is followed page by page from its root by a reader of the file's bytes,
    // which gives each leaf page the range of row ids that the interior pages above it assign; the
    // rows are read through SQLite, with a scan where the pages are in order and by row id one at a
    // time elsewhere. So only these are passed over: the rows on a page that cannot be read, a row
    // whose record alone cannot be read, the rows below an interior page that cannot be read, and a
    // row that the b-tree does not lead to by its row id: met again (a page written over another, a
    // cell pointer repeated), or on a page outside the range its parent gives it (a copy of another
    // page, of this table or another). A row of another table whose row id lies inside the range of
    // a page where a copy of that table's page stands cannot be told from the table's own (SQLite
    // reads it by that row id too) and is handed over.
    //
    // The walk reads each page of the file at most once, whatever its cells point at, and each row is
    // read through SQLite at most twice (in a scan, then by itself), so the time grows with the size
    // of the file.
    //
    // Throws DatabaseException when the table or a column does not exist, and whatever `take` throws.
    std::int64_t ReadRows(std::string_view table, const std::vector<std::string>& columns,
                          const std::function<void(const StoredRow&)>& take);

    // What the last ReadRows did, to hold it to its bounds: the pages of the file it read itself,
    // the scans through SQLite it began, and the rows it read by row id one at a time.
    struct ReadingWork {
        std::int64_t PagesRead = 0;
        std::int64_t Scans = 0;
        std::int64_t RowsReadAlone = 0;
    };
    ReadingWork LastReadingWork() const;

  private:
    struct ConnectionCloser {
        void operator()(sqlite3* connection) const noexcept;
    };

    std::string path_;
    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
    ReadingWork work_;
};

// Inserts rows as read by StoredRowReader into a table of a database: with their row ids, and the
// values bound by storage class. The table's column affinity still applies on the way in, as on
// every insert: a column of TEXT affinity stores an INTEGER or REAL value as its text; one of NUMERIC
// or INTEGER affinity stores a TEXT value that is a well-formed number as that number (INTEGER when
// it is a whole number that fits 64 bits, else REAL), and a REAL value that is exactly such a whole
// number as INTEGER; one of REAL affinity stores an INTEGER value, and a TEXT value that is a
// well-formed number, as REAL. NULL and BLOB values, and every value in a column of BLOB affinity
// (declared BLOB or without a type), are stored exactly as they were. One statement is prepared for all rows;
// the writer must go before the database closes.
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
