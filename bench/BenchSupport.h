#pragma once

// What every benchmark program here shares: measured operations kept out of line, scratch folders,
// registration by name, and a report that closes with each figure as a multiple of its group's raw
// SQLite figure.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Keeps each measured operation a function of its own, so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect=...); one call per operation costs nothing measurable.
#define BENCH_OPERATION __attribute__((noinline))

namespace quillmere::bench {

// This process's scratch folder (made on first use), removed by RunBenchmarks at the end.
const std::filesystem::path& ScratchFolder();
// A fresh, empty folder of that name under the scratch folder.
std::filesystem::path FreshFolder(const std::string& name);
// A file name made from a benchmark's name.
std::string FileTag(std::string name);

// Registers `body(state, name)` as the benchmark `name`, reported in `unit`.
template <class F>
void Register(const std::string& name, F body, benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { body(state, name); })->Unit(unit);
}

// Prints the usual table, then each figure as a multiple of the raw API's figure of its group (the
// group is the name without its last part; the raw figure is the one named "Raw"), by real time and
// by CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintRatios() const;

private:
    struct Figure {
        double Real = 0, Cpu = 0;
        int Runs = 0;
    };
    std::map<std::string, Figure> figures_;
};

// Runs the benchmarks registered so far with the command line's options and the ratio report, then
// removes the scratch folder. main's result.
int RunBenchmarks(int argc, char** argv);

}  // namespace quillmere::bench
