#include "data/LocalStore.h"

#include "data/DamagedDatabaseFile.h"
#include "data/DocumentFiles.h"
#include "data/ReadableRows.h"
#include "data/StoreFailureText.h"
#include "data/TextFormats.h"
#include "mapping/MappingErrors.h"
#include "mapping/RecordQuery.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace quillmere::data {
namespace {

using mapping::RecordDatabase;
using mapping::Value;

// Rows come back in the order they were stored: a new row gets an id above every stored one, and
// rows are never updated.
constexpr std::string_view AllEntriesSql = R"(SELECT * FROM "EntryRecord" ORDER BY rowid)";
// The day operations go through the index on the day key (DayIndexTable, DayIndexColumn), so that
// they read and delete the day's rows only, whatever the size of the history. The index keeps the
// rows of one key in row id order, so the day comes back in stored order without a sort.
constexpr std::string_view DayIndexTable = "EntryRecord";
constexpr std::string_view DayIndexColumn = "DayKey";
constexpr std::string_view DayEntriesSql = R"(SELECT * FROM "EntryRecord" WHERE "DayKey" = ? ORDER BY rowid)";
// IS rather than = so that a list entry without a day key also replaces the stored ones without; with
// a day key bound it searches the index as = does.
constexpr std::string_view DeleteDaySql = R"(DELETE FROM "EntryRecord" WHERE "DayKey" IS ?)";
constexpr std::string_view CatalogItemsSql = R"(SELECT * FROM "CatalogItem" ORDER BY rowid)";
constexpr std::string_view LookupItemsSql = R"(SELECT * FROM "LookupItem" ORDER BY rowid)";
constexpr std::string_view ClearCatalogItemsSql = R"(DELETE FROM "CatalogItem")";
constexpr std::string_view ClearLookupItemsSql = R"(DELETE FROM "LookupItem")";
constexpr std::string_view ClearSettingsSql = R"(DELETE FROM "AppSettings")";
constexpr std::string_view HistoryHeadSql = R"(SELECT * FROM "HistoryRow")";
constexpr std::string_view HistoryFilterSql = R"( WHERE "Text" <> '')";
constexpr std::string_view HistoryTailSql = R"( ORDER BY rowid)";
constexpr std::string_view ResetSql1 = "VACUUM";
constexpr std::string_view ResetSql2 = "ANALYZE";
constexpr std::string_view FixedSql1 = "PRAGMA optimize";
constexpr std::string_view FixedSql2 = "REINDEX";
// Beside the database's name: a fresh database while it takes over the rows of a damaged one.
constexpr std::string_view StartingSuffix = ".starting";

struct StoreState {
    std::unique_ptr<RecordDatabase> Database;
    std::string DatabasePath;
    StoreSetUp SetUp;
    // A damaged file kept aside that the user has not been told of yet.
    std::optional<DamageRecovery> Recovery;
    // Operations running now: only the outermost one replaces a damaged file.
    int RunningOperations = 0;
};

StoreState& State() {
    static StoreState state;
    return state;
}

RecordDatabase* OpenDatabase() { return State().Database.get(); }

void Run(std::string_view sql) {
    LocalStore::RunOnDatabase([&](RecordDatabase& db) { db.ExecuteSql(std::string(sql)); });
}

template <class T>
std::vector<T> Query(std::string_view sql, const std::vector<Value>& args = {}) {
    return LocalStore::RunOnDatabase(
        [&](RecordDatabase& db) { return db.QueryRecords<T>(std::string(sql), args); });
}

// Empties a table and fills it with the records, as one transaction.
template <class T>
void ReplaceAll(std::string_view clearSql, std::vector<T> records) {
    LocalStore::RunOnDatabase([&](RecordDatabase& db) {
        db.RunAsTransaction([&] {
            db.ExecuteSql(std::string(clearSql));
            db.InsertMany(records);
        });
    });
}

// The same with the records a walk hands over, each stored as it comes; after a recovery from
// damage the walk runs again from its first record.
template <class T>
void ReplaceAll(std::string_view clearSql, const LocalStore::ItemWalk<T>& records) {
    LocalStore::RunOnDatabase([&](RecordDatabase& db) {
        db.RunAsTransaction([&] {
            db.ExecuteSql(std::string(clearSql));
            db.InsertMany<T>(records);
        });
    });
}

Value DayKeyValue(const std::optional<std::string>& day) { return day ? Value(*day) : Value(); }

// The five tables and the day index, made where they are missing.
void EnsureTables(RecordDatabase& db) {
    db.EnsureTable<LookupItem>();
    db.EnsureTable<CatalogItem>();
    db.EnsureTable<AppSettings>();
    db.EnsureTable<HistoryRow>();
    db.EnsureTable<EntryRecord>();
    // A database made before the index existed gains it here; nothing else in the file changes.
    db.EnsureIndex(DayIndexTable, DayIndexColumn, false);
}

void EnsureSettingsRow(RecordDatabase& db) {
    if (mapping::RecordQuery<AppSettings>(db).CountRows() == 0) {
        AppSettings empty;
        db.InsertRecord(empty);
    }
}

std::vector<std::string> TableNames(RecordDatabase& db) {
    return {db.MapType<LookupItem>().TableName(), db.MapType<CatalogItem>().TableName(),
            db.MapType<AppSettings>().TableName(), db.MapType<HistoryRow>().TableName(),
            db.MapType<EntryRecord>().TableName()};
}

// Opens the file at the state's path with its five tables and the settings row; throws on failure.
void OpenAndSetUp(StoreState& state) {
    state.Database = std::make_unique<RecordDatabase>(state.DatabasePath, false);
    EnsureTables(*state.Database);
    EnsureSettingsRow(*state.Database);
}

// Closes the database as it is: SQLite would otherwise fold a -wal into the file on closing.
void CloseWithoutCheckpoint(StoreState& state) {
    if (state.Database != nullptr) state.Database->SetCheckpointOnClose(false);
    state.Database.reset();
}

// Removes a database file that holds nothing of the user's, and its side files.
void RemoveDatabaseFiles(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    for (const std::string_view suffix : DamagedDatabaseFile::SideFileSuffixes)
        std::filesystem::remove(path + std::string(suffix), ignored);
}

// Opens a fresh database at the store's path with every row that can still be read from the damaged
// database kept at `kept`. It is filled under another name and takes the store's path only once it
// holds them, so that no database there ever went without them: after a failure (a full disk, a
// process that ends meanwhile) the path stays free beside the note of the take-over, and the next
// Open carries them over.
void StartFreshFrom(StoreState& state, const std::string& kept) {
    // Told even when the take-over fails: the user learns where the damaged file is kept.
    state.SetUp.DamagedFileKeptAs = kept;
    state.Recovery = DamageRecovery{kept, 0, false};
    const std::string starting = state.DatabasePath + std::string(StartingSuffix);
    RemoveDatabaseFiles(starting);
    try {
        DamageRecovery recovery{kept, 0, false};
        {
            RecordDatabase fresh(starting, false);
            EnsureTables(fresh);
            recovery.RowsCarriedOver = ReadableRows::CarryOver(kept, fresh, TableNames(fresh));
            recovery.SettingsLost = mapping::RecordQuery<AppSettings>(fresh).CountRows() == 0;
            EnsureSettingsRow(fresh);
            fresh.CloseDatabase();
        }
        std::filesystem::rename(starting, state.DatabasePath);
        DamagedDatabaseFile::NoteTakeOverDone(state.DatabasePath);
        state.Recovery = recovery;
        OpenAndSetUp(state);
    } catch (...) {
        state.Database.reset();
        RemoveDatabaseFiles(starting);
        throw;
    }
}

// The file at the store's path is damaged: it is closed and kept aside as it is, and a fresh
// database with every row that can still be read takes its place. Throws when the file cannot be
// kept aside or the fresh database cannot be set up; nothing is open then.
void ReplaceDamagedFile(StoreState& state) {
    CloseWithoutCheckpoint(state);
    state.SetUp.CanStore = false;
    DamagedDatabaseFile::NoteTakeOverStarting(state.DatabasePath);
    const std::string kept = DamagedDatabaseFile::KeepAside(state.DatabasePath, TextFormats::NowTimestamp());
    StartFreshFrom(state, kept);
    state.SetUp.CanStore = true;
}

// The same for an operation: a failure leaves nothing open, says why, and is passed on.
void ReplaceDamagedFileOrClose(StoreState& state) {
    try {
        ReplaceDamagedFile(state);
    } catch (const std::exception& failure) {
        state.Database.reset();
        state.SetUp.CanStore = false;
        state.SetUp.Failure = StoreFailureText(failure);
        throw;
    }
}

// Counts an operation as running while it lives.
class RunningOperation {
  public:
    explicit RunningOperation(StoreState& state) : state_(state) { ++state_.RunningOperations; }
    ~RunningOperation() { --state_.RunningOperations; }
    RunningOperation(const RunningOperation&) = delete;
    RunningOperation& operator=(const RunningOperation&) = delete;

