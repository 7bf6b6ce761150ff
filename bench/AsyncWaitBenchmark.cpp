// What the asynchronous front costs while it waits, in three modes (all by default, or those named on
// the command line):
//
//   held   16 files whose locks a caller holds by hand, one operation queued on each: the CPU the
//          process uses while they wait, then the time from a hand-held release to the start of the
//          operation that waited for it, and how often a queue that waited gets the lock before a
//          holder that takes it back at once.
//   idle   a burst of operations on four files from 16 client threads, then 10 s with nothing to do:
//          the CPU the process, and its busiest thread, use meanwhile.
//   blocked  twice as many transactions as the default scheduler has workers, each waiting for an
//          operation on another file: how long until all are done, how many workers ran them, and
//          how long the workers added meanwhile stay.
//
// Times are wall-clock; CPU comes from the kernel's accounting (getrusage, and each thread's
// schedstat for the busiest thread).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/AsyncBenchSupport.h"
#include "bench/BenchRow.h"
#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabasePool.h"
#include "mapping/TaskScheduler.h"

namespace {

using namespace quillmere::bench;
using Clock = std::chrono::steady_clock;

constexpr int FileCount = 16;
constexpr int ClientThreads = 16;

// Fronts on fresh files, each with the benchmark's table made.
std::vector<qm::AsyncRecordDatabase> FreshFronts(int count, const std::string& tag) {
    std::filesystem::create_directories(AsyncBenchFolder());
    std::vector<qm::AsyncRecordDatabase> fronts;
    for (int f = 0; f < count; ++f) {
        const auto path = AsyncBenchFolder() / (tag + "-" + std::to_string(f) + ".db");
        std::filesystem::remove(path);
        fronts.emplace_back(path.string(), false);
        fronts.back().EnsureTablesAsync<BenchRow>().get();
    }
    return fronts;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

void PrintLoad() {
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    std::printf("  (load average %s %s %s)\n", one.c_str(), five.c_str(), fifteen.c_str());
}

// ---- held ----

void Held() {
    std::printf("held: %d files, each locked by hand with one operation waiting\n", FileCount);
    std::vector<qm::AsyncRecordDatabase> fronts = FreshFronts(FileCount, "held");
    std::vector<std::shared_ptr<qm::LockableRecordDatabase>> databases;
    for (const auto& front : fronts) databases.push_back(front.AcquireDatabase());

    {
        std::vector<qm::DatabaseLockScope> scopes;
        for (const auto& database : databases) scopes.push_back(database->AcquireLock());
        std::vector<std::future<std::int32_t>> waiting;
        for (const auto& front : fronts)
            waiting.push_back(front.InsertRecordAsync(std::make_shared<BenchRow>()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // every queue has found its lock held

        constexpr std::chrono::milliseconds Window{1500};
        const double cpuBefore = ProcessCpuSeconds();
        std::this_thread::sleep_for(Window);
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        std::printf("  CPU while waiting: %.3f s in %.1f s (%.2f %% of a core)\n", cpu, Window.count() / 1e3,
                    100.0 * cpu / (Window.count() / 1e3));
        scopes.clear();
        for (auto& insert : waiting) insert.get();
    }

    // Release to run: the operation has found the lock held and waits; the time from the release to
    // the start of its transaction's action.
    constexpr int Rounds = 25;
    std::vector<double> latencies;
    int queueFirst = 0, retakeRounds = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (int f = 0; f < FileCount; ++f) {
            const auto& front = fronts[static_cast<std::size_t>(f)];
            const auto& database = databases[static_cast<std::size_t>(f)];
            const bool retake = round % 2 == 1;
            qm::DatabaseLockScope scope = database->AcquireLock();
            auto ranAt = std::make_shared<std::atomic<Clock::rep>>(0);
            auto task = front.RunAsTransactionAsync(
                [ranAt](qm::RecordDatabase&) { ranAt->store(Clock::now().time_since_epoch().count()); });
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const Clock::time_point released = Clock::now();
            scope.Dispose();
            if (retake) {
                // Takes the lock back at once: the queue that waited should have had it first.
                qm::DatabaseLockScope again = database->AcquireLock();
                ++retakeRounds;
                if (ranAt->load() != 0) ++queueFirst;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            task.get();
            if (!retake) {
                const Clock::time_point ran{Clock::duration(ranAt->load())};
                latencies.push_back(std::chrono::duration<double, std::milli>(ran - released).count());
            }
        }
    }
    std::printf("  release to run: median %.3f ms, 90th percentile %.3f ms, over %zu releases\n",
                Median(latencies), Percentile(latencies, 0.9), latencies.size());
    std::printf("  released and taken back at once: the waiting queue ran first in %d of %d\n", queueFirst,
                retakeRounds);
    PrintLoad();
}

// ---- idle ----

void Idle() {
    constexpr int Files = 4;
    constexpr int OperationsPerClient = 500;
    std::printf("idle: %d operations on %d files from %d clients, then 10 s idle\n",
                ClientThreads * OperationsPerClient, Files, ClientThreads);
    std::vector<qm::AsyncRecordDatabase> fronts = FreshFronts(Files, "idle");
    std::vector<std::thread> clients;
    for (int c = 0; c < ClientThreads; ++c) {
        clients.emplace_back([&fronts, c] {
            const auto& front = fronts[static_cast<std::size_t>(c % Files)];
            for (int i = 0; i < OperationsPerClient; ++i) {
                if (i % 2 == 0)
                    front.InsertRecordAsync(std::make_shared<BenchRow>()).get();
                else
                    front.FindByKeyAsync<BenchRow>(std::int64_t{i}).get();
            }
        });
    }
    for (std::thread& client : clients) client.join();

    constexpr std::chrono::seconds Window{10};
    const auto threadsBefore = ThreadCpuNanoseconds();
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(Window);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const auto threadsAfter = ThreadCpuNanoseconds();
    const double busiest = BusiestThreadNanoseconds(threadsBefore, threadsAfter);
    const double seconds = static_cast<double>(Window.count());
    std::printf(
        "  CPU in %.0f s idle: process %.4f s (%.3f %% of a core), busiest thread %.4f s (%.3f %%), %zu "
        "threads\n",
        seconds, cpu, 100 * cpu / seconds, busiest / 1e9, 100 * busiest / 1e9 / seconds, threadsAfter.size());
    PrintLoad();
}

// ---- blocked ----

void Blocked() {
    qm::TaskScheduler& scheduler = qm::TaskScheduler::Default();
    const std::size_t workers = scheduler.WorkerCount();
    const std::size_t count = 2 * workers;
    std::printf("blocked: %zu transactions, each waiting for an insert on another file, on %zu workers\n",
                count, workers);
    std::vector<qm::AsyncRecordDatabase> waiting = FreshFronts(static_cast<int>(count), "waiting");
    std::vector<qm::AsyncRecordDatabase> awaited = FreshFronts(static_cast<int>(count), "awaited");

    std::atomic<std::size_t> mostWorkers{workers};
    const Clock::time_point start = Clock::now();
    std::vector<std::future<void>> transactions;
    for (std::size_t i = 0; i < count; ++i) {
        transactions.push_back(waiting[i].RunAsTransactionAsync([&, i](qm::RecordDatabase&) {
            awaited[i].InsertRecordAsync(std::make_shared<BenchRow>()).get();
            std::size_t seen = mostWorkers.load();
            const std::size_t now = scheduler.WorkerCount();
            while (now > seen && !mostWorkers.compare_exchange_weak(seen, now)) {
            }
        }));
    }
    for (auto& transaction : transactions) {
        if (transaction.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::printf("  not done after 60 s: deadlock\n");
            std::fflush(stdout);
            std::_Exit(1);
        }
        transaction.get();
    }
    const double done = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("  all done after %.1f ms, with at most %zu workers\n", done, mostWorkers.load());

    const Clock::time_point idleFrom = Clock::now();
    while (scheduler.WorkerCount() > workers && Clock::now() - idleFrom < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("  back to %zu workers %.1f s later\n", scheduler.WorkerCount(),
                std::chrono::duration<double>(Clock::now() - idleFrom).count());
    PrintLoad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> modes(argv + 1, argv + argc);
    if (modes.empty()) modes = {"held", "idle", "blocked"};
    for (const std::string& mode : modes) {
        if (mode == "held")
            Held();
        else if (mode == "idle")
            Idle();
        else if (mode == "blocked")
            Blocked();
        else {
            std::fprintf(stderr, "unknown mode %s (held, idle, blocked)\n", mode.c_str());
            return 2;
        }
        qm::DatabasePool::Shared().CloseAll();
    }
    std::error_code ignored;
    std::filesystem::remove_all(AsyncBenchFolder(), ignored);
    return 0;
}
