/*
 * Judges a take-over by opening the damaged copy, the sound database and the fresh one read-only
 * and comparing them table by table. For each table it gathers candidate row ids from all three,
 * looks each one up in the damaged copy, and holds the rows found there against the fresh rows in
 * both directions. Errors while reading the damaged copy are expected and merely leave fewer rows
 * to demand, while errors in reading the fresh database fail the check. The rows found are also
 * summed over the tables and compared with the count the store told.
 */
#include "tests/fuzz/support/TakeOverOracle.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "tests/fuzz/support/FuzzCheck.h"

namespace quillmere::fuzz {
namespace {

namespace fs = std::filesystem;

// The sum held against told.Carried covers just these tables, so a table left out here would have
// its rows missing from that sum.
constexpr const char* Tables[] = {"LookupItem", "CatalogItem", "AppSettings", "HistoryRow", "EntryRecord"};

// sqlite3_close refuses to close while a statement is still unfinalised, so each Statement must be
// destroyed before its Connection. CheckTakenOver keeps to this by declaring the connections first
// and the statements in inner scopes.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

Connection OpenReadOnly(const fs::path& file) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when opening fails, so it gets its owner before the
    // result is looked at. A damaged file can still open here, because SQLite reads its contents
    // only later, when a statement needs them.
    Connection connection(db);
    if (opened != SQLITE_OK) Fail("the oracle cannot open " + file.string());
    return connection;
}

// Nothing when the statement cannot be prepared (a schema that cannot be read).
Statement Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

// Doubles each quote inside the name, so a"b becomes "a""b". Column names come from a damaged
// schema and may hold any character.
std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A value as stored: its storage class and its bytes (a REAL's bits).
struct StoredValue {
    // The class is compared along with the bytes, so the text "1" differs from the integer 1, and
    // an empty text differs from NULL although both have no bytes.
    int Class = SQLITE_NULL;
    std::string Bytes;
    bool operator==(const StoredValue&) const = default;
};

StoredValue ValueAt(sqlite3_stmt* statement, int column) {
    // The type is asked for before any value is fetched, because a fetch that converts the value
    // would make the reported type unreliable.
    StoredValue value{sqlite3_column_type(statement, column), {}};
    switch (value.Class) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 number = sqlite3_column_int64(statement, column);
            value.Bytes.assign(reinterpret_cast<const char*>(&number), sizeof number);
            break;
        }
        case SQLITE_FLOAT: {
            const double real = sqlite3_column_double(statement, column);
            value.Bytes.assign(reinterpret_cast<const char*>(&real), sizeof real);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* bytes = value.Class == SQLITE_TEXT
                                    ? static_cast<const void*>(sqlite3_column_text(statement, column))
                                    : sqlite3_column_blob(statement, column);
            // Asked for after the text or blob fetch, so that the size belongs to that form of the
            // value. It also counts zero bytes inside the value, which a string length would stop
            // at.
            const int size = sqlite3_column_bytes(statement, column);
            // SQLite returns a null pointer for a blob of length zero; Bytes then stays empty.
            if (bytes != nullptr)
                value.Bytes.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
            break;
        }
        default:
            break;
    }
    return value;
}

// Cuts each value to 40 bytes to keep messages short, so two rows that differ only further on look
// alike here although the comparison tells them apart.
std::string Describe(const std::vector<StoredValue>& row) {
    std::string text;
    for (const StoredValue& value : row) {
        text += text.empty() ? "(" : ", ";
        text += fmt::format("{}:{}", value.Class, Shown(value.Bytes.substr(0, 40)));
    }
    return text + ")";
}

// A table that does not exist gives no rows and so an empty list, the same as a schema that cannot
// be read. The caller fails on this for the fresh database and takes it as no shared column for
// the damaged one.
std::vector<std::string> ColumnNames(sqlite3* db, const std::string& table) {
    std::vector<std::string> names;
    const Statement info = Prepare(db, "PRAGMA table_info(" + Quoted(table) + ")");
    if (!info) return names;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(info.get())) == SQLITE_ROW) {
        const auto* name = sqlite3_column_text(info.get(), 1);
        names.emplace_back(name == nullptr ? "" : reinterpret_cast<const char*>(name));
    }
    if (step != SQLITE_DONE) names.clear();  // the schema cannot be read: no column is known
    return names;
}

