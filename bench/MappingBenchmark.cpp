// The mapping layer against the raw SQLite C API doing the same work (same schema, same savepoint),
// and against SQLiteCpp and SOCI written idiomatically. Every figure is measured in one run, in a
// file database and in memory; a ratio table against the raw API closes the output.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <SQLiteCpp/Savepoint.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchRow.h"
#include "bench/SociLibrary.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordQuery.h"

// Keeps each measured operation a function of its own, so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect=...); one call per operation costs nothing measurable.
#define BENCH_OPERATION __attribute__((noinline))

namespace {

using namespace quillmere::bench;

// ---- Raw SQLite C API ----

const std::string InsertSql = std::string(InsertColumns) + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* SelectByKeySql = R"(SELECT * FROM "BenchRow" WHERE "Id" = ?)";

void Check(sqlite3* db, int result) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void Exec(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    return statement;
}

void BindText(sqlite3_stmt* statement, int position, const std::optional<std::string>& text) {
    if (text)
        sqlite3_bind_text(statement, position, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, position);
}

std::optional<std::string> ColumnText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

BenchRow ReadRow(sqlite3_stmt* statement) {
    BenchRow row;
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
    row.CreatedAt = qm::DateTime::Parse(
        std::string_view(date, static_cast<std::size_t>(sqlite3_column_bytes(statement, 9))));
    return row;
}

// One prepared statement, bind / step / reset per row, all in one savepoint.
void RawInsert(sqlite3* db, const std::vector<BenchRow>& rows) {
    Exec(db, "SAVEPOINT bulk");
    sqlite3_stmt* statement = Prepare(db, InsertSql.c_str());
    for (const BenchRow& row : rows) {
        const std::string created = row.CreatedAt.ToText();
        BindText(statement, 1, row.Code);
        BindText(statement, 2, row.Name);
        BindText(statement, 3, row.Title);
        BindText(statement, 4, row.Kind);
        BindText(statement, 5, row.Note);
        BindText(statement, 6, row.Extra);
        sqlite3_bind_double(statement, 7, row.Amount);
        sqlite3_bind_int64(statement, 8, row.Quantity);
        sqlite3_bind_text(statement, 9, created.data(), static_cast<int>(created.size()), SQLITE_STATIC);
        Check(db, sqlite3_step(statement));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    Exec(db, "RELEASE bulk");
}

std::optional<BenchRow> StepOne(sqlite3* db, sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    Check(db, result);
    if (result != SQLITE_ROW) return std::nullopt;
    return ReadRow(statement);
}

// The table as the mapping layer creates it, so that every library works on the same schema.
const std::string& CreateTableSql() {
    static const std::string sql = [] {
        qm::RecordDatabase database(":memory:", false);
        database.EnsureTable<BenchRow>();
        return database.ExecuteSqlScalar<std::string>(
            "SELECT sql FROM sqlite_master WHERE name = 'BenchRow'");
    }();
    return sql;
}

struct RawLibrary {
    explicit RawLibrary(const std::string& path) {
        const int opened =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Check(db, opened);
        sqlite3_busy_timeout(db, 100);
        Exec(db, CreateTableSql().c_str());
    }
    ~RawLibrary() {
        sqlite3_finalize(reused);
        sqlite3_close(db);
    }
    RawLibrary(const RawLibrary&) = delete;
    RawLibrary& operator=(const RawLibrary&) = delete;

    sqlite3* Handle() const { return db; }
    BENCH_OPERATION void Insert(const std::vector<BenchRow>& rows) { RawInsert(db, rows); }
    BENCH_OPERATION std::vector<BenchRow> ReadAll() {
        std::vector<BenchRow> rows;
        sqlite3_stmt* statement = Prepare(db, SelectAllSql);
        while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(ReadRow(statement));
        sqlite3_finalize(statement);
        return rows;
    }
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

// ---- The mapping layer ----

struct MappingLibrary {
    explicit MappingLibrary(const std::string& path) : database(path, false) {
        database.EnsureTable<BenchRow>();
    }

    sqlite3* Handle() const { return database.Handle(); }
    BENCH_OPERATION void Insert(std::vector<BenchRow>& rows) { database.InsertMany(rows); }
    std::vector<BenchRow> Read(const qm::RecordQuery<BenchRow>& query) {
        std::vector<BenchRow> rows;
        for (BenchRow& row : query) rows.push_back(std::move(row));
        return rows;
    }
    BENCH_OPERATION std::vector<BenchRow> ReadEager() { return Read(qm::RecordQuery<BenchRow>(database)); }
    BENCH_OPERATION std::vector<BenchRow> ReadLazy() {
        return Read(qm::RecordQuery<BenchRow>(database).AsLazy());
    }
    BENCH_OPERATION std::optional<BenchRow> Find(std::int64_t id) { return database.FindByKey<BenchRow>(id); }

    qm::RecordDatabase database;
};

// ---- SQLiteCpp ----

struct SqliteCppLibrary {
    explicit SqliteCppLibrary(const std::string& path)
        : db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        db.exec(CreateTableSql());
    }

    sqlite3* Handle() const { return db.getHandle(); }
    static void Bind(SQLite::Statement& statement, int position, const std::optional<std::string>& text) {
        if (text)
            statement.bind(position, *text);
        else
            statement.bind(position);
    }
    BENCH_OPERATION void Insert(const std::vector<BenchRow>& rows) {
        SQLite::Savepoint savepoint(db, "bulk");
        SQLite::Statement insert(db, InsertSql);
        for (const BenchRow& row : rows) {
            Bind(insert, 1, row.Code);
            Bind(insert, 2, row.Name);
            Bind(insert, 3, row.Title);
            Bind(insert, 4, row.Kind);
            Bind(insert, 5, row.Note);
            Bind(insert, 6, row.Extra);
            insert.bind(7, row.Amount);
            insert.bind(8, row.Quantity);
            insert.bind(9, row.CreatedAt.ToText());
            insert.exec();
            insert.reset();
        }
        savepoint.release();
    }
    static std::optional<std::string> Text(const SQLite::Column& column) {
        if (column.isNull()) return std::nullopt;
        return column.getString();
    }
    BENCH_OPERATION std::vector<BenchRow> ReadAll() {
        std::vector<BenchRow> rows;
        SQLite::Statement query(db, SelectAllSql);
        while (query.executeStep()) {
            BenchRow row;
            row.Id = query.getColumn(0).getInt64();
            row.Code = Text(query.getColumn(1));
            row.Name = Text(query.getColumn(2));
            row.Title = Text(query.getColumn(3));
            row.Kind = Text(query.getColumn(4));
            row.Note = Text(query.getColumn(5));
            row.Extra = Text(query.getColumn(6));
            row.Amount = query.getColumn(7).getDouble();
            row.Quantity = query.getColumn(8).getInt64();
            row.CreatedAt = qm::DateTime::Parse(query.getColumn(9).getString());
            rows.push_back(std::move(row));
        }
        return rows;
    }

    SQLite::Database db;
};

// SOCI, built in its own translation unit (its SQLite header cannot meet the one above).
struct SociBench : SociLibrary {
    explicit SociBench(const std::string& path) : SociLibrary(path, CreateTableSql()) {}
};

// ---- Benchmarks ----

enum class Storage { File, Memory };

const char* NameOf(Storage storage) { return storage == Storage::File ? "file" : "memory"; }

std::filesystem::path& Folder() {
    static std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillmere-bench-" + std::to_string(::getpid()));
    return folder;
}

// A fresh database for one benchmark.
std::string PathFor(Storage storage, const std::string& tag) {
    if (storage == Storage::Memory) return ":memory:";
    std::filesystem::create_directories(Folder());
    const auto path = Folder() / (tag + ".db");
    std::filesystem::remove(path);
    return path.string();
}

// A file name made from a benchmark's name.
std::string FileTag(std::string name) {
    for (char& c : name) c = c == '/' ? '-' : c;
    return name;
}

template <class Library>
void InsertBenchmark(benchmark::State& state, Storage storage, const std::string& tag, int count) {
    auto rows = MakeRows(count);
    Library library(PathFor(storage, tag));
    for (auto _ : state) {
        state.PauseTiming();
        Exec(library.Handle(), R"(DELETE FROM "BenchRow")");
        state.ResumeTiming();
        library.Insert(rows);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

template <class Library, class Read>
void ReadBenchmark(benchmark::State& state, Storage storage, const std::string& tag, int count, Read read) {
    Library library(PathFor(storage, tag));
    RawInsert(library.Handle(), MakeRows(count));
    for (auto _ : state) {
        auto rows = read(library);
        if (rows.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

template <class Library, class Find>
void LookupBenchmark(benchmark::State& state, Storage storage, const std::string& tag, int count, Find find) {
    Library library(PathFor(storage, tag));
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

template <class F>
void Register(const std::string& name, F body, benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        body(state, name);
    })->Unit(unit);
}

void RegisterAll() {
    for (Storage storage : {Storage::File, Storage::Memory}) {
        const std::string where = NameOf(storage);
        for (int count : {10'000, 100'000}) {
            const std::string group = "Insert/" + where + "/" + std::to_string(count) + "/";
            Register(
                group + "Raw",
                [=](auto& state, const auto& name) {
                    InsertBenchmark<RawLibrary>(state, storage, FileTag(name), count);
                },
                benchmark::kMillisecond);
            Register(
                group + "Mapping",
                [=](auto& state, const auto& name) {
                    InsertBenchmark<MappingLibrary>(state, storage, FileTag(name), count);
                },
                benchmark::kMillisecond);
            Register(
                group + "SQLiteCpp",
                [=](auto& state, const auto& name) {
                    InsertBenchmark<SqliteCppLibrary>(state, storage, FileTag(name), count);
                },
                benchmark::kMillisecond);
            Register(
                group + "SOCI",
                [=](auto& state, const auto& name) {
                    InsertBenchmark<SociBench>(state, storage, FileTag(name), count);
                },
                benchmark::kMillisecond);
        }
        for (int count : {10'000, 100'000}) {
            const std::string group = "Read/" + where + "/" + std::to_string(count) + "/";
            Register(
                group + "Raw",
                [=](auto& state, const auto& name) {
                    ReadBenchmark<RawLibrary>(state, storage, FileTag(name), count,
                                              [](auto& l) { return l.ReadAll(); });
                },
                benchmark::kMillisecond);
            Register(
                group + "MappingEager",
                [=](auto& state, const auto& name) {
                    ReadBenchmark<MappingLibrary>(state, storage, FileTag(name), count,
                                                  [](auto& l) { return l.ReadEager(); });
                },
                benchmark::kMillisecond);
            Register(
                group + "MappingLazy",
                [=](auto& state, const auto& name) {
                    ReadBenchmark<MappingLibrary>(state, storage, FileTag(name), count,
                                                  [](auto& l) { return l.ReadLazy(); });
                },
                benchmark::kMillisecond);
            Register(
                group + "SQLiteCpp",
                [=](auto& state, const auto& name) {
                    ReadBenchmark<SqliteCppLibrary>(state, storage, FileTag(name), count,
                                                    [](auto& l) { return l.ReadAll(); });
                },
                benchmark::kMillisecond);
            Register(
                group + "SOCI",
                [=](auto& state, const auto& name) {
                    ReadBenchmark<SociBench>(state, storage, FileTag(name), count,
                                             [](auto& l) { return l.ReadAll(); });
                },
                benchmark::kMillisecond);
        }
        const int count = 10'000;
        const std::string group = "Lookup/" + where + "/" + std::to_string(count) + "/";
        Register(
            group + "Raw",
            [=](auto& state, const auto& name) {
                LookupBenchmark<RawLibrary>(
                    state, storage, FileTag(name), count,
                    [](auto& l, std::int64_t id) { return l.FindPreparingEachTime(id); });
            },
            benchmark::kMicrosecond);
        Register(
            group + "RawReused",
            [=](auto& state, const auto& name) {
                LookupBenchmark<RawLibrary>(
                    state, storage, FileTag(name), count,
                    [](auto& l, std::int64_t id) { return l.FindReusingStatement(id); });
            },
            benchmark::kMicrosecond);
        Register(
            group + "Mapping",
            [=](auto& state, const auto& name) {
                LookupBenchmark<MappingLibrary>(state, storage, FileTag(name), count,
                                                [](auto& l, std::int64_t id) { return l.Find(id); });
            },
            benchmark::kMicrosecond);
    }
}

// Prints the usual table, then each figure as a multiple of the raw API's figure of its group (the
// group is the name without its last part; the raw figure is the one named "Raw"), by real time and
// by CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            Figure& figure = figures_[run.benchmark_name()];
            const auto iterations = static_cast<double>(run.iterations);
            figure.Real += run.real_accumulated_time / iterations;
            figure.Cpu += run.cpu_accumulated_time / iterations;
            ++figure.Runs;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\nRatios to the raw C API (lower is better):\n  %-36s %8s %8s\n", "", "real", "cpu");
        for (const auto& [name, figure] : figures_) {
            const auto raw = figures_.find(name.substr(0, name.rfind('/') + 1) + "Raw");
            if (raw == figures_.end() || raw->first == name) continue;
            const Figure& base = raw->second;
            std::printf("  %-36s %8.2f %8.2f\n", name.c_str(),
                        (figure.Real / figure.Runs) / (base.Real / base.Runs),
                        (figure.Cpu / figure.Runs) / (base.Cpu / base.Runs));
        }
    }

  private:
    struct Figure {
        double Real = 0, Cpu = 0;
        int Runs = 0;
    };
    std::map<std::string, Figure> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
