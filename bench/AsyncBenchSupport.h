#pragma once

// What the benchmarks of the asynchronous front share: where their files go, and the process's CPU
// time.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quillmere::bench {

// This process's folder for database files, on a memory-backed file system where there is one, so
// that the figures show the layers' work rather than the disk's time to sync each insert.
inline const std::filesystem::path& AsyncBenchFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path shared = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(shared) ? shared : std::filesystem::temp_directory_path();
        return base / ("quillmere-async-bench-" + std::to_string(::getpid()));
    }();
    return folder;
}

// The process's CPU time so far (user and system, every thread), in seconds.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Each thread's time on a CPU so far, in nanoseconds, by thread id.
inline std::map<std::string, double> ThreadCpuNanoseconds() {
    std::map<std::string, double> times;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream schedstat(entry.path() / "schedstat");
        double running = 0;
        if (schedstat >> running) times[entry.path().filename().string()] = running;
    }
    return times;
}

// The most time on a CPU any one thread used between two readings of ThreadCpuNanoseconds, in
// nanoseconds.
inline double BusiestThreadNanoseconds(const std::map<std::string, double>& before,
                                       const std::map<std::string, double>& after) {
    double busiest = 0;
    for (const auto& [thread, time] : after) {
        const auto earlier = before.find(thread);
        busiest = std::max(busiest, time - (earlier == before.end() ? 0 : earlier->second));
    }
    return busiest;
}

}  // namespace quillmere::bench
