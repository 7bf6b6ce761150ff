// The asynchronous front against the synchronous layer, side by side in one run: 20 000 inserts
// followed by 20 000 key look-ups, (a) on one file and (b) spread evenly over four files. The front
// is driven by 16 client threads, each starting one operation and waiting for its future before the
// next; the synchronous layer does the same work on one thread, and, as the ceiling that parallel work
// on four files can reach on the machine, on four threads, one per file. Each insert and each look-up
// is a statement of its own (SQLite's own transaction per insert), with SQLite's default settings. A
// table of throughput ratios against the synchronous layer on one thread, with the CPU time each run
// used per operation, closes the output.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/AsyncBenchSupport.h"
#include "bench/BenchRow.h"
#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabasePool.h"
#include "mapping/RecordDatabase.h"

namespace {

using namespace quillmere::bench;

constexpr int RowCount = 20'000;
constexpr int ClientThreads = 16;

// Fresh, empty database files for one run.
std::vector<std::string> FreshFiles(int fileCount) {
    std::filesystem::remove_all(AsyncBenchFolder());
    std::filesystem::create_directories(AsyncBenchFolder());
    std::vector<std::string> paths;
    for (int f = 0; f < fileCount; ++f)
        paths.push_back((AsyncBenchFolder() / ("bench-" + std::to_string(f) + ".db")).string());
    return paths;
}

// The work of one run: the rows each file receives, and the keys looked up in it afterwards (every
// key once, in a shuffled order).
struct Workload {
    std::vector<std::vector<BenchRow>> Rows;
    std::vector<std::vector<std::int64_t>> Keys;
};

Workload MakeWorkload(int fileCount) {
    const std::vector<BenchRow> rows = MakeRows(RowCount);
    Workload work;
    work.Rows.resize(static_cast<std::size_t>(fileCount));
    work.Keys.resize(static_cast<std::size_t>(fileCount));
    std::mt19937 random(20240301);
    for (int f = 0; f < fileCount; ++f) {
        const int first = f * RowCount / fileCount;
        const int last = (f + 1) * RowCount / fileCount;
        auto& fileRows = work.Rows[static_cast<std::size_t>(f)];
        fileRows.assign(rows.begin() + first, rows.begin() + last);
        auto& keys = work.Keys[static_cast<std::size_t>(f)];
        for (std::int64_t key = 1; key <= last - first; ++key) keys.push_back(key);
        std::shuffle(keys.begin(), keys.end(), random);
    }
    return work;
}

void Require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

// The wall-clock time of the two phases of one run, and the CPU time the process used per operation,
// kept as counters of the benchmark.
class PhaseClock {
  public:
    PhaseClock()
        : start_(Clock::now()), cpuStart_(ProcessCpuSeconds()), threadsStart_(ThreadCpuNanoseconds()) {}
    void InsertsDone() { insertsDone_ = Clock::now(); }
    void Record(benchmark::State& state) const {
        const Clock::time_point end = Clock::now();
        const double cpu = ProcessCpuSeconds() - cpuStart_;
        const double busiest = BusiestThreadNanoseconds(threadsStart_, ThreadCpuNanoseconds());
        Add(state, "insert_ms", std::chrono::duration<double, std::milli>(insertsDone_ - start_).count());
        Add(state, "lookup_ms", std::chrono::duration<double, std::milli>(end - insertsDone_).count());
        Add(state, "cpu_us_per_op", cpu * 1e6 / (2 * RowCount));
        Add(state, "busiest_us_per_op", busiest / 1e3 / (2 * RowCount));
    }

