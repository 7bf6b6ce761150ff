/*
 * Turns a caught exception into a short phrase for the user. The exception's dynamic type is
 * tested first: a file system error, then lack of memory, then a database error, and only the last
 * goes on to a switch over its primary result code. For two of those codes the disk is consulted
 * too, so their text depends on the permissions at the time of the call.
 */
#include "data/StoreFailureText.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <filesystem>
#include <new>
#include <system_error>

#include "data/LocalStore.h"
#include "mapping/MappingErrors.h"

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;

// SQLite says that the database is read-only, or cannot be opened, also when the file is there and
// writable but the journal that a write needs beside it cannot be created: then its folder is what
// is read-only.
bool JournalCannotBeCreated() {
    const std::string& path = LocalStore::DatabasePath();
    std::error_code error;
    // The error_code overload keeps a failing lookup from throwing while another failure is being
    // put into words.
    if (path.empty() || !fs::is_regular_file(path, error)) return false;
    const std::string folder = fs::path(path).parent_path().string();
    // AT_EACCESS tests with the effective user and group ids, which opening a file uses too,
    // instead of the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0;
}

constexpr std::string_view NoMemoryText = "the computer has run out of memory";

constexpr std::string_view JournalText =
    "the database folder is read-only, so no journal file can be created beside the database";

}  // namespace

std::string StoreFailureText(const std::exception& failure) {
    using mapping::SqliteResultCode;
    if (const auto* fileError = dynamic_cast<const fs::filesystem_error*>(&failure)) {
        // On POSIX systems this value is an errno number, hence the comparison with the constants
        // below; a used-up quota (EDQUOT) and an oversized file (EFBIG) count as a full disk.
        const int error = fileError->code().value();
        if (error == ENOSPC || error == EDQUOT || error == EFBIG) return "the disk is full";
        return "the damaged database file could not be kept aside (" + fileError->code().message() + ")";
    }
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return std::string(NoMemoryText);
    const auto* const database = dynamic_cast<const mapping::DatabaseException*>(&failure);
    // Neither a file system, memory nor database failure: its own text reaches the user unchanged.
    if (database == nullptr) return failure.what();
    switch (database->PrimaryResultCode()) {
        case SqliteResultCode::Full:
            return "the disk is full";
        case SqliteResultCode::IoErr:
            return "the disk could not be written or read";
        case SqliteResultCode::CantOpen:
            // A database file that does not exist yet gives false here and so gets the general
            // text below.
            if (JournalCannotBeCreated()) return std::string(JournalText);
            return "the database file cannot be opened or created";
        case SqliteResultCode::ReadOnly:
            if (JournalCannotBeCreated()) return std::string(JournalText);
            return "the database file is read-only";
        case SqliteResultCode::Perm:
        case SqliteResultCode::Auth:
            return "access to the database file is denied";
        case SqliteResultCode::Busy:
        case SqliteResultCode::Locked:
            return "the database file is in use by another program";
        case SqliteResultCode::NotADb:
        case SqliteResultCode::Corrupt:
            return "the database file is damaged";
        case SqliteResultCode::NoMem:
            return std::string(NoMemoryText);
        case SqliteResultCode::TooBig:
            return "a text is too long to be stored";
        case SqliteResultCode::Constraint:
            return "the database refused the data";
        case SqliteResultCode::Interrupt:
        case SqliteResultCode::Abort:
            return "the database was interrupted";
        default:
            // SQLite's own text names its tables or result codes, which tell the user nothing.
            return "a database error";
    }
}

}  // namespace quillmere::data
