/*
 * Builds one small database through the real store, rewrites it with small pages and keeps its
 * bytes in memory for later runs to damage. The harness constructor does its own building inside a
 * Run, so the store writes to the temporary folder there too. A Run redirects the store by closing
 * it and changing XDG_DATA_HOME, which belong to the whole process, and all Runs use the same
 * folder, so one Run must end before the next begins. The temporary folder is made before the
 * first Run and removed at exit.
 */
#include "tests/fuzz/support/TakeOverHarness.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "data/LocalStore.h"
#include "tests/fuzz/support/FuzzCheck.h"

namespace quillmere::fuzz {
namespace {

namespace fs = std::filesystem;
using data::LocalStore;

// Empty until the harness constructor sets it; Run's constructor and RemoveFolder both test for
// that.
fs::path& Folder() {
    static fs::path folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    if (!Folder().empty()) fs::remove_all(Folder(), ignored);
}

fs::path MakeFolder() {
    std::error_code error;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0) base = fs::temp_directory_path();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
    // and afterwards it holds the name of the folder made.
    std::string pattern = (base / "quillmere-takeover-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a folder for the take-over");
    return pattern;
}

fs::path RunFolder() { return Folder() / "run"; }

// Fills the store open in the documents folder with a few days of work.
void StoreAFewDays() {
    for (int day = 1; day <= 3; ++day) {
        // The day must stay a single digit for the key to keep its eight characters: day 3 gives
        // 20240303.
        const std::string key = "2024030" + std::to_string(day);
        std::vector<data::EntryRecord> entries(20);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].ItemName = "item " + std::to_string(i) + " of " + key;
            entries[i].ItemCode = "C" + std::to_string(1000 + i);
            entries[i].DayKey = key;
            entries[i].StartTime = "0800" + std::to_string(10 + i);
            entries[i].SetSlot(1, "answer " + std::to_string(i * day));
        }
        LocalStore::SaveEntriesOfDay(entries, key);
    }
    std::vector<data::CatalogItem> catalog(10);
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        catalog[i].Code = "K" + std::to_string(100 + i);
        catalog[i].Name = "catalogue item " + std::to_string(i);
    }
    LocalStore::ReplaceTableA(catalog);
    std::vector<data::LookupItem> lookups(12);
    for (std::size_t i = 0; i < lookups.size(); ++i) lookups[i].Text = "question " + std::to_string(i);
    LocalStore::ReplaceTableB(lookups);
    data::AppSettings settings;
    settings.Setting1 = "device 7";
    LocalStore::SaveSettings(settings);
    for (int i = 0; i < 15; ++i)
        LocalStore::AddHistoryRow(mapping::DateTime(2024, 3, 3, 17, 0, i), "line " + std::to_string(i));
}

}  // namespace

TakeOverHarness& TakeOverHarness::Instance() {
    static TakeOverHarness harness;
    return harness;
}

TakeOverHarness::TakeOverHarness() {
    Folder() = MakeFolder();
    // Folder() was called on the line before, so its static path is older than this registration.
    // Exit work runs in reverse order, so the path still exists when RemoveFolder uses it.
    std::atexit(RemoveFolder);
    {
        const Run run;
        LocalStore::Open();
        Check(LocalStore::Database() != nullptr, "the store could not be opened to make the sound database");
        StoreAFewDays();
        const std::string path = LocalStore::DatabasePath();
        // The store lets go of the file before a second connection rewrites it.
        LocalStore::CloseForTesting();
        sqlite3* db = nullptr;
        // On an existing database a new page size takes effect only when VACUUM rebuilds the file,
        // so the two statements belong together in this order.
        const bool rebuilt =
            sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        Check(rebuilt, "the sound database could not be rebuilt with small pages");
        std::ifstream in(path, std::ios::binary);
        sound_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // More than 16 pages means more than 8192 bytes, and a whole number of 512-byte pages.
        Check(sound_.size() > 16 * PageSize && sound_.size() % PageSize == 0,
              "the sound database is not as made");
    }
}

TakeOverHarness::Run::Run() {
    if (Folder().empty()) Fail("no folder for the take-over");
    const char* data = std::getenv("XDG_DATA_HOME");
    // Unset and empty are different states, so the flag lets the destructor unset the variable
    // instead of setting it to an empty text.
    hadData_ = data != nullptr;
    if (hadData_) savedData_ = data;
    // Must be read before the store is closed on the next line, or the destructor would never
    // reopen it.
    storeWasOpen_ = LocalStore::Database() != nullptr;
    LocalStore::CloseForTesting();
    std::error_code error;
    fs::remove_all(RunFolder(), error);
    fs::create_directories(DatabaseFolder(), error);
    fs::create_directories(Scratch(), error);
    if (error) Fail("cannot make the run's folders: " + error.message());
    ::setenv("XDG_DATA_HOME", RunFolder().c_str(), 1);
}

TakeOverHarness::Run::~Run() {
    // Closing comes before the variable is restored, so the reopening below starts afresh under
    // the old value.
    LocalStore::CloseForTesting();
    if (hadData_) {
        ::setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    // Another target's store, open before the run, is open again after it.
    if (storeWasOpen_) LocalStore::Open();
}

fs::path TakeOverHarness::Run::DatabaseFolder() const {
    return RunFolder() / "quillmere" / std::string(data::LocalStore::DatabaseFolderName);
}

fs::path TakeOverHarness::Run::Scratch() const { return RunFolder() / "scratch"; }

}  // namespace quillmere::fuzz