  private:
    using Clock = std::chrono::steady_clock;
    static void Add(benchmark::State& state, const char* name, double value) {
        auto& counter = state.counters[name];
        counter = benchmark::Counter(counter.value + value, benchmark::Counter::kAvgIterations);
    }
    Clock::time_point start_, insertsDone_;
    double cpuStart_;
    std::map<std::string, double> threadsStart_;
};

// The work of one file through the synchronous layer.
void InsertAll(qm::RecordDatabase& database, std::vector<BenchRow>& rows) {
    for (BenchRow& row : rows) Require(database.InsertRecord(row) == 1, "insert");
}
void LookUpAll(qm::RecordDatabase& database, const std::vector<std::int64_t>& keys) {
    for (std::int64_t key : keys) Require(database.FindByKey<BenchRow>(key).has_value(), "look-up");
}

// ---- The synchronous layer: on one thread, or (as the ceiling for parallel work) one thread per file ----

void SyncRun(benchmark::State& state, int fileCount, bool threadPerFile) {
    for (auto _ : state) {
        state.PauseTiming();
        Workload work = MakeWorkload(fileCount);
        std::vector<std::unique_ptr<qm::RecordDatabase>> databases;
        for (const std::string& path : FreshFiles(fileCount)) {
            databases.push_back(std::make_unique<qm::RecordDatabase>(path, false));
            databases.back()->EnsureTable<BenchRow>();
        }
        const auto files = static_cast<std::size_t>(fileCount);
        state.ResumeTiming();

        PhaseClock clock;
        if (threadPerFile) {
            std::barrier insertsDone(fileCount, [&clock]() noexcept { clock.InsertsDone(); });
            std::vector<std::thread> threads;
            for (std::size_t f = 0; f < files; ++f) {
                threads.emplace_back([&, f] {
                    InsertAll(*databases[f], work.Rows[f]);
                    insertsDone.arrive_and_wait();
                    LookUpAll(*databases[f], work.Keys[f]);
                });
            }
            for (std::thread& thread : threads) thread.join();
        } else {
            for (std::size_t f = 0; f < files; ++f) InsertAll(*databases[f], work.Rows[f]);
            clock.InsertsDone();
            for (std::size_t f = 0; f < files; ++f) LookUpAll(*databases[f], work.Keys[f]);
        }
        clock.Record(state);

        state.PauseTiming();
        databases.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * RowCount);
}

// ---- The asynchronous front from 16 client threads ----

// Client c works on file c % fileCount and takes every (ClientThreads / fileCount)-th row and key of
// it; the look-ups start when all clients have inserted their rows.
void AsyncRun(benchmark::State& state, int fileCount) {
    const int clientsPerFile = ClientThreads / fileCount;
    for (auto _ : state) {
        state.PauseTiming();
        Workload work = MakeWorkload(fileCount);
        std::vector<std::vector<std::shared_ptr<BenchRow>>> shared(static_cast<std::size_t>(fileCount));
        for (int f = 0; f < fileCount; ++f)
            for (const BenchRow& row : work.Rows[static_cast<std::size_t>(f)])
                shared[static_cast<std::size_t>(f)].push_back(std::make_shared<BenchRow>(row));
        std::vector<qm::AsyncRecordDatabase> fronts;
        for (const std::string& path : FreshFiles(fileCount)) {
            fronts.emplace_back(path, false);
            fronts.back().EnsureTablesAsync<BenchRow>().get();
        }
        state.ResumeTiming();

        PhaseClock clock;
        std::barrier insertsDone(ClientThreads, [&clock]() noexcept { clock.InsertsDone(); });
        std::vector<std::thread> clients;
        for (int c = 0; c < ClientThreads; ++c) {
            clients.emplace_back([&, c] {
                const auto f = static_cast<std::size_t>(c % fileCount);
                const auto& front = fronts[f];
                const auto first = static_cast<std::size_t>(c / fileCount);
                const auto step = static_cast<std::size_t>(clientsPerFile);
                for (std::size_t i = first; i < shared[f].size(); i += step)
                    Require(front.InsertRecordAsync(shared[f][i]).get() == 1, "insert");
                insertsDone.arrive_and_wait();  // every key exists before the first look-up
                for (std::size_t i = first; i < work.Keys[f].size(); i += step)
                    Require(front.FindByKeyAsync<BenchRow>(work.Keys[f][i]).get().has_value(), "look-up");
            });
        }
        for (std::thread& client : clients) client.join();
        clock.Record(state);

        state.PauseTiming();
        qm::DatabasePool::Shared().CloseAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * RowCount);
}

// Prints the usual table, then the throughput of each run as a multiple of the synchronous layer's
// on one thread (higher is better), for the whole run and for each phase, from the median of the
// repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            Figures& figures = figures_[run.run_name.function_name];
            figures.Total.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            figures.Insert.push_back(run.counters.at("insert_ms").value);
            figures.Lookup.push_back(run.counters.at("lookup_ms").value);
            figures.Cpu.push_back(run.counters.at("cpu_us_per_op").value);
            figures.Busiest.push_back(run.counters.at("busiest_us_per_op").value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf(
            "\nThroughput over the synchronous layer on one thread (median of the repetitions); the\n"
            "process's CPU time per operation, and that of its busiest thread (for the front on one\n"
            "file, the file's worker: its serial path):\n");
        std::printf("  %-36s %8s %8s %8s %12s %12s\n", "", "all", "inserts", "look-ups", "CPU us/op",
                    "busiest");
        for (const auto& [name, figures] : figures_) {
            const auto base = figures_.find(name.substr(0, name.rfind('/') + 1) + "Sync");
            if (base == figures_.end()) continue;
            std::printf("  %-36s %8.2f %8.2f %8.2f %12.1f %12.1f\n", name.c_str(),
                        Median(base->second.Total) / Median(figures.Total),
                        Median(base->second.Insert) / Median(figures.Insert),
                        Median(base->second.Lookup) / Median(figures.Lookup), Median(figures.Cpu),
                        Median(figures.Busiest));
        }
    }

  private:
    struct Figures {
        std::vector<double> Total, Insert, Lookup, Cpu, Busiest;
    };
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
    std::map<std::string, Figures> figures_;
};

void Register(const std::string& name, std::function<void(benchmark::State&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void RegisterAll() {
    Register("Front/OneFile/Sync", [](auto& state) { SyncRun(state, 1, false); });
    Register("Front/OneFile/Async", [](auto& state) { AsyncRun(state, 1); });
    Register("Front/FourFiles/Sync", [](auto& state) { SyncRun(state, 4, false); });
    Register("Front/FourFiles/Async", [](auto& state) { AsyncRun(state, 4); });
    Register("Front/FourFiles/SyncThreadPerFile", [](auto& state) { SyncRun(state, 4, true); });
}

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
    std::filesystem::remove_all(AsyncBenchFolder(), ignored);
    return 0;
}
