#include "data/ReadableRows.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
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

SharedColumns ColumnsOfBoth(mapping::StoredRowReader& damaged, mapping::RecordDatabase& fresh,
                            const std::string& table) {
    const std::vector<std::string> damagedColumns = damaged.ColumnNames(table);
    SharedColumns shared;
    for (const mapping::ExistingColumn& column : fresh.ReadTableColumns(table)) {
        const auto found = std::find_if(damagedColumns.begin(), damagedColumns.end(),
                                        [&](const std::string& name) { return SameName(name, column.Name); });
        if (found == damagedColumns.end()) continue;
        shared.Damaged.push_back(*found);
        shared.Fresh.push_back(column.Name);
    }
    return shared;
}

}  // namespace

std::int64_t ReadableRows::CarryOver(const std::string& keptPath, mapping::RecordDatabase& fresh,
                                     const std::vector<std::string>& tables) {
    if (DamagedDatabaseFile::IsForeign(keptPath)) return 0;
    const ScratchCopy scratch(keptPath);
    std::optional<mapping::StoredRowReader> damaged;
    try {
        damaged.emplace(scratch.File());
    } catch (const std::exception& failure) {
        if (mapping::IsDamagedFileFailure(failure)) return 0;  // no database at all
        throw;
    }
    std::int64_t carried = 0;
    fresh.RunAsTransaction([&] {
        for (const std::string& table : tables) {
            SharedColumns columns;
            try {
                columns = ColumnsOfBoth(*damaged, fresh, table);
            } catch (const mapping::DatabaseException& failure) {
                if (mapping::IsDamagedFileFailure(failure)) continue;  // its schema cannot be read
                throw;
            }
            if (columns.Damaged.empty()) continue;  // nothing of the table can be carried over
            mapping::StoredRowWriter writer(fresh, table, columns.Fresh);
            carried += damaged->ReadRows(table, columns.Damaged,
                                         [&](const mapping::StoredRow& row) { writer.Write(row); });
        }
    });
    return carried;
}

}  // namespace quillmere::data
