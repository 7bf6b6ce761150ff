#include "data/LocalStore.h"

#include "data/DamagedDatabaseFile.h"
#include "data/DocumentFiles.h"
#include "data/StoreFailureText.h"
#include "data/TextFormats.h"
#include "mapping/RecordQuery.h"

#include <filesystem>
#include <set>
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

struct StoreState {
    std::unique_ptr<RecordDatabase> Database;
    std::string DatabasePath;
    StoreSetUp SetUp;
};

StoreState& State() {
    static StoreState state;
    return state;
}

RecordDatabase* OpenDatabase() { return State().Database.get(); }

void Run(std::string_view sql) {
    if (RecordDatabase* db = OpenDatabase()) db->ExecuteSql(std::string(sql));
}

template <class T>
std::vector<T> Query(std::string_view sql, const std::vector<Value>& args = {}) {
    RecordDatabase* db = OpenDatabase();
    if (db == nullptr) return {};
    return db->QueryRecords<T>(std::string(sql), args);
}

// Empties a table and fills it with the records, as one transaction.
template <class T>
void ReplaceAll(std::string_view clearSql, std::vector<T> records) {
    RecordDatabase* db = OpenDatabase();
    if (db == nullptr) return;
    db->RunAsTransaction([&] {
        db->ExecuteSql(std::string(clearSql));
        db->InsertMany(records);
    });
}

Value DayKeyValue(const std::optional<std::string>& day) { return day ? Value(*day) : Value(); }

// Opens the file at the state's path with its five tables and the settings row; throws on failure.
void OpenAndSetUp(StoreState& state) {
    state.Database = std::make_unique<RecordDatabase>(state.DatabasePath, false);
    RecordDatabase& db = *state.Database;
    db.EnsureTable<LookupItem>();
    db.EnsureTable<CatalogItem>();
    db.EnsureTable<AppSettings>();
    db.EnsureTable<HistoryRow>();
    db.EnsureTable<EntryRecord>();
    // A database made before the index existed gains it here; nothing else in the file changes.
    db.EnsureIndex(DayIndexTable, DayIndexColumn, false);
    if (mapping::RecordQuery<AppSettings>(db).CountRows() == 0) {
        AppSettings empty;
        db.InsertRecord(empty);
    }
}

// Why the database cannot be used, in the user's words.
std::string FailureText(const std::exception& failure) {
    if (const auto* fileError = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        return "the damaged database file could not be kept aside (" + fileError->code().message() + ")";
    }
    return StoreFailureText(failure);
}

}  // namespace

void LocalStore::Open() {
    StoreState& state = State();
    state.SetUp = StoreSetUp{};
    try {
        const std::string folder = DocumentFiles::GetFolder(DatabaseFolderName);
        if (folder.empty()) {  // never a database in the working directory
            state.SetUp.Failure = "the documents folder is not available";
            return;
        }
        state.DatabasePath = folder + std::string(DatabaseFileName);
        const auto keepAside = [&state] {
            state.SetUp.DamagedFileKeptAs =
                DamagedDatabaseFile::KeepAside(state.DatabasePath, TextFormats::NowTimestamp());
        };
        // A file that is no database at all goes before SQLite opens it and works on its side files.
        if (DamagedDatabaseFile::IsForeign(state.DatabasePath)) keepAside();
        try {
            OpenAndSetUp(state);
        } catch (const std::exception& failure) {
            state.Database.reset();  // closed before its file is renamed
            if (!DamagedDatabaseFile::IsDamage(failure) || !state.SetUp.DamagedFileKeptAs.empty()) throw;
            keepAside();
            OpenAndSetUp(state);
        }
        state.SetUp.CanStore = true;
    } catch (const std::exception& failure) {
        // Half set up is not usable: every operation does nothing, and the user is told why.
        state.Database.reset();
        state.SetUp.Failure = FailureText(failure);
    } catch (...) {
        state.Database.reset();
        state.SetUp.Failure = "the database could not be set up";
    }
}

const StoreSetUp& LocalStore::LastSetUp() { return State().SetUp; }

mapping::RecordDatabase* LocalStore::Database() { return OpenDatabase(); }

const std::string& LocalStore::DatabasePath() { return State().DatabasePath; }

void LocalStore::CloseForTesting() {
    State().Database.reset();
    State().DatabasePath.clear();
    State().SetUp = StoreSetUp{};
}

std::vector<EntryRecord> LocalStore::LoadEntriesOfDay(std::string_view day) {
    std::vector<EntryRecord> entries = Query<EntryRecord>(DayEntriesSql, {Value(std::string(day))});
    // The statement selects by the same exact text comparison; the filter states what the day is.
    const EntryDayFilter ofDay{std::string(day)};
    std::erase_if(entries, [&](const EntryRecord& entry) { return !ofDay(entry); });
    return entries;
}

void LocalStore::SaveEntriesOfDay(const std::vector<EntryRecord>& entries, const std::set<std::string>& days) {
    RecordDatabase* db = OpenDatabase();
    if (db == nullptr) return;
    // A page kept open past midnight holds entries of two days: each is replaced under its own key,
    // and a day whose last entry the page removed is replaced by nothing.
    std::set<std::optional<std::string>> replaced(days.begin(), days.end());
    for (const EntryRecord& entry : entries) replaced.insert(entry.DayKey);
    std::vector<EntryRecord> rows = entries;
    db->RunAsTransaction([&] {
        for (const auto& key : replaced) db->ExecuteSql(std::string(DeleteDaySql), {DayKeyValue(key)});
        db->InsertMany(rows);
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

AppSettings LocalStore::LoadSettings() {
    RecordDatabase* db = OpenDatabase();
    if (db == nullptr) return {};
    return mapping::RecordQuery<AppSettings>(*db).FirstRowOrDefault().value_or(AppSettings());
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
    RecordDatabase* db = OpenDatabase();
    if (db == nullptr) return;
    HistoryRow stored = row;
    db->InsertRecord(stored);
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
