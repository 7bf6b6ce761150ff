#pragma once

// The benchmark's work written with SOCI. SOCI wraps its own copy of the SQLite declarations in a
// namespace, so it lives in a translation unit of its own and shows only the connection's handle.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchRow.h"

struct sqlite3;

namespace soci {
class session;
}

namespace quillmere::bench {

class SociLibrary {
  public:
    // Opens the database at `path` and runs `createTableSql` on it.
    SociLibrary(const std::string& path, const std::string& createTableSql);
    ~SociLibrary();
    SociLibrary(const SociLibrary&) = delete;
    SociLibrary& operator=(const SociLibrary&) = delete;

    sqlite3* Handle() const;
    // One prepared statement with bound variables, executed per row inside one savepoint.
    void InsertRows(const std::vector<BenchRow>& rows);
    // A prepared statement with into() variables, fetched row by row.
    std::vector<BenchRow> ReadRows();
    // The row of that key: a statement prepared for this call only.
    std::optional<BenchRow> FindPreparingEachTime(std::int64_t id);
    // The row of that key: one statement, prepared on the first call and run again on later ones.
    std::optional<BenchRow> FindReusingStatement(std::int64_t id);

  private:
    struct Lookup;
    std::unique_ptr<soci::session> sql_;
    std::unique_ptr<Lookup> lookup_;
};

}  // namespace quillmere::bench
