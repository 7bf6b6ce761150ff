#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::data {

// A database file that SQLite finds damaged holds the user's data all the same: it is kept under a
// new name beside its old one, never changed or removed, so that a fresh database can take its place.
class DamagedDatabaseFile {
  public:
    // The files SQLite keeps beside a database while it works on it.
    static constexpr std::string_view SideFileSuffixes[] = {"-journal", "-wal", "-shm"};

    // Whether the file at `path` exists, is not empty and does not begin as every SQLite database
    // does: SQLite would find it is not a database, but only after working on its side files.
    static bool IsForeign(const std::string& path);

    // Renames the file at `path` to "<path>.damaged-<yyyyMMdd>-<HHmmss>" (from the 14-digit time
    // stamp), adding "-2", "-3" ... while that name or the name of one of its side files is taken;
    // each side file of `path` that exists is renamed along with it (the new name followed by the
    // same suffix), so that SQLite finds them together again. No existing file is ever replaced.
    // Returns the new path of the file. Throws std::filesystem::filesystem_error when a rename fails
    // and std::runtime_error when no free name is found.
    static std::string KeepAside(const std::string& path, std::string_view timestamp);

    // The full path of the file that KeepAside kept last for `path`, found by the time stamp and
    // number in the names beside it; nothing when there is none.
    static std::optional<std::string> LatestKept(const std::string& path);

    // While a fresh database takes over the rows of a kept file, the empty file "<path>.recovering"
    // stands beside `path`: made and flushed to disk before the file is kept aside, removed once the
    // fresh database has the name. A start that finds no file at `path` but this one knows that the
    // file kept last was never taken over (a full disk, a process that ended); without it, a missing
    // file was removed on purpose, and no kept file is taken over again.
    //
    // Makes the note; throws std::filesystem::filesystem_error when it cannot be made or flushed.
    static void NoteTakeOverStarting(const std::string& path);
    // Whether the note stands beside `path`.
    static bool IsTakeOverNoted(const std::string& path);
    // Removes the note once the fresh database's name is flushed to disk; while that flush fails,
    // the note stays, and a start that finds the database there removes it then.
    static void NoteTakeOverDone(const std::string& path);
};

}  // namespace quillmere::data
