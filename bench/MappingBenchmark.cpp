// The mapping layer against the raw SQLite C API doing the same work (same schema, same savepoint,
// date-times formatted and parsed by hand), and against SQLiteCpp and SOCI written as their careful
// users write them (texts bound in place where the library allows it, each row filled where it is
// kept). Every figure is measured in one run, in a file database and in memory; a ratio table against
// the raw API closes the output. Before measuring, the program checks that the raw code stores and
// reads exactly the date-time texts that the mapping layer does, and that every library stores and
// reads exactly the rows the raw code does.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <SQLiteCpp/Savepoint.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/BenchRow.h"
#include "bench/BenchSupport.h"
#include "bench/DateText.h"
#include "bench/RowLibraries.h"
#include "bench/SociLibrary.h"

namespace {

using namespace quillmere::bench;

// ---- SQLiteCpp ----

struct SqliteCppLibrary {
    explicit SqliteCppLibrary(const std::string& path) : db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        db.exec(CreateTableSql<BenchRow>());
    }

    sqlite3* Handle() const { return db.getHandle(); }
    // In place, as the raw code binds: the row outlives the statement's run.
    static void Bind(SQLite::Statement& statement, int position, const std::optional<std::string>& text) {
        if (text)
            statement.bindNoCopy(position, *text);
        else
            statement.bind(position);
    }
    BENCH_OPERATION void Insert(const std::vector<BenchRow>& rows) { InsertRows(rows); }
    // The work of Insert, for the check that every library stores the same rows (the measured
    // operations are never called but by their benchmark: the callgrind script counts per call).
    void InsertRows(const std::vector<BenchRow>& rows) {
        SQLite::Savepoint savepoint(db, "bulk");
        SQLite::Statement insert(db, BenchInsertSql());
        std::string created(DateTextLength, ' ');
        for (const BenchRow& row : rows) {
            FormatDateText(row.CreatedAt.Ticks(), created.data());
            Bind(insert, 1, row.Code);
            Bind(insert, 2, row.Name);
            Bind(insert, 3, row.Title);
            Bind(insert, 4, row.Kind);
            Bind(insert, 5, row.Note);
            Bind(insert, 6, row.Extra);
            insert.bind(7, row.Amount);
            insert.bind(8, row.Quantity);
            insert.bindNoCopy(9, created);
            insert.exec();
            insert.reset();
        }
        savepoint.release();
    }
    // The text and its length, as the raw code reads them: no pointer for a NULL.
    static std::optional<std::string> Text(const SQLite::Column& column) {
        const char* text = column.getText(nullptr);
        if (text == nullptr) return std::nullopt;
        return std::string(text, static_cast<std::size_t>(column.getBytes()));
    }
    // Fills `row`, a new row where the caller keeps it.
    static void ReadRow(SQLite::Statement& query, BenchRow& row) {
        row.Id = query.getColumn(0).getInt64();
        row.Code = Text(query.getColumn(1));
        row.Name = Text(query.getColumn(2));
        row.Title = Text(query.getColumn(3));
        row.Kind = Text(query.getColumn(4));
        row.Note = Text(query.getColumn(5));
        row.Extra = Text(query.getColumn(6));
        row.Amount = query.getColumn(7).getDouble();
        row.Quantity = query.getColumn(8).getInt64();
        row.CreatedAt = qm::DateTime(ParseDateText(std::string_view(query.getColumn(9).getText(), DateTextLength)));
    }
    BENCH_OPERATION std::vector<BenchRow> ReadAll() { return ReadRows(); }
    std::vector<BenchRow> ReadRows() {
        std::vector<BenchRow> rows;
        SQLite::Statement query(db, SelectAllSql);
        while (query.executeStep()) ReadRow(query, rows.emplace_back());
        return rows;
    }
    BENCH_OPERATION std::optional<BenchRow> FindPreparingEachTime(std::int64_t id) {
        SQLite::Statement query(db, SelectByKeySql);
        query.bind(1, id);
        std::optional<BenchRow> row;
        if (query.executeStep()) ReadRow(query, row.emplace());
        return row;
    }
    BENCH_OPERATION std::optional<BenchRow> FindReusingStatement(std::int64_t id) {
        if (!lookup) lookup.emplace(db, SelectByKeySql);
        lookup->reset();
        lookup->bind(1, id);
        std::optional<BenchRow> row;
        if (lookup->executeStep()) ReadRow(*lookup, row.emplace());
        return row;
    }

    SQLite::Database db;
    std::optional<SQLite::Statement> lookup;
};

