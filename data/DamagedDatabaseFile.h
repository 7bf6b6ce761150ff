#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::data {

// A database file that SQLite finds damaged holds the user's data all the same: it is kept under a
// new name beside its old one, never changed or removed, so that a fresh database can take its place.
//
// Keeping it aside and letting a fresh database take its place is done in steps, each on disk before
// the next begins, so that a process that ends between any two of them leaves what the next start
// needs to finish them, and never a side file of the damaged database beside the fresh one:
//   1. KeepAside notes the take-over, naming the kept file, then renames the file and each of its
//      side files to the kept names;
//   2. a fresh database is filled under another name (the caller's part) and PutInPlace gives it
//      the database's name;
//   3. NoteTakeOverDone removes the note.
// A start calls UnfinishedTakeOver first, before anything opens the database.
class DamagedDatabaseFile {
  public:
    // The files SQLite keeps beside a database while it works on it.
    static constexpr std::string_view SideFileSuffixes[] = {"-journal", "-wal", "-shm"};

    // Whether the file at `path` exists, is not empty and does not begin as every SQLite database
    // does: SQLite would find it is not a database, but only after working on its side files.
    static bool IsForeign(const std::string& path);

    // Keeps the file at `path` aside as "<path>.damaged-<yyyyMMdd>-<HHmmss>" (from the 14-digit time
    // stamp), adding "-2", "-3" ... while that name or the name of one of its side files is taken.
    // First the note "<path>.recovering-<the kept name's stamp and number>" is made (an empty file,
    // so that a full disk still takes it) and flushed, in place of the note of any take-over before;
    // then the file and each of its side files that exists are renamed to the kept name followed by
    // the same suffix, so that SQLite finds them together again; the folder is flushed last. No
    // existing file is ever replaced. Returns the kept file's path. Throws
    // std::filesystem::filesystem_error when a step fails and std::runtime_error when no free name
    // is found; the note stays then, and the next start finishes what is begun.
    static std::string KeepAside(const std::string& path, std::string_view timestamp);

    // What a start finds of a take-over that a process began and did not finish (a full disk, a
    // process that ends): the path of the kept file whose rows no database has taken over yet, after
    // the renames that keeping it aside had left undone are done, so that nothing of it is left at
    // `path`. Nothing when there is none: the note of a finished take-over is removed then, and so
    // is one whose kept file is gone, as a database removed after a finished take-over was removed
    // on purpose and no kept file comes back into it. The note of an earlier version of the program
    // names no file: then the file kept last, by the time in its name, is taken when `path` is
    // missing. Throws std::filesystem::filesystem_error when a rename fails.
    static std::optional<std::string> UnfinishedTakeOver(const std::string& path);

    // Gives the fresh database at `fresh` the name `path` and flushes the folder; never over a file,
    // and never while a side file stands at `path`, which SQLite would take for the fresh file's.
    // Throws std::filesystem::filesystem_error when it cannot.
    static void PutInPlace(const std::string& fresh, const std::string& path);

    // Removes the note once the fresh database's name is flushed to disk; while that flush fails,
    // the note stays, and a start that finds the database there removes it then.
    static void NoteTakeOverDone(const std::string& path);
};

}  // namespace quillmere::data