  private:
    StoreState& state_;
};

}  // namespace

void LocalStore::RunRecoveringFromDamage(const std::function<void(RecordDatabase&)>& operation) {
    StoreState& state = State();
    if (state.Database == nullptr) return;
    if (state.RunningOperations > 0) {
        operation(*state.Database);
        return;
    }
    const RunningOperation running(state);
    try {
        operation(*state.Database);
        return;
    } catch (const std::exception& failure) {
        if (!mapping::IsDamagedFileFailure(failure)) throw;
    }
    ReplaceDamagedFileOrClose(state);
    try {
        operation(*state.Database);
    } catch (const std::exception& failure) {
        // The fresh file is found damaged in its turn: it goes aside too before anything more is
        // written into it, and the operation's failure is passed on.
        if (mapping::IsDamagedFileFailure(failure)) ReplaceDamagedFileOrClose(state);
        throw;
    }
}

void LocalStore::Open() {
    StoreState& state = State();
    state.SetUp = StoreSetUp{};
    state.Recovery.reset();
    try {
        const std::string folder = DocumentFiles::GetFolder(DatabaseFolderName);
        if (folder.empty()) {  // never a database in the working directory
            state.SetUp.Failure = "the documents folder is not available";
            return;
        }
        state.DatabasePath = folder + std::string(DatabaseFileName);
        RemoveDatabaseFiles(state.DatabasePath +
                            std::string(StartingSuffix));  // left by a process that ended
        // Only a take-over that was noted and never done is finished here: a database removed after
        // its rows were taken over was removed on purpose, and no kept file comes back into it.
        std::optional<std::string> unfinished;
        if (DamagedDatabaseFile::IsTakeOverNoted(state.DatabasePath)) {
            if (!std::filesystem::exists(state.DatabasePath))
                unfinished = DamagedDatabaseFile::LatestKept(state.DatabasePath);
            if (!unfinished) DamagedDatabaseFile::NoteTakeOverDone(state.DatabasePath);
        }
        if (unfinished) {
            // A damaged file was kept aside, but no database took over its rows: it does now.
            StartFreshFrom(state, *unfinished);
        } else if (DamagedDatabaseFile::IsForeign(state.DatabasePath)) {
            // No database at all: it goes before SQLite opens it and works on its side files.
            ReplaceDamagedFile(state);
        } else {
            try {
                OpenAndSetUp(state);
            } catch (const std::exception& failure) {
                if (!mapping::IsDamagedFileFailure(failure)) throw;
                ReplaceDamagedFile(state);
            }
        }
        state.SetUp.CanStore = true;
    } catch (const std::exception& failure) {
        // Half set up is not usable: every operation does nothing, and the user is told why.
        state.Database.reset();
        state.SetUp.Failure = StoreFailureText(failure);
    } catch (...) {
        state.Database.reset();
        state.SetUp.Failure = "the database could not be set up";
    }
}

