#pragma once

// The benchmark rows written and read through the raw SQLite C API and through the mapping layer.
// The raw code is what a user of that API writes: one prepared statement, texts bound in place,
// date-times formatted and parsed by hand.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRow.h"
#include "bench/BenchSupport.h"
#include "bench/DateText.h"
#include "bench/MappedSchema.h"
#include "bench/RawSqlite.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordQuery.h"

namespace quillmere::bench {

inline const std::string& BenchInsertSql() {
    static const std::string sql = std::string(InsertColumns) + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return sql;
}
inline constexpr const char* SelectByKeySql = R"(SELECT * FROM "BenchRow" WHERE "Id" = ?)";

// Fills `row`, a new row where the caller keeps it, so that no row is made and then moved.
inline void ReadRawRow(sqlite3_stmt* statement, BenchRow& row) {
    row.Id = sqlite3_column_int64(statement, 0);
    row.Code = ColumnText(statement, 1);
    row.Name = ColumnText(statement, 2);
    row.Title = ColumnText(statement, 3);
    row.Kind = ColumnText(statement, 4);
    row.Note = ColumnText(statement, 5);
    row.Extra = ColumnText(statement, 6);
    row.Amount = sqlite3_column_double(statement, 7);
    row.Quantity = sqlite3_column_int64(statement, 8);
    const auto* date = reinterpret_cast<const char*>(sqlite3_column_text(statement, 9));
    row.CreatedAt = qm::DateTime(ParseDateText(std::string_view(date, DateTextLength)));
}

// One prepared statement, bind / step / reset per row, all in one savepoint.
inline void RawInsert(sqlite3* db, const std::vector<BenchRow>& rows) {
    Exec(db, "SAVEPOINT bulk");
    sqlite3_stmt* statement = Prepare(db, BenchInsertSql().c_str());
    char created[DateTextLength];
    for (const BenchRow& row : rows) {
        FormatDateText(row.CreatedAt.Ticks(), created);
        BindText(statement, 1, row.Code);
        BindText(statement, 2, row.Name);
        BindText(statement, 3, row.Title);
        BindText(statement, 4, row.Kind);
        BindText(statement, 5, row.Note);
        BindText(statement, 6, row.Extra);
        sqlite3_bind_double(statement, 7, row.Amount);
        sqlite3_bind_int64(statement, 8, row.Quantity);
        sqlite3_bind_text(statement, 9, created, static_cast<int>(DateTextLength), SQLITE_STATIC);
        Check(db, sqlite3_step(statement));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    Exec(db, "RELEASE bulk");
}

inline std::vector<BenchRow> RawReadAll(sqlite3* db) {
    std::vector<BenchRow> rows;
    sqlite3_stmt* statement = Prepare(db, SelectAllSql);
    while (sqlite3_step(statement) == SQLITE_ROW) ReadRawRow(statement, rows.emplace_back());
    sqlite3_finalize(statement);
    return rows;
}

inline std::optional<BenchRow> StepOne(sqlite3* db, sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    Check(db, result);
    std::optional<BenchRow> row;
    if (result == SQLITE_ROW) ReadRawRow(statement, row.emplace());
    return row;
}

struct RawLibrary {
    explicit RawLibrary(const std::string& path) : db(OpenRaw(path)) {
        Exec(db, CreateTableSql<BenchRow>().c_str());
    }
    ~RawLibrary() {
        sqlite3_finalize(reused);
        sqlite3_close(db);
    }
    RawLibrary(const RawLibrary&) = delete;
    RawLibrary& operator=(const RawLibrary&) = delete;

    sqlite3* Handle() const { return db; }
    BENCH_OPERATION void Insert(const std::vector<BenchRow>& rows) { RawInsert(db, rows); }
    BENCH_OPERATION std::vector<BenchRow> ReadAll() { return RawReadAll(db); }
    BENCH_OPERATION std::optional<BenchRow> FindPreparingEachTime(std::int64_t id) {
        sqlite3_stmt* statement = Prepare(db, SelectByKeySql);
        sqlite3_bind_int64(statement, 1, id);
        auto row = StepOne(db, statement);
        sqlite3_finalize(statement);
        return row;
    }
    BENCH_OPERATION std::optional<BenchRow> FindReusingStatement(std::int64_t id) {
        if (!reused) reused = Prepare(db, SelectByKeySql);
        sqlite3_reset(reused);
        sqlite3_bind_int64(reused, 1, id);
        return StepOne(db, reused);
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* reused = nullptr;
};

struct MappingLibrary {
    explicit MappingLibrary(const std::string& path) : database(path, false) { database.EnsureTable<BenchRow>(); }

    sqlite3* Handle() const { return database.Handle(); }
    BENCH_OPERATION void Insert(std::vector<BenchRow>& rows) { database.InsertMany(rows); }
    std::vector<BenchRow> Read(const qm::RecordQuery<BenchRow>& query) {
        std::vector<BenchRow> rows;
        for (BenchRow& row : query) rows.push_back(std::move(row));
        return rows;
    }
    // The query's rows, read into its list at once, which it hands over.
    BENCH_OPERATION std::vector<BenchRow> ReadEager() { return qm::RecordQuery<BenchRow>(database).ToList(); }
    // The query's rows, read into its list at once, then enumerated and moved into the caller's list.
    BENCH_OPERATION std::vector<BenchRow> ReadEagerEnumerated() { return Read(qm::RecordQuery<BenchRow>(database)); }
    // The query's rows, stepped one by one into the caller's list.
    BENCH_OPERATION std::vector<BenchRow> ReadLazy() { return Read(qm::RecordQuery<BenchRow>(database).AsLazy()); }
    // The list that a query by SQL text gives, as it is.
    BENCH_OPERATION std::vector<BenchRow> ReadList() { return database.QueryRecords<BenchRow>(SelectAllSql); }
    BENCH_OPERATION std::optional<BenchRow> Find(std::int64_t id) { return database.FindByKey<BenchRow>(id); }

    qm::RecordDatabase database;
};

}  // namespace quillmere::bench
