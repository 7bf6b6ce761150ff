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
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view DamagedInfix = ".damaged-";
// The note of a take-over: "<path>.recovering-<what follows the infix in the kept file's name>". An
// earlier version of the program noted a take-over as "<path>.recovering" alone.
constexpr std::string_view TakeOverInfix = ".recovering";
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

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Renames without ever replacing a file: false when `to` appeared meanwhile.
bool RenameToFreeName(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int error = errno;
    if (error == EEXIST) return false;
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot refuse to replace: the name was found free just before.
        if (Taken(to)) return false;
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

std::string KeptPath(const std::string& path, std::string_view rest) {
    return path + std::string(DamagedInfix) + std::string(rest);
}

std::string NotePath(const std::string& path, std::string_view rest) {
    return path + std::string(TakeOverInfix) + "-" + std::string(rest);
}

std::string EarlierNotePath(const std::string& path) { return path + std::string(TakeOverInfix); }

FileDescriptor OpenFolderOf(const std::string& path) {
    return FileDescriptor::OpenFolder(fs::path(path).parent_path().string());
}

void FlushFolderOf(const std::string& path, const char* what) {
    const FileDescriptor folder = OpenFolderOf(path);
    if (folder.Get() < 0 || !FlushFolder(folder)) ThrowFileError(what, path, errno);
}

// The notes of take-overs beside `path`: each note's full path and what follows its infix and "-"
// (empty for the note of an earlier version), in name order.
std::vector<std::pair<std::string, std::string>> NotesBeside(const std::string& path) {
    const fs::path file(path);
    const std::string earlier = file.filename().string() + std::string(TakeOverInfix);
    std::vector<std::pair<std::string, std::string>> notes;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name == earlier) {
            notes.emplace_back(entry.path().string(), "");
        } else if (name.starts_with(earlier + "-") &&
                   KeptNameOrder(std::string_view(name).substr(earlier.size() + 1))) {
            notes.emplace_back(entry.path().string(), name.substr(earlier.size() + 1));
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The full path of the file that KeepAside kept last for `path`, by the time stamp and number in the
// names beside it: what the note of an earlier version, which names no file, stands for.
std::optional<std::string> LatestKept(const std::string& path) {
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

void RemoveNote(const std::string& note) {
    if (::unlink(note.c_str()) != 0 && errno != ENOENT)
        ThrowFileError("cannot remove the note of an earlier take-over", note, errno);
}

// Makes the note of the take-over of the file kept as `rest`, in place of any note before (a
// database was open, so every take-over before has finished), and flushes it to disk.
void NoteTakeOverStarting(const std::string& path, std::string_view rest) {
    for (const auto& [note, unused] : NotesBeside(path)) RemoveNote(note);
    const std::string note = NotePath(path, rest);
    FileDescriptor file(::open(note.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0 || !file.Close())
        ThrowFileError("cannot note the take-over of the damaged database file", note, errno);
    FlushFolderOf(path, "cannot flush the note of the take-over to disk");
}

// Renames what still stands at `path` of the damaged database, the file and its side files, to the
// kept names, then flushes the folder.
void MoveAside(const std::string& path, const std::string& kept) {
    std::vector<std::string> suffixes{""};
    for (const std::string_view suffix : DamagedDatabaseFile::SideFileSuffixes) suffixes.emplace_back(suffix);
    for (const std::string& suffix : suffixes) {
        const std::string from = path + suffix;
        const std::string to = kept + suffix;
        if (Taken(from) && !RenameToFreeName(from, to)) {
            throw fs::filesystem_error("the new name of a damaged database file is taken", from, to,
                                       std::make_error_code(std::errc::file_exists));
        }
    }
    FlushFolderOf(path, "cannot flush the damaged database file's new name to disk");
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
    const std::string stem = std::string(timestamp.substr(0, 8)) + "-" + std::string(timestamp.substr(8, 6));
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const std::string rest = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        const std::string kept = KeptPath(path, rest);
        if (!AllFree(kept)) continue;
        NoteTakeOverStarting(path, rest);
        if (!RenameToFreeName(path, kept)) {  // the name was taken meanwhile: the next one is tried
            RemoveNote(NotePath(path, rest));
            continue;
        }
        MoveAside(path, kept);
        return kept;
    }
    throw std::runtime_error("no free name to keep the damaged database file under");
}

std::optional<std::string> DamagedDatabaseFile::UnfinishedTakeOver(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> notes = NotesBeside(path);
    if (notes.empty()) return std::nullopt;
    // A note is made only once every note before it is removed, so that there is one; should a note
    // of an earlier version be left beside it, it sorts first and goes.
    const auto [note, rest] = notes.back();
    notes.pop_back();
    for (const auto& [other, unused] : notes) RemoveNote(other);
    const bool atPath = Taken(path);
    if (rest.empty()) {
        // An earlier version's note: it names no file, so the one kept last is taken, only while no
        // database was put in place.
        const std::optional<std::string> latest = atPath ? std::nullopt : LatestKept(path);
        if (!latest) {
            NoteTakeOverDone(path);
            return std::nullopt;
        }
        MoveAside(path, *latest);
        return latest;
    }
    const std::string kept = KeptPath(path, rest);
    if (Taken(kept) == atPath) {
        // Both there: the fresh database took the name, and the file at `path` is its own with all
        // beside it. Neither: the kept file was removed on purpose, and so was the database.
        NoteTakeOverDone(path);
        return std::nullopt;
    }
    // Only the file at `path` is there: it was found damaged and its note flushed, but its renames
    // never began. Only the kept file: the renames began, and what they left at `path` follows it.
    MoveAside(path, kept);
    return kept;
}

void DamagedDatabaseFile::PutInPlace(const std::string& fresh, const std::string& path) {
    for (const std::string_view suffix : SideFileSuffixes) {
        const std::string side = path + std::string(suffix);
        if (Taken(side)) {
            throw fs::filesystem_error("a side file stands where the fresh database goes", side,
                                       std::make_error_code(std::errc::file_exists));
        }
    }
    if (!RenameToFreeName(fresh, path)) {
        throw fs::filesystem_error("a file stands where the fresh database goes", fresh, path,
                                   std::make_error_code(std::errc::file_exists));
    }
    FlushFolderOf(path, "cannot flush the fresh database's name to disk");
}

void DamagedDatabaseFile::NoteTakeOverDone(const std::string& path) {
    const FileDescriptor folder = OpenFolderOf(path);
    if (folder.Get() < 0 || !FlushFolder(folder)) return;
    for (const auto& [note, unused] : NotesBeside(path)) ::unlink(note.c_str());
}

}  // namespace quillmere::data