const StoreSetUp& LocalStore::LastSetUp() { return State().SetUp; }

std::optional<DamageRecovery> LocalStore::TakeDamageRecovery() {
    return std::exchange(State().Recovery, std::nullopt);
}

mapping::RecordDatabase* LocalStore::Database() { return OpenDatabase(); }

const std::string& LocalStore::DatabasePath() { return State().DatabasePath; }

void LocalStore::CloseForTesting() {
    State().Database.reset();
    State().DatabasePath.clear();
    State().SetUp = StoreSetUp{};
    State().Recovery.reset();
}

std::vector<EntryRecord> LocalStore::LoadEntriesOfDay(std::string_view day) {
    std::vector<EntryRecord> entries = Query<EntryRecord>(DayEntriesSql, {Value(std::string(day))});
    // The statement selects by the same exact text comparison; the filter states what the day is.
    const EntryDayFilter ofDay{std::string(day)};
    std::erase_if(entries, [&](const EntryRecord& entry) { return !ofDay(entry); });
    return entries;
}

void LocalStore::SaveEntriesOfDay(const std::vector<EntryRecord>& entries, const std::set<std::string>& days) {
    if (OpenDatabase() == nullptr) return;
    // A page kept open past midnight holds entries of two days: each is replaced under its own key,
    // and a day whose last entry the page removed is replaced by nothing.
    std::set<std::optional<std::string>> replaced(days.begin(), days.end());
    for (const EntryRecord& entry : entries) replaced.insert(entry.DayKey);
    std::vector<EntryRecord> rows = entries;
    RunOnDatabase([&](RecordDatabase& db) {
        db.RunAsTransaction([&] {
            for (const auto& key : replaced) db.ExecuteSql(std::string(DeleteDaySql), {DayKeyValue(key)});
            db.InsertMany(rows);
        });
    });
}

