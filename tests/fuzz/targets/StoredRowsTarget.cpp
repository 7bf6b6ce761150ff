// The reader of damaged database files: a small sound file, damaged as the input says (pages written
// over others, bytes changed, cell pointers repeated, children redirected, the file cut short or
// grown), read by StoredRowReader, and held against what SQLite itself reads by row id in a copy of
// the same damaged file, with the schema writable as the reader opens it:
//   - the rows are handed over in strictly rising row id order;
//   - each row handed over is the row SQLite reads by that row id, value for value;
//   - each row id of the sound table that SQLite still reads is handed over;
//   - the reader read no more pages than the file has, and began no more scans and read no more rows
//     one at a time than the file has cell pointers, so that its time grows with the file, whatever
//     the pages point at.
// A file that the reader refuses (no database, a schema that cannot be read) must be one that SQLite
// reads no row of either. Where a cell of a table page runs past the end of its page, SQLite reads on
// into memory of its own, which differs from one connection to the next, and may find a row by its
// row id on one connection and not on another: there a row only one of them reads is let pass, and
// the order, the values of the rows both read and the bounds are still held.

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mapping/MappingErrors.h"
#include "mapping/StoredRows.h"
#include "tests/fuzz/support/ByteReader.h"
#include "tests/fuzz/support/DamagedDatabase.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"

namespace quillmere::fuzz {
namespace {

using mapping::StoredRow;
using mapping::StoredValue;

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
    for (const char* side : {"-journal", "-wal", "-shm"}) std::filesystem::remove(path.string() + side);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Shown(const StoredValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return "integer " + std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) return "real " + std::to_string(*real);
    if (const auto* text = std::get_if<std::string>(&value)) return "text '" + fuzz::Shown(*text) + "'";
    if (const auto* bytes = std::get_if<mapping::Bytes>(&value))
        return "blob of " + std::to_string(bytes->size());
    return "null";
}

std::string Shown(const StoredRow& row) {
    std::string shown = "row " + std::to_string(row.Rowid) + ":";
    for (const StoredValue& value : row.Values) shown += " " + Shown(value);
    return shown;
}

bool Same(const StoredValue& a, const StoredValue& b) {
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (x != nullptr && y != nullptr) return std::memcmp(x, y, sizeof *x) == 0;
    return a == b;
}

bool Same(const StoredRow& a, const StoredRow& b) {
    if (a.Rowid != b.Rowid || a.Values.size() != b.Values.size()) return false;
    for (std::size_t i = 0; i < a.Values.size(); ++i) {
        if (!Same(a.Values[i], b.Values[i])) return false;
    }
    return true;
}

// SQLite's own reading of the table's rows by row id, on a connection of its own.
class ReadByRowid {
  public:
    explicit ReadByRowid(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &connection_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
        sqlite3_prepare_v2(connection_, "SELECT rowid, a, b FROM t WHERE rowid = ?1", -1, &statement_,
                           nullptr);
    }
    ~ReadByRowid() {
        sqlite3_finalize(statement_);
        sqlite3_close(connection_);
    }
    ReadByRowid(const ReadByRowid&) = delete;
    ReadByRowid& operator=(const ReadByRowid&) = delete;

    std::optional<StoredRow> Row(std::int64_t rowid) {
        if (statement_ == nullptr) return std::nullopt;
        sqlite3_bind_int64(statement_, 1, rowid);
        std::optional<StoredRow> row;
        if (sqlite3_step(statement_) == SQLITE_ROW) {
            row = StoredRow{sqlite3_column_int64(statement_, 0), {}};
            for (int column = 1; column <= 2; ++column) row->Values.push_back(Value(column));
        }
        sqlite3_reset(statement_);
        return row;
    }

  private:
    StoredValue Value(int column) const {
        switch (sqlite3_column_type(statement_, column)) {
            case SQLITE_INTEGER:
                return std::int64_t{sqlite3_column_int64(statement_, column)};
            case SQLITE_FLOAT:
                return sqlite3_column_double(statement_, column);
            case SQLITE_TEXT:
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
            case SQLITE_BLOB: {
                const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
                return mapping::Bytes(data, data + sqlite3_column_bytes(statement_, column));
            }
            default:
                return std::monostate{};
        }
    }

    sqlite3* connection_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

int FuzzStoredRows(const std::uint8_t* data, std::size_t size) {
    const SoundDatabase& sound = TheSoundDatabase();
    ByteReader input(data, size);
    const std::string damaged = Damaged(sound, input);
    const std::filesystem::path read = ScratchFolder() / "read.db";
    const std::filesystem::path byRowid = ScratchFolder() / "by-rowid.db";
    WriteWhole(read, damaged);
    WriteWhole(byRowid, damaged);

    std::vector<StoredRow> handed;
    std::optional<mapping::StoredRowReader::ReadingWork> work;
    try {
        mapping::StoredRowReader reader(read.string());
        reader.ReadRows("t", {"a", "b"}, [&](const StoredRow& row) { handed.push_back(row); });
        work = reader.LastReadingWork();
    } catch (const mapping::DatabaseException& refused) {
        Check(handed.empty(),
              [&] { return std::string("rows handed over before the reader refused: ") + refused.what(); });
    }

    const bool fixed = !CellsRunPastAPage(damaged, sound.PageSize);
    ReadByRowid sqlite(byRowid);
    std::optional<std::int64_t> previous;
    for (const StoredRow& row : handed) {
        Check(!previous || row.Rowid > *previous, [&] {
            return "row " + std::to_string(row.Rowid) + " handed over after row " + std::to_string(*previous);
        });
        previous = row.Rowid;
        const std::optional<StoredRow> expected = sqlite.Row(row.Rowid);
        Check((!expected && !fixed) || (expected && Same(row, *expected)), [&] {
            return "handed over " + Shown(row) + ", SQLite reads " + (expected ? Shown(*expected) : "no row");
        });
    }
    std::map<std::int64_t, bool> wasHanded;
    for (const StoredRow& row : handed) wasHanded[row.Rowid] = true;
    for (const std::int64_t rowid : sound.Rowids) {
        if (wasHanded.count(rowid) != 0) continue;
        const std::optional<StoredRow> missed = sqlite.Row(rowid);
        Check(!missed || !fixed, [&] {
            return "not handed over: " + Shown(*missed) + (work ? "" : " (the reader refused the file)");
        });
    }

    if (work) {
        const auto pages = static_cast<std::int64_t>((damaged.size() + sound.PageSize - 1) / sound.PageSize);
        Check(work->PagesRead <= pages, [&] {
            return std::to_string(work->PagesRead) + " pages read of a file of " + std::to_string(pages);
        });
        // No page holds more cell pointers than half its bytes.
        const auto cells = pages * static_cast<std::int64_t>(sound.PageSize / 2);
        Check(work->RowsReadAlone <= cells && work->Scans <= cells, [&] {
            return std::to_string(work->RowsReadAlone) + " rows read one at a time and " +
                   std::to_string(work->Scans) + " scans in a file of " + std::to_string(pages) + " pages";
        });
    }
    return 0;
}

}  // namespace quillmere::fuzz
