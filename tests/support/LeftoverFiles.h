#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/AtomicFile.h"

namespace quillmere::testing {

// The hidden name data::AtomicFile gives the temporary file of `name`, with `random` as its random part.
inline std::string TemporaryName(std::string_view name, std::string_view random) {
    return "." + std::string(name) + std::string(data::AtomicFile::TemporaryInfix) + std::string(random);
}

// Makes a file, link or folder look last modified twice the leftover age ago: old enough for a
// temporary file nobody writes any more.
inline void Backdate(const std::filesystem::path& path) {
    timespec times[2] = {};
    if (::clock_gettime(CLOCK_REALTIME, &times[0]) != 0) throw std::runtime_error("no clock");
    times[0].tv_sec -= 2 * data::AtomicFile::LeftoverAge.count();
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot backdate " + path.string());
    }
}

}  // namespace quillmere::testing
