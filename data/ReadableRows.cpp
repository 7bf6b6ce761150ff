#include "data/ReadableRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "data/DamagedDatabaseFile.h"
#include "mapping/MappingErrors.h"
#include "mapping/SqliteApi.h"

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using mapping::NativeStatement;
using mapping::SqliteApi::PrepareStatement;

constexpr std::string_view ScratchSuffix = ".reading";
constexpr std::string_view CopyName = "copy.db3";
// The side files that hold committed rows (or the means to restore the last commit). The -shm only
// indexes the -wal, and SQLite rebuilds it.
constexpr std::string_view SideFilesWithRows[] = {"-wal", "-journal"};
constexpr std::int64_t FirstRowid = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t LastRowid = std::numeric_limits<std::int64_t>::max();

struct ConnectionCloser {
    void operator()(sqlite3* connection) const noexcept { sqlite3_close_v2(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// A copy of a kept database and of its side files in a folder of its own beside it; the folder goes
// with everything in it when the copy goes.
class ScratchCopy {
  public:
    explicit ScratchCopy(const std::string& keptPath) : folder_(keptPath + std::string(ScratchSuffix)) {
        fs::remove_all(folder_);  // left by a process that ended while reading
        fs::create_directory(folder_);
        fs::copy_file(keptPath, File());
        for (const std::string_view suffix : SideFilesWithRows) {
            const std::string side = keptPath + std::string(suffix);
            if (fs::exists(side)) fs::copy_file(side, File() + std::string(suffix));
        }
    }
    ~ScratchCopy() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;

    std::string File() const { return (folder_ / CopyName).string(); }

  private:
    fs::path folder_;
};

Connection OpenCopy(const std::string& path) {
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection connection(raw);
    if (result != SQLITE_OK)
        throw mapping::DatabaseException(static_cast<mapping::SqliteResultCode>(result), path);
    // Closing does not fold the -wal into the copy: the copy goes right afterwards.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return connection;
}

std::string Quoted(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The table's column names in order; empty when the table does not exist. Throws when the schema
// cannot be read.
std::vector<std::string> ColumnsOf(sqlite3* connection, std::string_view table) {
    const NativeStatement statement =
        PrepareStatement(connection, "PRAGMA table_info(" + Quoted(table) + ")");
    std::vector<std::string> columns;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        columns.emplace_back(name == nullptr ? "" : name);
    }
    if (result != SQLITE_DONE)
        throw mapping::DatabaseException(static_cast<mapping::SqliteResultCode>(result), "");
    return columns;
}

// The select that reads a table of the damaged copy from a row id on, and the insert that writes
// each row into the fresh database, over the columns both have.
struct TableCopy {
    NativeStatement Select;
    NativeStatement Insert;
    int Width = 0;  // the row id and the columns
};

std::optional<TableCopy> PrepareTableCopy(sqlite3* from, sqlite3* to, std::string_view table) {
    const std::vector<std::string> fromColumns = ColumnsOf(from, table);
    std::string selected = "rowid";
    std::string inserted = "rowid";
    std::string places = "?";
    int width = 1;
    for (const std::string& column : ColumnsOf(to, table)) {
        const auto found = std::find_if(fromColumns.begin(), fromColumns.end(),
                                        [&](const std::string& name) { return SameName(name, column); });
        if (found == fromColumns.end()) continue;
        selected += ", " + Quoted(*found);
        inserted += ", " + Quoted(column);
        places += ", ?";
        ++width;
    }
    if (width == 1) return std::nullopt;  // nothing of the table can be carried over
    TableCopy copy;
    copy.Select = PrepareStatement(
        from, "SELECT " + selected + " FROM " + Quoted(table) + " WHERE rowid >= ? ORDER BY rowid");
    copy.Insert =
        PrepareStatement(to, "INSERT INTO " + Quoted(table) + " (" + inserted + ") VALUES (" + places + ")");
    copy.Width = width;
    return copy;
}

// Starts the select at `start` and steps to its first row: SQLITE_ROW, SQLITE_DONE or an error.
int StepFrom(sqlite3_stmt* select, std::int64_t start) {
    sqlite3_reset(select);
    sqlite3_bind_int64(select, 1, start);
    return sqlite3_step(select);
}

bool ReadsFrom(sqlite3_stmt* select, std::int64_t start) {
    const int result = StepFrom(select, start);
    return result == SQLITE_ROW || result == SQLITE_DONE;
}

std::int64_t Advanced(std::int64_t from, std::int64_t by) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(from, by, &sum) ? LastRowid : sum;
}

// Reading from `failed` on meets damage. The first row id after it from which reading works again:
// row ids at doubling distances are tried until one works, then the lowest working one below it is
// found by halving. Nothing when no row id works.
std::optional<std::int64_t> NextReadableStart(sqlite3_stmt* select, std::int64_t failed) {
    std::int64_t low = failed;  // reading from here fails
    std::int64_t high = failed;
    for (std::int64_t distance = 1;; distance = distance > LastRowid / 2 ? LastRowid : distance * 2) {
        if (low == LastRowid) return std::nullopt;
        high = Advanced(low, distance);
        if (ReadsFrom(select, high)) break;
        low = high;
    }
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        (ReadsFrom(select, middle) ? high : low) = middle;
    }
    return high;
}

std::int64_t CarryOverTable(TableCopy& copy) {
    sqlite3_stmt* select = copy.Select.get();
    sqlite3_stmt* insert = copy.Insert.get();
    sqlite3* to = sqlite3_db_handle(insert);
    std::int64_t carried = 0;
    std::int64_t start = FirstRowid;
    for (;;) {
        int result = StepFrom(select, start);
        for (; result == SQLITE_ROW; result = sqlite3_step(select)) {
            const std::int64_t rowid = sqlite3_column_int64(select, 0);
            for (int i = 0; i < copy.Width; ++i)
                sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i));
            const int written = sqlite3_step(insert);
            sqlite3_reset(insert);
            if (written != SQLITE_DONE) {
                throw mapping::DatabaseException(static_cast<mapping::SqliteResultCode>(written),
                                                 mapping::SqliteApi::LastErrorMessage(to));
            }
            ++carried;
            if (rowid == LastRowid) return carried;
            start = rowid + 1;
        }
        if (result == SQLITE_DONE) return carried;
        // Damage before the first row: the search goes on from where SQLite's row ids begin, so
        // that its first long stride does not pass over rows between two damaged pages.
        const std::optional<std::int64_t> next = NextReadableStart(select, start == FirstRowid ? 0 : start);
        if (!next) return carried;
        start = *next;
    }
}

}  // namespace

std::int64_t ReadableRows::CarryOver(const std::string& keptPath, mapping::RecordDatabase& fresh,
                                     const std::vector<std::string>& tables) {
    if (DamagedDatabaseFile::IsForeign(keptPath)) return 0;
    std::optional<ScratchCopy> scratch;
    Connection damaged;
    try {
        scratch.emplace(keptPath);
        damaged = OpenCopy(scratch->File());
    } catch (const std::exception&) {
        return 0;  // the kept file is there all the same
    }
    std::int64_t carried = 0;
    fresh.RunAsTransaction([&] {
        for (const std::string& table : tables) {
            std::optional<TableCopy> copy;
            try {
                copy = PrepareTableCopy(damaged.get(), fresh.Handle(), table);
            } catch (const mapping::DatabaseException&) {
                continue;  // its schema cannot be read
            }
            if (copy) carried += CarryOverTable(*copy);
        }
    });
    return carried;
}

}  // namespace quillmere::data
