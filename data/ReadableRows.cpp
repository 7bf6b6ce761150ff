#include "data/ReadableRows.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "data/DamagedDatabaseFile.h"
#include "mapping/MappingErrors.h"
#include "mapping/StoredRows.h"

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view ScratchSuffix = ".reading";
constexpr std::string_view CopyName = "copy.db3";
// The side files that hold committed rows (or the means to restore the last commit). The -shm only
// indexes the -wal, and SQLite rebuilds it.
constexpr std::string_view SideFilesWithRows[] = {"-wal", "-journal"};

// A copy of a kept database and of its side files in a folder of its own beside it; the folder goes
// with everything in it when the copy goes, or when making it fails.
class ScratchCopy {
  public:
    explicit ScratchCopy(const std::string& keptPath) : folder_(keptPath + std::string(ScratchSuffix)) {
        fs::remove_all(folder_);  // left by a process that ended while reading
        try {
            fs::create_directory(folder_);
            fs::copy_file(keptPath, File());
            for (const std::string_view suffix : SideFilesWithRows) {
                const std::string side = keptPath + std::string(suffix);
                if (fs::exists(side)) fs::copy_file(side, File() + std::string(suffix));
            }
        } catch (...) {
            Remove();
            throw;
        }
    }
    ~ScratchCopy() { Remove(); }
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;

    std::string File() const { return (folder_ / CopyName).string(); }

  private:
    void Remove() const noexcept {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
};

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The columns of a table that both files have: the damaged file's names and the fresh one's.
struct SharedColumns {
    std::vector<std::string> Damaged;
    std::vector<std::string> Fresh;
};

SharedColumns ColumnsOfBoth(const std::vector<std::string>& damagedColumns,
                            const std::vector<mapping::ExistingColumn>& freshColumns) {
    SharedColumns shared;
    for (const mapping::ExistingColumn& column : freshColumns) {
        const auto found = std::find_if(damagedColumns.begin(), damagedColumns.end(),
                                        [&](const std::string& name) { return SameName(name, column.Name); });
        if (found == damagedColumns.end()) continue;
        shared.Damaged.push_back(*found);
        shared.Fresh.push_back(column.Name);
    }
    return shared;
}

// SQLite refuses the row itself, and only the statement that inserts it is undone.
bool IsRefusedRow(const mapping::DatabaseException& failure) {
    using mapping::SqliteResultCode;
    const SqliteResultCode code = failure.PrimaryResultCode();
    return code == SqliteResultCode::Constraint || code == SqliteResultCode::TooBig ||
           code == SqliteResultCode::Mismatch;
}

// Carries the rows of one table over, counting them into `counts`. A failure of the damaged file's
// reading ends the table there, unless a later try may not meet it; any failure to write into the
// fresh database but a refused row is passed on.
void CarryTable(mapping::StoredRowReader& damaged, mapping::RecordDatabase& fresh, const std::string& table,
                CarriedRows& counts) {
    const std::vector<mapping::ExistingColumn> freshColumns = fresh.ReadTableColumns(table);
    std::vector<std::string> damagedColumns;
    try {
        damagedColumns = damaged.ColumnNames(table);
    } catch (const std::exception& failure) {
        if (ReadableRows::MayPassLater(failure)) throw;
        return;  // its schema cannot be read
    }
    const SharedColumns columns = ColumnsOfBoth(damagedColumns, freshColumns);
    if (columns.Damaged.empty()) return;  // nothing of the table can be carried over
    mapping::StoredRowWriter writer(fresh, table, columns.Fresh);
    bool writeFailed = false;
    try {
        damaged.ReadRows(table, columns.Damaged, [&](const mapping::StoredRow& row) {
            try {
                writer.Write(row);
                ++counts.Carried;
            } catch (const mapping::DatabaseException& failure) {
                writeFailed = !IsRefusedRow(failure);
                if (writeFailed) throw;
                ++counts.Refused;
            } catch (...) {
                writeFailed = true;
                throw;
            }
        });
    } catch (const std::exception& failure) {
        if (writeFailed || ReadableRows::MayPassLater(failure)) throw;
        // The file makes its reading fail from here on: the rows before are kept.
    }
}

}  // namespace

bool ReadableRows::MayPassLater(const std::exception& failure) {
    using mapping::SqliteResultCode;
    if (dynamic_cast<const std::system_error*>(&failure) != nullptr) return true;  // files and folders
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return true;
    const auto* const database = dynamic_cast<const mapping::DatabaseException*>(&failure);
    if (database == nullptr) return false;
    switch (database->PrimaryResultCode()) {
        case SqliteResultCode::Full:
        case SqliteResultCode::IoErr:
        case SqliteResultCode::CantOpen:
        case SqliteResultCode::Perm:
        case SqliteResultCode::ReadOnly:
        case SqliteResultCode::NoMem:
        case SqliteResultCode::Busy:
        case SqliteResultCode::Locked:
            return true;
        default:
            return false;
    }
}

CarriedRows ReadableRows::CarryOver(const std::string& keptPath, mapping::RecordDatabase& fresh,
                                    const std::vector<std::string>& tables) {
    if (DamagedDatabaseFile::IsForeign(keptPath)) return {};
    const ScratchCopy scratch(keptPath);
    std::optional<mapping::StoredRowReader> damaged;
    try {
        damaged.emplace(scratch.File());
    } catch (const std::exception& failure) {
        if (MayPassLater(failure)) throw;
        return {};  // no database at all, or none SQLite can open
    }
    CarriedRows counts;
    fresh.RunAsTransaction([&] {
        counts = {};
        for (const std::string& table : tables) CarryTable(*damaged, fresh, table, counts);
    });
    return counts;
}

}  // namespace quillmere::data
