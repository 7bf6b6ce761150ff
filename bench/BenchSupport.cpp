/*
 * Runs the registered benchmarks and sets their times against the raw C API's. RunBenchmarks hands
 * the library a RatioReporter, whose ReportRuns sums the time per iteration under each benchmark's
 * name; PrintRatios needs those sums complete, so it comes after the last run. The scratch folder
 * is removed last.
 */
#include "bench/BenchSupport.h"

#include <unistd.h>

#include <cstdio>

namespace quillmere::bench {

const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        // The process id keeps programs running at the same time out of each other's folders.
        auto path = std::filesystem::temp_directory_path() / ("quillmere-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::filesystem::path FreshFolder(const std::string& name) {
    const auto folder = ScratchFolder() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string FileTag(std::string name) {
    for (char& c : name) c = c == '/' ? '-' : c;
    return name;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Aggregates would count the repetitions again, and zero iterations would divide by zero;
        // a stored figure thus has Runs of at least 1.
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
        Figure& figure = figures_[run.benchmark_name()];
        const auto iterations = static_cast<double>(run.iterations);
        figure.Real += run.real_accumulated_time / iterations;
        figure.Cpu += run.cpu_accumulated_time / iterations;
        ++figure.Runs;
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatios() const {
    std::printf("\nRatios to the raw C API (lower is better):\n  %-40s %8s %8s\n", "", "real", "cpu");
    for (const auto& [name, figure] : figures_) {
        // "DayReload/0/Mapping" looks up "DayReload/0/Raw"; a name without a slash looks up plain
        // "Raw", as npos + 1 wraps to 0.
        const auto raw = figures_.find(name.substr(0, name.rfind('/') + 1) + "Raw");
        if (raw == figures_.end() || raw->first == name) continue;
        const Figure& base = raw->second;
        std::printf("  %-40s %8.2f %8.2f\n", name.c_str(), (figure.Real / figure.Runs) / (base.Real / base.Runs),
                    (figure.Cpu / figure.Runs) / (base.Cpu / base.Runs));
    }
}

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // With an error code given, a failed removal neither throws nor changes the result.
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
    return 0;
}

}  // namespace quillmere::bench