// SQLite ignores ASCII case in column names, so damage that turns "Code" into "code" still leaves
// the same column. Names of different lengths compare unequal.
bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Every row id a scan of the table yields before it stops; none when it cannot be prepared.
std::set<std::int64_t> ScannedRowids(sqlite3* db, const std::string& table) {
    // A damaged tree can yield a row id twice or end the scan with an error; the set drops the
    // repeats, and what came before the error is kept.
    std::set<std::int64_t> rowids;
    const Statement scan = Prepare(db, "SELECT rowid FROM " + Quoted(table));
    if (!scan) return rowids;
    while (sqlite3_step(scan.get()) == SQLITE_ROW) rowids.insert(sqlite3_column_int64(scan.get(), 0));
    return rowids;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, so that a failure to flush the last bytes is seen as well.
    if (!out) Fail("the oracle cannot write " + path.string());
}

}  // namespace

void CheckTakenOver(const fs::path& fresh, const std::string& damaged, const std::string& sound,
                    const fs::path& scratch, const TakeOverTold& told) {
    const fs::path copyPath = scratch / "damaged-copy.db3";
    const fs::path soundPath = scratch / "sound.db3";
    WriteFile(copyPath, damaged);
    WriteFile(soundPath, sound);
    const Connection copy = OpenReadOnly(copyPath);
    const Connection original = OpenReadOnly(soundPath);
    const Connection taken = OpenReadOnly(fresh);
    {
        // integrity_check answers with a single row "ok" when it finds nothing wrong and otherwise
        // with rows describing the problems, so the first row decides.
        const Statement check = Prepare(taken.get(), "PRAGMA integrity_check");
        Check(check && sqlite3_step(check.get()) == SQLITE_ROW &&
                  std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)), "ok") == 0,
              "the fresh database is not sound");
    }
    std::int64_t readable = 0;
    for (const std::string table : Tables) {
        const std::vector<std::string> freshColumns = ColumnNames(taken.get(), table);
        Check(!freshColumns.empty(), "the fresh database lacks the table " + table);
        // The fresh table's columns that the damaged table has, and what it names them.
        std::vector<std::optional<std::string>> damagedNames;
        bool anyShared = false;
        const std::vector<std::string> damagedColumns = ColumnNames(copy.get(), table);
        for (const std::string& column : freshColumns) {
            const auto found = std::find_if(damagedColumns.begin(), damagedColumns.end(),
                                            [&](const std::string& name) { return SameName(name, column); });
            damagedNames.push_back(found == damagedColumns.end() ? std::nullopt : std::optional(*found));
            anyShared = anyShared || found != damagedColumns.end();
        }

        // What SQLite reads by row id in the copy: the expected rows.
        std::set<std::int64_t> candidates = ScannedRowids(copy.get(), table);
        // A broken inner page can hide rows from a scan, so the row ids of the sound database are
        // tried as well.
        for (const std::int64_t rowid : ScannedRowids(original.get(), table)) candidates.insert(rowid);
        std::map<std::int64_t, std::vector<StoredValue>> freshRows;
        {
            // The row id is result column 0 here, so the table's columns start at 1. The lookup in
            // the copy further down selects no row id and starts at 0.
            std::string list = "rowid";
            for (const std::string& column : freshColumns) list += ", " + Quoted(column);
            const Statement all = Prepare(taken.get(), "SELECT " + list + " FROM " + Quoted(table));
            Check(all != nullptr, "the fresh table " + table + " cannot be read");
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(all.get())) == SQLITE_ROW) {
                std::vector<StoredValue> row;
                for (std::size_t i = 0; i < freshColumns.size(); ++i)
                    row.push_back(ValueAt(all.get(), static_cast<int>(i) + 1));
                freshRows[sqlite3_column_int64(all.get(), 0)] = std::move(row);
            }
            // An error partway through would otherwise look like rows that were not carried over.
            Check(step == SQLITE_DONE, "the fresh table " + table + " cannot be read to its end");
        }
        // A row found only in the fresh database must also be looked up in the copy before it is
        // called unfounded. If row id 900 is in neither scan but the copy yields it, it counts as
        // expected.
        for (const auto& [rowid, unused] : freshRows) candidates.insert(rowid);
        std::map<std::int64_t, std::vector<StoredValue>> expected;
        // With no shared column the lookup would select nothing but NULLs and still find rows, so
        // such a table is taken to have no expected rows.
        if (anyShared) {
            std::string list;
            for (const auto& name : damagedNames)
                list += (list.empty() ? "" : ", ") + (name ? Quoted(*name) : "NULL");
            const Statement byRowid =
                Prepare(copy.get(), "SELECT " + list + " FROM " + Quoted(table) + " WHERE rowid = ?");
            // When the lookup cannot be prepared the loop runs over an empty set, and nothing is
            // expected of the table.
            for (const std::int64_t rowid : byRowid ? candidates : std::set<std::int64_t>{}) {
                // A statement that has been stepped must be reset before it can be bound again.
                // The reset may repeat the error of the previous lookup, which says nothing about
                // this row id.
                sqlite3_reset(byRowid.get());
                sqlite3_bind_int64(byRowid.get(), 1, rowid);
                // A row id that is absent and one whose page is corrupt are treated alike: the row
                // cannot be read, so it is not expected.
                if (sqlite3_step(byRowid.get()) != SQLITE_ROW) continue;
                std::vector<StoredValue> row;
                for (std::size_t i = 0; i < freshColumns.size(); ++i)
                    row.push_back(ValueAt(byRowid.get(), static_cast<int>(i)));
                expected[rowid] = std::move(row);
            }
        }
        // Lost settings add 0 here, so the row that stands in for them must not be part of
        // told.Carried. With 12, 10, 0, 15 and 60 rows read, the sum is 97.
        readable += static_cast<std::int64_t>(expected.size());

        if (table == "AppSettings" && expected.empty()) {
            // The settings could not be read: a new row of empty texts stands in for them.
            Check(told.SettingsLost, "the settings were read, yet told lost");
            Check(freshRows.size() == 1, [&] {
                return fmt::format("{} settings rows stand in for the lost ones", freshRows.size());
            });
            continue;
        }
        if (table == "AppSettings")
            Check(!told.SettingsLost, "the settings were told lost, yet SQLite reads them");
        for (const auto& [rowid, row] : expected) {
            const auto found = freshRows.find(rowid);
            // The next check dereferences found, so it relies on this one not returning when the
            // row is missing.
            Check(found != freshRows.end(), [&, rowid = rowid] {
                return fmt::format("{} row {} can be read by its row id, yet was not carried over", table,
                                   rowid);
            });
            Check(found->second == row, [&, rowid = rowid, &row = row] {
                return fmt::format("{} row {} carried over as {}, read by its row id as {}", table, rowid,
                                   Describe(found->second), Describe(row));
            });
        }
        // The loop above shows that no readable row is missing or changed; this one shows that
        // there is no row beyond those.
        for (const auto& [rowid, unused] : freshRows) {
            Check(expected.count(rowid) == 1, [&, rowid = rowid] {
                return fmt::format("{} row {} was carried over, yet cannot be read by its row id", table,
                                   rowid);
            });
        }
    }
    Check(told.Carried == readable, [&] {
        return fmt::format("{} rows told carried over, {} can be read by row id", told.Carried, readable);
    });
    Check(told.PassedOver == 0, [&] {
        return fmt::format("{} rows passed over, which only a row handed over twice can be", told.PassedOver);
    });
}

}  // namespace quillmere::fuzz