// SOCI, built in its own translation unit (its SQLite header cannot meet the one above).
struct SociBench : SociLibrary {
    explicit SociBench(const std::string& path) : SociLibrary(path, CreateTableSql<BenchRow>()) {}
    BENCH_OPERATION void Insert(const std::vector<BenchRow>& rows) { InsertRows(rows); }
    BENCH_OPERATION std::vector<BenchRow> ReadAll() { return ReadRows(); }
};

// ---- Keys narrower than SQLite's row ids ----

// The benchmark row with a 32-bit key, in the same table: the layer must refuse a row id that such a
// key cannot hold.
using NarrowKeyRow = BasicBenchRow<std::int32_t>;

// One insert per row: each its own transaction, as a program that stores records as they come does,
// or all inside one transaction of the caller's.
template <class Row>
void InsertOneByOne(qm::RecordDatabase& database, std::vector<Row>& rows, bool inTransaction) {
    if (inTransaction) database.StartTransaction();
    for (Row& row : rows) database.InsertRecord(row);
    if (inTransaction) database.CommitTransaction();
}

// The mapping layer with the 64-bit key of the benchmark row, one insert at a time.
struct WideKeyLibrary : MappingLibrary {
    using MappingLibrary::MappingLibrary;
    BENCH_OPERATION void InsertEach(std::vector<BenchRow>& rows) { InsertOneByOne(database, rows, false); }
    BENCH_OPERATION void InsertEachInTransaction(std::vector<BenchRow>& rows) {
        InsertOneByOne(database, rows, true);
    }
};

// The same with the 32-bit key, in one InsertMany and one insert at a time.
struct NarrowKeyLibrary {
    explicit NarrowKeyLibrary(const std::string& path) : database(path, false) {
        database.EnsureTable<NarrowKeyRow>();
    }
    sqlite3* Handle() const { return database.Handle(); }
    BENCH_OPERATION void Insert(std::vector<NarrowKeyRow>& rows) { database.InsertMany(rows); }
    BENCH_OPERATION void InsertEach(std::vector<NarrowKeyRow>& rows) {
        InsertOneByOne(database, rows, false);
    }
    BENCH_OPERATION void InsertEachInTransaction(std::vector<NarrowKeyRow>& rows) {
        InsertOneByOne(database, rows, true);
    }

    qm::RecordDatabase database;
};

// ---- Benchmarks ----

enum class Storage { File, Memory };

const char* NameOf(Storage storage) { return storage == Storage::File ? "file" : "memory"; }

// A fresh database for one benchmark.
std::string PathFor(Storage storage, const std::string& name) {
    if (storage == Storage::Memory) return ":memory:";
    return (FreshFolder(FileTag(name)) / "bench.db").string();
}

