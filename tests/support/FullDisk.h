#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <stdexcept>

namespace quillmere::testing {

// While `body` runs, this process cannot write past the first `bytes` bytes of any file: a disk that
// fills once that much is written into one file, as far as SQLite can tell. The signal that would end
// the process on such a write is ignored meanwhile.
inline void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& body) {
    rlimit saved{};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) throw std::runtime_error("cannot read the file size limit");
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) throw std::runtime_error("cannot limit the file size");
    try {
        body();
    } catch (...) {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);
        throw;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
}

// While `body` runs, this process cannot write a single byte into a file: a full disk.
inline void WithFullDisk(const std::function<void()>& body) { WithFileSizeLimit(0, body); }

}  // namespace quillmere::testing
