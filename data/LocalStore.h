#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/AppSettings.h"
#include "data/CatalogItem.h"
#include "data/EntryRecord.h"
#include "data/HistoryRow.h"
#include "data/LookupItem.h"
#include "mapping/RecordDatabase.h"

namespace quillmere::data {

// What LocalStore::Open found and did, and what became of the database since.
struct StoreSetUp {
    // The database is open with its five tables and its settings row: what the pages save is stored.
    bool CanStore = false;
    // The full path under which a damaged database file was kept before a fresh database was
    // started; empty while none was found.
    std::string DamagedFileKeptAs;
    // Why nothing can be stored, in a few words for the user; empty when CanStore.
    std::string Failure;
};

// A damaged database file that the store kept aside, and what it carried over from it.
struct DamageRecovery {
    // The full path under which the damaged file is kept.
    std::string KeptAs;
    // The rows of the five tables that could still be read and are now in the fresh database.
    std::int64_t RowsCarriedOver = 0;
    // The settings row could not be read: the fresh database has a new one of six empty texts.
    bool SettingsLost = false;
    // The rows that could be read but that the fresh database refused (a value too big, a row id met
    // twice ...): passed over, they are only in the kept file.
    std::int64_t RowsPassedOver = 0;
};

// The one local database and every operation on it: the only user of the mapping layer.
//
// The database is the file DatabaseFileName in the documents folder's DatabaseFolderName folder,
// with five tables (LookupItem, CatalogItem, AppSettings, HistoryRow, EntryRecord; no key columns;
// an index on EntryRecord's DayKey, so that the day operations cost what the day costs) and
// date-times stored as text. Open is the one place that opens it. Until it is open, every
// other operation does nothing: loads give an empty list or a new AppSettings of six empty texts.
// Once it is open, operations catch nothing: a mapping-layer failure reaches the caller, with one
// exception. Every operation reaches the database through RunOnDatabase, and when SQLite finds the
// file damaged there (its page structure malformed, or no database at all), at start-up or at any
// later time, the file is replaced at once: it is closed without a checkpoint, kept aside exactly as
// found with its side files, a fresh database is started with every row that can still be read,
// and the operation runs once more on it. Nothing is written into a file known to be damaged.
class LocalStore {
public:
    static constexpr std::string_view DatabaseFolderName = "database";
    static constexpr std::string_view DatabaseFileName = "quillmere.db3";

    // Opens (or creates) the database file, ensures the five tables and the day index and, when the
    // settings table is empty, inserts one AppSettings of six empty texts. Never throws; LastSetUp tells what happened.
    //
    // The user's data is never destroyed: when SQLite finds the file is not a database or is
    // malformed, the file is renamed in its folder to "<file>.damaged-<yyyyMMdd>-<HHmmss>" (with
    // "-2", "-3" ... added while that name or one of its side files exists), its -journal, -wal and
    // -shm side files along with it, never changed or removed, a fresh database is set up in its
    // place and every row of the five tables that can still be read is carried over into it
    // (ReadableRows; a row the fresh table refuses is passed over and counted). A note beside the
    // file, made before anything is renamed, names the kept file (DamagedDatabaseFile): when the
    // take-over cannot finish (a full disk, a process that ends), the next Open finishes exactly that
    // one, the renames first, before anything opens the path; a database file removed after a
    // finished take-over is started empty. What the kept file holds never makes a take-over fail, so
    // that no start repeats a failure that no later start can change. Any other failure (no
    // documents folder, a full disk, a file that cannot be created) leaves nothing open, so that
    // every operation does nothing.
    static void Open();
    // What the last Open found and did (nothing opened, before the first), and what a later
    // replacement of a damaged file did: when that fails, nothing is open any more, and Failure says why.
    static const StoreSetUp& LastSetUp();
    // The damaged file kept aside last, at start-up or later, if the user has not been told of it
    // yet: the first call after the replacement gives it, later calls give nothing.
    static std::optional<DamageRecovery> TakeDamageRecovery();
    // Runs `operation` with the open database and gives back its result; without an open database,
    // does nothing and gives a value-initialised result. When the operation fails because SQLite
    // finds the file damaged, the file is replaced as Open describes, and the operation runs once
    // more, on the fresh database, so it must be able to run again from its start; whatever that
    // second run throws is passed on. A replacement that fails passes its own failure on and
    // leaves nothing open. An operation run from inside another one runs as part of it.
    template <class Operation>
    static auto RunOnDatabase(Operation&& operation);
    // The open database, or null.
    static mapping::RecordDatabase* Database();
    // The database file's full path, set by Open.
    static const std::string& DatabasePath();
    // Closes the database and forgets the path and the set-up, so that a test starts from a process
    // that has not opened anything.
    static void CloseForTesting();