// Inserts `rows` into a fresh table on each iteration with `insert(library, rows)`.
template <class Library, class Rows, class Insert>
void InsertRowsBenchmark(benchmark::State& state, Storage storage, const std::string& name, Rows rows,
                         Insert insert) {
    Library library(PathFor(storage, name));
    for (auto _ : state) {
        state.PauseTiming();
        Exec(library.Handle(), R"(DELETE FROM "BenchRow")");
        for (auto& row : rows) row.Id = 0;
        state.ResumeTiming();
        insert(library, rows);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}

template <class Library>
void InsertBenchmark(benchmark::State& state, Storage storage, const std::string& name, int count) {
    InsertRowsBenchmark<Library>(state, storage, name, MakeRows(count),
                                 [](Library& library, auto& rows) { library.Insert(rows); });
}

template <class Library, class Read>
void ReadBenchmark(benchmark::State& state, Storage storage, const std::string& name, int count, Read read) {
    Library library(PathFor(storage, name));
    RawInsert(library.Handle(), MakeRows(count));
    for (auto _ : state) {
        auto rows = read(library);
        if (rows.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

template <class Library, class Find>
void LookupBenchmark(benchmark::State& state, Storage storage, const std::string& name, int count, Find find) {
    Library library(PathFor(storage, name));
    RawInsert(library.Handle(), MakeRows(count));
    std::mt19937 random(42);
    std::uniform_int_distribution<std::int64_t> ids(1, count);
    std::vector<std::int64_t> keys(4096);
    for (auto& key : keys) key = ids(random);
    std::size_t next = 0;
    for (auto _ : state) {
        auto row = find(library, keys[next++ % keys.size()]);
        if (!row) state.SkipWithError("missing row");
        benchmark::DoNotOptimize(row);
    }
}

template <class Library>
void RegisterInsert(const std::string& name, Storage storage, int count) {
    Register(
        name, [=](auto& state, const auto& n) { InsertBenchmark<Library>(state, storage, n, count); },
        benchmark::kMillisecond);
}

template <class Library, class Read>
void RegisterRead(const std::string& name, Storage storage, int count, Read read) {
    Register(
        name, [=](auto& state, const auto& n) { ReadBenchmark<Library>(state, storage, n, count, read); },
        benchmark::kMillisecond);
}

template <class Library, class Find>
void RegisterLookup(const std::string& name, Storage storage, int count, Find find) {
    Register(
        name, [=](auto& state, const auto& n) { LookupBenchmark<Library>(state, storage, n, count, find); },
        benchmark::kMicrosecond);
}

void RegisterAll() {
    const auto readAll = [](auto& library) { return library.ReadAll(); };
    const auto findPreparing = [](auto& library, std::int64_t id) { return library.FindPreparingEachTime(id); };
    const auto findReusing = [](auto& library, std::int64_t id) { return library.FindReusingStatement(id); };
    for (Storage storage : {Storage::File, Storage::Memory}) {
        const std::string where = NameOf(storage);
        for (int count : {10'000, 100'000}) {
            const std::string group = "Insert/" + where + "/" + std::to_string(count) + "/";
            RegisterInsert<RawLibrary>(group + "Raw", storage, count);
            RegisterInsert<MappingLibrary>(group + "Mapping", storage, count);
            RegisterInsert<SqliteCppLibrary>(group + "SQLiteCpp", storage, count);
            RegisterInsert<SociBench>(group + "SOCI", storage, count);
            Register(
                group + "Mapping32BitKey",
                [=](auto& state, const auto& n) {
                    InsertRowsBenchmark<NarrowKeyLibrary>(
                        state, storage, n, MakeRows<NarrowKeyRow>(count),
                        [](auto& library, auto& rows) { library.Insert(rows); });
                },
                benchmark::kMillisecond);
        }
        for (int count : {10'000, 100'000}) {
            const std::string group = "Read/" + where + "/" + std::to_string(count) + "/";
            RegisterRead<RawLibrary>(group + "Raw", storage, count, readAll);
            RegisterRead<MappingLibrary>(group + "MappingEager", storage, count,
                                         [](auto& library) { return library.ReadEager(); });
            RegisterRead<MappingLibrary>(group + "MappingEagerEnumerated", storage, count,
                                         [](auto& library) { return library.ReadEagerEnumerated(); });
            RegisterRead<MappingLibrary>(group + "MappingLazy", storage, count,
                                         [](auto& library) { return library.ReadLazy(); });
            RegisterRead<MappingLibrary>(group + "MappingList", storage, count,
                                         [](auto& library) { return library.ReadList(); });
            RegisterRead<SqliteCppLibrary>(group + "SQLiteCpp", storage, count, readAll);
            RegisterRead<SociBench>(group + "SOCI", storage, count, readAll);
        }
        // One insert at a time, with the 64-bit key and with the 32-bit one, each its own transaction
        // or all in one.
        if (storage == Storage::Memory) {
            const int count = 10'000;
            const std::string group = "InsertEach/" + where + "/" + std::to_string(count) + "/";
            const auto insertEach = [](auto& library, auto& rows) { library.InsertEach(rows); };
            const auto inTransaction = [](auto& library, auto& rows) {
                library.InsertEachInTransaction(rows);
            };
            const auto registerEach = [&](const std::string& name, auto libraryTag, auto makeRows,
                                          auto insert) {
                using Library = typename decltype(libraryTag)::type;
                Register(
                    group + name,
                    [=](auto& state, const auto& n) {
                        InsertRowsBenchmark<Library>(state, storage, n, makeRows(count), insert);
                    },
                    benchmark::kMillisecond);
            };
            registerEach("Mapping", std::type_identity<WideKeyLibrary>(), MakeRows<BenchRow>, insertEach);
            registerEach("Mapping32BitKey", std::type_identity<NarrowKeyLibrary>(), MakeRows<NarrowKeyRow>,
                         insertEach);
            registerEach("MappingInTransaction", std::type_identity<WideKeyLibrary>(), MakeRows<BenchRow>,
                         inTransaction);
            registerEach("Mapping32BitKeyInTransaction", std::type_identity<NarrowKeyLibrary>(),
                         MakeRows<NarrowKeyRow>, inTransaction);
        }
        // The mapping layer prepares its look-up on every call; each peer is measured both ways.
        const int count = 10'000;
        const std::string group = "Lookup/" + where + "/" + std::to_string(count) + "/";
        RegisterLookup<RawLibrary>(group + "Raw", storage, count, findPreparing);
        RegisterLookup<RawLibrary>(group + "RawReused", storage, count, findReusing);
        RegisterLookup<MappingLibrary>(group + "Mapping", storage, count,
                                       [](auto& library, std::int64_t id) { return library.Find(id); });
        RegisterLookup<SqliteCppLibrary>(group + "SQLiteCpp", storage, count, findPreparing);
        RegisterLookup<SqliteCppLibrary>(group + "SQLiteCppReused", storage, count, findReusing);
        RegisterLookup<SociBench>(group + "SOCI", storage, count, findPreparing);
        RegisterLookup<SociBench>(group + "SOCIReused", storage, count, findReusing);
    }
}

// ---- The raw baseline's date-times are the mapping layer's ----

// Whether the hand-written date text code writes and reads the mapping layer's own texts, for the
// ends of the range, leap days, and many ticks spread over the range.
bool DateTextsAgree() {
    std::vector<std::int64_t> ticks = {
        0,
        qm::DateTime::MaxTicks,
        qm::DateTime(2000, 2, 29, 23, 59, 59, 999).Ticks() + 9999,
        qm::DateTime(1900, 3, 1).Ticks(),
        qm::DateTime(2024, 12, 31, 12, 30, 5).Ticks() + 1,
        qm::DateTime(1600, 2, 29).Ticks(),
    };
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> any(0, qm::DateTime::MaxTicks);
    for (int i = 0; i < 20'000; ++i) ticks.push_back(any(random));
    char text[DateTextLength];
    for (const std::int64_t tick : ticks) {
        FormatDateText(tick, text);
        const std::string expected = qm::DateTime(tick).ToText();
        if (std::string_view(text, DateTextLength) != expected || ParseDateText(expected) != tick) {
            std::fprintf(stderr, "the hand-written date text of %lld differs: %.27s, mapping layer %s\n",
                         static_cast<long long>(tick), text, expected.c_str());
            return false;
        }
    }
    return true;
}

auto Fields(const BenchRow& r) {
    return std::tie(r.Id, r.Code, r.Name, r.Title, r.Kind, r.Note, r.Extra, r.Amount, r.Quantity, r.CreatedAt);
}

bool SameRows(const std::vector<BenchRow>& a, const std::vector<BenchRow>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fields(a[i]) != Fields(b[i])) return false;
    return true;
}

// Every column of every stored row, quoted, in key order.
std::optional<std::string> StoredTable(sqlite3* db) {
    sqlite3_stmt* all = Prepare(db, R"(SELECT group_concat(row, '|') FROM (SELECT quote("Id") || quote("Code") || )"
                                    R"(quote("Name") || quote("Title") || quote("Kind") || quote("Note") || )"
                                    R"(quote("Extra") || quote("Amount") || quote("Quantity") || quote("CreatedAt") )"
                                    R"(AS row FROM "BenchRow" ORDER BY "Id"))");
    sqlite3_step(all);
    auto table = ColumnText(all, 0);
    sqlite3_finalize(all);
    return table;
}

// Whether the raw code, the mapping layer, SQLiteCpp and SOCI each store exactly the rows the raw
// code stores (every column, the CreatedAt texts included), and each read back exactly the rows that
// were stored. (It calls none of the measured operations, whose instructions the callgrind script
// counts per call.)
bool LibrariesAgree() {
    std::vector<BenchRow> rows = MakeRows(1000);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].Id = static_cast<std::int64_t>(i + 1);
    RawLibrary raw(":memory:");
    MappingLibrary mapping(":memory:");
    SqliteCppLibrary sqliteCpp(":memory:");
    SociBench soci(":memory:");
    RawInsert(raw.Handle(), rows);
    std::vector<BenchRow> mapped = rows;
    mapping.database.InsertMany(mapped);
    sqliteCpp.InsertRows(rows);
    soci.InsertRows(rows);
    const auto expected = StoredTable(raw.Handle());
    const std::pair<const char*, sqlite3*> stores[] = {
        {"the mapping layer", mapping.Handle()}, {"SQLiteCpp", sqliteCpp.Handle()}, {"SOCI", soci.Handle()}};
    bool same = expected.has_value();
    for (const auto& [name, handle] : stores) {
        if (StoredTable(handle) != expected) {
            std::fprintf(stderr, "%s stores other rows than the raw code\n", name);
            same = false;
        }
    }
    const std::pair<const char*, std::vector<BenchRow>> reads[] = {
        {"the raw code", RawReadAll(raw.Handle())},
        {"the mapping layer", mapping.database.QueryRecords<BenchRow>(SelectAllSql)},
        {"the mapping layer's query", qm::RecordQuery<BenchRow>(mapping.database).ToList()},
        {"SQLiteCpp", sqliteCpp.ReadRows()},
        {"SOCI", soci.ReadRows()}};
    for (const auto& [name, read] : reads) {
        if (!SameRows(read, rows)) {
            std::fprintf(stderr, "%s reads other rows than were stored\n", name);
            same = false;
        }
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (!DateTextsAgree() || !LibrariesAgree()) return 1;
    RegisterAll();
    return RunBenchmarks(argc, argv);
}
