/*
 * Sets up one temporary folder and one open LocalStore per process, then writes list files into
 * the list folder. The constructor's order matters: make the folder, register its removal, point
 * XDG_DATA_HOME at it, and only then open the store. Callers go through Instance, whose static
 * runs that set-up once.
 */
#include "tests/fuzz/support/ListFileHarness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "data/DocumentFiles.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "tests/fuzz/support/FuzzCheck.h"

namespace quillmere::fuzz {
namespace {

std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void RemoveFolder() {
    // The store is closed before its files are removed.
    data::LocalStore::CloseForTesting();
    std::error_code ignored;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
}

std::filesystem::path MakeFolder() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "quillmere-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a documents folder for the list import");
    return pattern;
}

}  // namespace

ListFileHarness& ListFileHarness::Instance() {
    static ListFileHarness harness;
    return harness;
}

ListFileHarness::ListFileHarness() {
    // Folder's static is made here, before the exit handler is registered, so it outlives the
    // handler.
    Folder() = MakeFolder();
    // The store's state is made first, so that it still exists when RemoveFolder runs at exit.
    data::LocalStore::CloseForTesting();
    std::atexit(RemoveFolder);
    ::setenv("XDG_DATA_HOME", Folder().c_str(), 1);
    data::LocalStore::Open();
    mapping::RecordDatabase* db = data::LocalStore::Database();
    Check(db != nullptr,
          [&] { return "the local database could not be opened: " + data::LocalStore::LastSetUp().Failure; });
    db->ExecuteSql("PRAGMA synchronous = OFF");
    db->ExecuteSqlScalar<std::string>("PRAGMA journal_mode = MEMORY");
}

void ListFileHarness::WriteListFile(std::string_view fileName, std::string_view bytes) const {
    const std::string folder = data::DocumentFiles::GetFolder(data::ListImport::ListFolderName);
    Check(!folder.empty(), "no list folder");
    // The name is appended directly, so the folder's text has to end in a separator.
    std::ofstream out(folder + std::string(fileName), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first lets the check below also see a failed flush.
    out.close();
    Check(out.good(), "the list file could not be written");
}

}  // namespace quillmere::fuzz
