#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/AppSettings.h"
#include "data/CatalogItem.h"
#include "data/EntryRecord.h"
#include "data/HistoryRow.h"
#include "data/LookupItem.h"
#include "mapping/RecordDatabase.h"

namespace quillmere::data {

// What LocalStore::Open found and did.
struct StoreSetUp {
    // The database is open with its five tables and its settings row: what the pages save is stored.
    bool CanStore = false;
    // The full path under which a damaged database file was kept before a fresh database was
    // started; empty when Open found none.
    std::string DamagedFileKeptAs;
    // Why nothing can be stored, in a few words for the user; empty when CanStore.
    std::string Failure;
};

// The one local database and every operation on it: the only user of the mapping layer.
//
// The database is the file DatabaseFileName in the documents folder's DatabaseFolderName folder,
// with five tables (LookupItem, CatalogItem, AppSettings, HistoryRow, EntryRecord; no key columns;
// an index on EntryRecord's DayKey, so that the day operations cost what the day costs) and
// date-times stored as text. Open is the one place that opens it. Until it is open, every
// other operation does nothing: loads give an empty list or a new AppSettings of six empty texts.
// Once it is open, operations catch nothing: a mapping-layer failure reaches the caller.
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
    // -shm side files along with it, never changed or removed, and a fresh database is set up in
    // its place. Any other failure (no documents folder, a full disk, a file that cannot be created)
    // leaves nothing open, so that every operation does nothing.
    static void Open();
    // What the last Open found and did (nothing opened, before the first).
    static const StoreSetUp& LastSetUp();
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
    // Replace the whole catalogue (A) or lookup (B) table by the items, in one transaction. The items
    // are taken over (an import moves its list in).
    static void ReplaceTableA(std::vector<CatalogItem> items);
    static void ReplaceTableB(std::vector<LookupItem> items);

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
};

// Whether an entry belongs to one day: its DayKey equals the day exactly.
struct EntryDayFilter {
    std::string Day;
    bool operator()(const EntryRecord& entry) const { return entry.DayKey == Day; }
};

}  // namespace quillmere::data