void LocalStore::SaveEntriesOfDay(const std::vector<EntryRecord>& entries, std::string_view day) {
    SaveEntriesOfDay(entries, std::set<std::string>{std::string(day)});
}

std::vector<EntryRecord> LocalStore::LoadAllEntries() { return Query<EntryRecord>(AllEntriesSql); }

std::vector<CatalogItem> LocalStore::LoadCatalogItems() { return Query<CatalogItem>(CatalogItemsSql); }

std::vector<LookupItem> LocalStore::LoadLookupItems() { return Query<LookupItem>(LookupItemsSql); }

void LocalStore::ReplaceTableA(std::vector<CatalogItem> items) { ReplaceAll(ClearCatalogItemsSql, std::move(items)); }

void LocalStore::ReplaceTableB(std::vector<LookupItem> items) { ReplaceAll(ClearLookupItemsSql, std::move(items)); }

void LocalStore::ReplaceTableA(const ItemWalk<CatalogItem>& items) { ReplaceAll(ClearCatalogItemsSql, items); }

void LocalStore::ReplaceTableB(const ItemWalk<LookupItem>& items) { ReplaceAll(ClearLookupItemsSql, items); }

AppSettings LocalStore::LoadSettings() {
    return RunOnDatabase([](RecordDatabase& db) {
        return mapping::RecordQuery<AppSettings>(db).FirstRowOrDefault().value_or(AppSettings());
    });
}

void LocalStore::SaveSettings(const AppSettings& settings) { ReplaceAll(ClearSettingsSql, std::vector{settings}); }

void LocalStore::LogNow(std::optional<std::string> text) {
    if (OpenDatabase() == nullptr) return;
    AddHistoryRow(TextFormats::Now(), std::move(text));
}

void LocalStore::AddHistoryRow(const mapping::DateTime& time, std::optional<std::string> text) {
    HistoryRow row;
    row.Note = std::string();
    row.Text = std::move(text);
    row.Time = time;
    InsertHistoryRow(row);
}

void LocalStore::InsertHistoryRow(const HistoryRow& row) {
    RunOnDatabase([&](RecordDatabase& db) {
        HistoryRow stored = row;
        db.InsertRecord(stored);
    });
}

std::vector<HistoryRow> LocalStore::LoadHistoryRows(bool all) {
    std::string sql(HistoryHeadSql);
    if (!all) sql += HistoryFilterSql;
    sql += HistoryTailSql;
    return Query<HistoryRow>(sql);
}

void LocalStore::RunResetStatements() {
    Run(ResetSql1);
    Run(ResetSql2);
}

void LocalStore::RunFixedStatement1() { Run(FixedSql1); }

void LocalStore::RunFixedStatement2() { Run(FixedSql2); }

}  // namespace quillmere::data