    // The stored entries whose DayKey equals day exactly, in the order they were stored.
    static std::vector<EntryRecord> LoadEntriesOfDay(std::string_view day);
    // Replaces the stored entries of every day in `days`, and of every other day key present in the
    // list, by the list's entries, in list order, in one transaction: each entry ends up stored once,
    // under its own DayKey, a day given but no longer in the list is emptied, and a failure leaves
    // every stored row as it was. Days neither given nor in the list keep their rows.
    static void SaveEntriesOfDay(const std::vector<EntryRecord>& entries, const std::set<std::string>& days);
    // The same with one day given.
    static void SaveEntriesOfDay(const std::vector<EntryRecord>& entries, std::string_view day);
    // Every stored entry, in the order they were stored.
    static std::vector<EntryRecord> LoadAllEntries();

    // The stored catalogue items and lookup items, in the order they were stored.
    static std::vector<CatalogItem> LoadCatalogItems();
    static std::vector<LookupItem> LoadLookupItems();
    // Items handed over one at a time: the walk calls the function it is given with each item in
    // turn (it may hand the same object refilled), and throws to refuse them all. A replace may walk
    // them more than once, so each call must hand the same items from the first.
    template <class T>
    using ItemWalk = std::function<void(const std::function<void(T&)>& take)>;

    // Replace the whole catalogue (A) or lookup (B) table by the items, in one transaction: each item
    // is stored as it is handed over, none is held. A failed insert, or a walk that throws, leaves
    // the table as it was.
    static void ReplaceTableA(const ItemWalk<CatalogItem>& items);
    static void ReplaceTableB(const ItemWalk<LookupItem>& items);
    // The same with a list of the items.
    static void ReplaceTableA(std::vector<CatalogItem> items);
    static void ReplaceTableB(std::vector<LookupItem> items);
    // The same with the items listed in braces; ReplaceTableA({}) empties the table.
    static void ReplaceTableA(std::initializer_list<CatalogItem> items) {
        ReplaceTableA(std::vector<CatalogItem>(items));
    }
    static void ReplaceTableB(std::initializer_list<LookupItem> items) {
        ReplaceTableB(std::vector<LookupItem>(items));
    }

    // The stored settings row; six empty texts when none is open or stored.
    static AppSettings LoadSettings();
    // Makes `settings` the one stored settings row, in one transaction.
    static void SaveSettings(const AppSettings& settings);

    // Stores a history row of the current time (TextFormats' clock) and the text.
    static void LogNow(std::optional<std::string> text);
    // Stores a history row of that time and text (Note the empty text, both numbers 0).
    static void AddHistoryRow(const mapping::DateTime& time, std::optional<std::string> text);
    static void InsertHistoryRow(const HistoryRow& row);
    // Stored history rows in the order they were stored: all of them when `all` is true, else only
    // those with a non-empty text.
    static std::vector<HistoryRow> LoadHistoryRows(bool all);

    // Maintenance without loss of data: rebuilds the file (VACUUM), then refreshes the query
    // planner's statistics (ANALYZE). What the settings page's maintenance code runs.
    static void RunResetStatements();
    // Two further maintenance statements without data loss: PRAGMA optimize; REINDEX.
    static void RunFixedStatement1();
    static void RunFixedStatement2();

    // The history lines of the upload, computed from all stored entries; stores nothing.
    static std::vector<HistoryRow> BuildHistoryRows();

private:
    static void RunRecoveringFromDamage(const std::function<void(mapping::RecordDatabase&)>& operation);
};

template <class Operation>
auto LocalStore::RunOnDatabase(Operation&& operation) {
    using Result = std::invoke_result_t<Operation&, mapping::RecordDatabase&>;
    if constexpr (std::is_void_v<Result>) {
        RunRecoveringFromDamage([&](mapping::RecordDatabase& database) { operation(database); });
    } else {
        Result result{};
        RunRecoveringFromDamage([&](mapping::RecordDatabase& database) { result = operation(database); });
        return result;
    }
}

// Whether an entry belongs to one day: its DayKey equals the day exactly.
struct EntryDayFilter {
    std::string Day;
    bool operator()(const EntryRecord& entry) const { return entry.DayKey == Day; }
};

}  // namespace quillmere::data
