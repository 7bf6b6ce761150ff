#include "data/DamagedDatabaseFile.h"

#include "data/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <tuple>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view DamagedInfix = ".damaged-";
constexpr std::string_view TakeOverSuffix = ".recovering";
// The first 16 bytes of every SQLite 3 database file.
constexpr std::string_view SqliteHeader{"SQLite format 3\0", 16};
// Far more damaged files than anyone keeps in one second.
constexpr int MaxAttempts = 1000;

bool Taken(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

bool AllFree(const std::string& name) {
    if (Taken(name)) return false;
    for (const std::string_view suffix : DamagedDatabaseFile::SideFileSuffixes) {
        if (Taken(name + std::string(suffix))) return false;
    }
    return true;
}

// Renames without ever replacing a file: false when `to` appeared meanwhile.
bool RenameToFreeName(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int error = errno;
    if (error == EEXIST) return false;
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot refuse to replace: the name was found free just before.
        fs::rename(from, to);
        return true;
    }
    throw fs::filesystem_error("cannot keep the damaged database file aside", from, to,
                               std::error_code(error, std::generic_category()));
}

// "yyyyMMdd-HHmmss" with an optional "-<number>": the part of a kept file's name after the infix.
// Gives the stamp and the number (1 without one), or nothing for any other name (a side file's).
std::optional<std::pair<std::string, int>> KeptNameOrder(std::string_view rest) {
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    if (rest.size() < 15 || !digits(rest.substr(0, 8)) || rest[8] != '-' || !digits(rest.substr(9, 6)))
        return std::nullopt;
    const std::string stamp(rest.substr(0, 15));
    if (rest.size() == 15) return std::pair{stamp, 1};
    if (rest[15] != '-' || !digits(rest.substr(16))) return std::nullopt;
    return std::pair{stamp, std::stoi(std::string(rest.substr(16)))};
}

std::string TakeOverNote(const std::string& path) { return path + std::string(TakeOverSuffix); }

FileDescriptor OpenFolderOf(const std::string& path) {
    return FileDescriptor::OpenFolder(fs::path(path).parent_path().string());
}

}  // namespace

bool DamagedDatabaseFile::IsForeign(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string start(SqliteHeader.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    return !start.empty() && start != SqliteHeader;  // an empty file is an empty database
}

std::string DamagedDatabaseFile::KeepAside(const std::string& path, std::string_view timestamp) {
    const std::string day(timestamp.substr(0, 8));
    const std::string time(timestamp.substr(8, 6));
    const std::string stem = path + std::string(DamagedInfix) + day + "-" + time;
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const std::string name = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        if (!AllFree(name) || !RenameToFreeName(path, name)) continue;
        for (const std::string_view suffix : SideFileSuffixes) {
            const std::string side = path + std::string(suffix);
            if (Taken(side) && !RenameToFreeName(side, name + std::string(suffix))) {
                throw fs::filesystem_error("a side file's new name is taken", side,
                                           name + std::string(suffix),
                                           std::make_error_code(std::errc::file_exists));
            }
        }
        return name;
    }
    throw std::runtime_error("no free name to keep the damaged database file under");
}

std::optional<std::string> DamagedDatabaseFile::LatestKept(const std::string& path) {
    const fs::path file(path);
    const std::string prefix = file.filename().string() + std::string(DamagedInfix);
    std::optional<std::tuple<std::string, int, std::string>> latest;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !entry.is_regular_file(error)) continue;
        const auto order = KeptNameOrder(std::string_view(name).substr(prefix.size()));
        if (!order) continue;
        std::tuple<std::string, int, std::string> candidate{order->first, order->second,
                                                            entry.path().string()};
        if (!latest || candidate > *latest) latest = std::move(candidate);
    }
    if (!latest) return std::nullopt;
    return std::get<2>(*latest);
}

void DamagedDatabaseFile::NoteTakeOverStarting(const std::string& path) {
    const std::string note = TakeOverNote(path);
    // Empty, so that a full disk, where a take-over fails most often, still takes it.
    FileDescriptor file(::open(note.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0 || !file.Close()) {
        throw fs::filesystem_error("cannot note the take-over of the damaged database file", note,
                                   std::error_code(errno, std::generic_category()));
    }
    const FileDescriptor folder = OpenFolderOf(path);
    if (folder.Get() < 0 || !FlushFolder(folder)) {
        throw fs::filesystem_error("cannot flush the note of the take-over to disk", note,
                                   std::error_code(errno, std::generic_category()));
    }
}

bool DamagedDatabaseFile::IsTakeOverNoted(const std::string& path) { return Taken(TakeOverNote(path)); }

void DamagedDatabaseFile::NoteTakeOverDone(const std::string& path) {
    const FileDescriptor folder = OpenFolderOf(path);
    if (folder.Get() < 0 || !FlushFolder(folder)) return;
    ::unlink(TakeOverNote(path).c_str());
}

}  // namespace quillmere::data
