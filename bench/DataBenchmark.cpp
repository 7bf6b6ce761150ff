// The local database service's day operations and catalogue import against the same work written
// on the raw SQLite C API, in one run: reloading and saving the measured day with a history of other
// days stored and with none, and importing a catalogue list file. Besides, what start-up does to a
// database holding a long history (LocalStore::Open), and what a whole-file check of its pages
// (PRAGMA quick_check) would add to it. Each library works on a database
// file of its own in a fresh documents folder ($XDG_DATA_HOME), as the application does. The raw
// code is measured with an index on "DayKey" ("Raw") and without one ("RawNoIndex"). Each operation
// runs once unmeasured first, so that every measured call finds the connection as the application's
// later calls do. Before measuring, the program checks that both sides read and write the same rows.
// Last, the replacement of a list file in a folder of many files and of none (no raw counterpart).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/CatalogFile.h"
#include "bench/EntryRows.h"
#include "bench/MappedSchema.h"
#include "bench/RawSqlite.h"
#include "data/CatalogItem.h"
#include "data/DocumentFiles.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/TextFormats.h"

namespace {

using namespace quillmere::bench;
using quillmere::data::CatalogItem;
using quillmere::data::DocumentFiles;
using quillmere::data::LocalStore;
using quillmere::data::TextFormats;
namespace ListImport = quillmere::data::ListImport;

constexpr int DayEntries = 100;
constexpr int CatalogueLines = 100'000;

// Makes `folder` the documents folder of this process.
void UseDocumentsFolder(const std::filesystem::path& folder) {
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

std::string CatalogueFilePath() {
    return DocumentFiles::GetFolder(ListImport::ListFolderName) + std::string(ListImport::CatalogListFile);
}

// The application's own database service, opened on the documents folder's database.
class MappingStore {
public:
    MappingStore() {
        LocalStore::CloseForTesting();
        LocalStore::Open();
        if (LocalStore::Database() == nullptr) throw std::runtime_error("the local database did not open");
    }
    ~MappingStore() { LocalStore::CloseForTesting(); }
    MappingStore(const MappingStore&) = delete;
    MappingStore& operator=(const MappingStore&) = delete;

    sqlite3* Handle() const { return LocalStore::Database()->Handle(); }
    static std::vector<EntryRecord> LoadDay(std::string_view day) { return LocalStore::LoadEntriesOfDay(day); }
    static void SaveDay(const std::vector<EntryRecord>& entries, std::string_view day) {
        LocalStore::SaveEntriesOfDay(entries, day);
    }
    // The application reads the list file from the documents folder itself.
    static void Import(const std::string& /*path*/) { TextFormats::ImportCatalogItems(); }

    // The measured calls.
    BENCH_OPERATION std::vector<EntryRecord> ReloadDay(std::string_view day) { return LoadDay(day); }
    BENCH_OPERATION void StoreDay(const std::vector<EntryRecord>& entries, std::string_view day) {
        SaveDay(entries, day);
    }
    BENCH_OPERATION void ImportCatalogue(const std::string& path) { Import(path); }
    BENCH_OPERATION void OpenAgain() {
        LocalStore::CloseForTesting();
        LocalStore::Open();
    }
    BENCH_OPERATION std::string CheckWholeFile() {
        return LocalStore::Database()->ExecuteSqlScalar<std::string>("PRAGMA quick_check");
    }
};

// The same store importing as a synchronisation does, with a progress hook (one that does nothing,
// so that only what the import spends on it is counted).
class MappingStoreWithProgress : public MappingStore {
  public:
    static void Import(const std::string& /*path*/) {
        TextFormats::ImportCatalogItems([] {});
    }
    BENCH_OPERATION void ImportCatalogue(const std::string& path) { Import(path); }
};

enum class DayIndex { None, DayKey };

// A database file of the same tables in the documents folder, worked on through the C API.
class RawStore {
public:
    explicit RawStore(DayIndex index) : db_(OpenRaw(DocumentFiles::GetFolder("raw") + "raw.db3")) {
        Exec(db_, CreateTableSql<EntryRecord>().c_str());
        Exec(db_, CreateTableSql<CatalogItem>().c_str());
        if (index == DayIndex::DayKey) Exec(db_, DayKeyIndexSql);
    }
    ~RawStore() { sqlite3_close_v2(db_); }  // closes once the kept statements are finalized
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    sqlite3* Handle() const { return db_; }
    std::vector<EntryRecord> LoadDay(std::string_view day) const { return RawLoadDay(db_, day); }
    void SaveDay(const std::vector<EntryRecord>& entries, std::string_view day) {
        RawSaveDay(db_, insertEntry_, entries, day);
    }
    void Import(const std::string& path) { RawImportCatalogue(db_, insertItem_, path); }

    // The measured calls.
    BENCH_OPERATION std::vector<EntryRecord> ReloadDay(std::string_view day) { return LoadDay(day); }
    BENCH_OPERATION void StoreDay(const std::vector<EntryRecord>& entries, std::string_view day) {
        SaveDay(entries, day);
    }
    BENCH_OPERATION void ImportCatalogue(const std::string& path) { Import(path); }

private:
    sqlite3* db_;
    KeptStatement insertEntry_{EntryInsertSql};
    KeptStatement insertItem_{CatalogueInsertSql};
};

int CountRows(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = Prepare(db, sql);
    sqlite3_step(statement);
    const int count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

template <class Store>
void ReloadBenchmark(benchmark::State& state, Store& store, int others) {
    StoreHistory(store.Handle(), others, DayEntries);
    store.LoadDay(MeasuredDay);  // the connection has read the schema, as any later reload finds it
    for (auto _ : state) {
        auto entries = store.ReloadDay(MeasuredDay);
        if (entries.size() != DayEntries) state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * DayEntries);
}

// Saves the day's entries over the same entries already stored, so that every save does the same work.
template <class Store>
void SaveBenchmark(benchmark::State& state, Store& store, int others, int count) {
    StoreHistory(store.Handle(), others, count);
    const std::vector<EntryRecord> entries = MakeDayEntries(MeasuredDay, count, others);
    store.SaveDay(entries, MeasuredDay);  // as every later save finds the connection
    for (auto _ : state) store.StoreDay(entries, MeasuredDay);
    if (CountRows(store.Handle(), R"(SELECT count(*) FROM "EntryRecord")") != others + count)
        state.SkipWithError("wrong entry count after saving");
    state.SetItemsProcessed(state.iterations() * count);
}

template <class Store>
void ImportBenchmark(benchmark::State& state, Store& store) {
    DocumentFiles::WriteText(ListImport::ListFolderName, ListImport::CatalogListFile,
                             MakeCatalogueText(CatalogueLines));
    const std::string path = CatalogueFilePath();
    store.Import(path);  // each measured import replaces a stored catalogue, as a daily one does
    for (auto _ : state) store.ImportCatalogue(path);
    if (CountRows(store.Handle(), R"(SELECT count(*) FROM "CatalogItem")") != CatalogueRows(CatalogueLines))
        state.SkipWithError("wrong item count after the import");
    state.SetItemsProcessed(state.iterations() * CatalogueRows(CatalogueLines));
}

// Start-up's work on the database with `others` entries stored: Open, or the page check it could add.
void StartUpBenchmark(benchmark::State& state, MappingStore& store, int others, bool check) {
    StoreHistory(store.Handle(), others, DayEntries);
    store.OpenAgain();  // the file is in the system's cache, as after an earlier start
    for (auto _ : state) {
        if (!check) {
            store.OpenAgain();
        } else if (store.CheckWholeFile() != "ok") {
            state.SkipWithError("the check failed");
        }
    }
    if (!LocalStore::LastSetUp().CanStore) state.SkipWithError("the store did not open");
    state.counters["file MiB"] =
        static_cast<double>(std::filesystem::file_size(LocalStore::DatabasePath())) / (1024.0 * 1024.0);
}

// One replacement of a list file, which first looks through its folder for leftovers of killed writes.
BENCH_OPERATION void ReplaceListFile(const std::string& text) {
    DocumentFiles::WriteText(ListImport::ListFolderName, "lookup.txt", text);
}

// Replaces a list file of 2 000 bytes in a folder that holds `others` other files.
void ListReplaceBenchmark(benchmark::State& state, int others) {
    const std::filesystem::path folder = DocumentFiles::GetFolder(ListImport::ListFolderName);
    for (int i = 0; i < others; ++i) std::ofstream(folder / ("entry-" + std::to_string(i) + ".txt")) << "x";
    const std::string text(2000, 'l');
    ReplaceListFile(text);  // each measured call replaces a file that is there
    for (auto _ : state) ReplaceListFile(text);
}

// Registers `run(state, store)` on a Store made (from `options`) in a fresh documents folder named
// after the benchmark.
template <class Store, class Run, class... Options>
void RegisterOn(const std::string& name, benchmark::TimeUnit unit, Run run, Options... options) {
    Register(
        name,
        [=](benchmark::State& state, const std::string& n) {
            UseDocumentsFolder(FreshFolder(FileTag(n)));
            Store store(options...);
            run(state, store);
        },
        unit);
}

// Registers `run` on the application's store and on the raw store with and without the index.
template <class Run>
void RegisterGroup(const std::string& group, benchmark::TimeUnit unit, Run run, bool withoutIndex = true) {
    RegisterOn<MappingStore>(group + "Mapping", unit, run);
    RegisterOn<RawStore>(group + "Raw", unit, run, DayIndex::DayKey);
    if (withoutIndex) RegisterOn<RawStore>(group + "RawNoIndex", unit, run, DayIndex::None);
}

void RegisterAll() {
    for (int others : {100'000, 0}) {
        RegisterGroup("DayReload/" + std::to_string(others) + "/", benchmark::kMicrosecond,
                      [=](auto& state, auto& store) { ReloadBenchmark(state, store, others); });
    }
    for (int count : {10, 100}) {
        for (int others : {100'000, 0}) {
            RegisterGroup("DaySave/" + std::to_string(count) + "/" + std::to_string(others) + "/",
                          benchmark::kMicrosecond,
                          [=](auto& state, auto& store) { SaveBenchmark(state, store, others, count); });
        }
    }
    RegisterGroup("Import/" + std::to_string(CatalogueLines) + "/", benchmark::kMillisecond,
                  [](auto& state, auto& store) { ImportBenchmark(state, store); }, false);
    RegisterOn<MappingStoreWithProgress>("Import/" + std::to_string(CatalogueLines) + "/MappingWithProgress",
                                         benchmark::kMillisecond,
                                         [](auto& state, auto& store) { ImportBenchmark(state, store); });
    for (const bool check : {false, true}) {
        RegisterOn<MappingStore>(std::string("StartUp/100000/") + (check ? "QuickCheck" : "Open"),
                                 benchmark::kMillisecond,
                                 [=](auto& state, auto& store) { StartUpBenchmark(state, store, 100'000, check); });
    }
    for (int others : {10'000, 0}) {
        Register(
            "ListReplace/" + std::to_string(others) + "/Replace",
            [=](benchmark::State& state, const std::string& name) {
                UseDocumentsFolder(FreshFolder(FileTag(name)));
                ListReplaceBenchmark(state, others);
            },
            benchmark::kMicrosecond);
    }
}

// ---- Both sides do the same work ----

auto Fields(const EntryRecord& e) {
    return std::tie(e.ItemName, e.ItemCode, e.DayKey, e.TimeStamp, e.StartTime, e.StopTime, e.Spare1, e.Spare2,
                    e.Spare3, e.Amount1, e.Amount2, e.Amount3, e.Number, e.Slot1, e.Slot2, e.Slot3, e.Slot4,
                    e.Slot5, e.Slot6, e.Slot7, e.Slot8, e.Slot9, e.Slot10, e.Slot11, e.Slot12);
}

bool SameEntries(const std::vector<EntryRecord>& a, const std::vector<EntryRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fields(a[i]) != Fields(b[i])) return false;
    return true;
}

// Whether the raw day code and the application's store read and write the same rows of a day, on
// the store's own database. (None of the measured operations is called: the callgrind script counts
// their instructions per call.)
bool DayOperationsAgree() {
    UseDocumentsFolder(FreshFolder("check-days"));
    MappingStore store;
    StoreHistory(store.Handle(), 1000, DayEntries);
    const auto stored = MakeDayEntries(MeasuredDay, DayEntries, 1000);
    bool same = SameEntries(RawLoadDay(store.Handle(), MeasuredDay), stored) &&
                SameEntries(LocalStore::LoadEntriesOfDay(MeasuredDay), stored);
    const auto byRaw = MakeDayEntries(MeasuredDay, 10, 5000);
    KeptStatement insert(EntryInsertSql);
    RawSaveDay(store.Handle(), insert, byRaw, MeasuredDay);
    same = same && SameEntries(LocalStore::LoadEntriesOfDay(MeasuredDay), byRaw);
    const auto byStore = MakeDayEntries(MeasuredDay, 20, 6000);
    LocalStore::SaveEntriesOfDay(byStore, MeasuredDay);
    same = same && SameEntries(RawLoadDay(store.Handle(), MeasuredDay), byStore) &&
           CountRows(store.Handle(), R"(SELECT count(*) FROM "EntryRecord")") == 1000 + 20;
    if (!same) std::fprintf(stderr, "the raw day code and the local store differ\n");
    return same;
}

// Whether the raw import and the application's import store the same catalogue rows, from a
// well-formed file (kept as read) and from one with ill-formed bytes in it (cleaned).
bool ImportsAgree() {
    for (const bool illFormed : {false, true}) {
        UseDocumentsFolder(FreshFolder(illFormed ? "check-import-ill-formed" : "check-import"));
        DocumentFiles::WriteText(ListImport::ListFolderName, ListImport::CatalogListFile,
                                 MakeCatalogueText(1001, illFormed));
        MappingStore store;
        RawStore raw(DayIndex::None);
        TextFormats::ImportCatalogItems();
        raw.Import(CatalogueFilePath());
        const char* all =
            R"(SELECT count(*), group_concat(quote("Code") || quote("Name") || quote("Title") || quote("Kind") || )"
            R"(quote("Status") || quote("Extra") || quote("Spare"), '|') FROM "CatalogItem")";
        sqlite3_stmt* fromStore = Prepare(store.Handle(), all);
        sqlite3_stmt* fromRaw = Prepare(raw.Handle(), all);
        sqlite3_step(fromStore);
        sqlite3_step(fromRaw);
        const bool same = sqlite3_column_int(fromStore, 0) == CatalogueRows(1001) &&
                          sqlite3_column_int(fromRaw, 0) == CatalogueRows(1001) &&
                          ColumnText(fromStore, 1) == ColumnText(fromRaw, 1);
        sqlite3_finalize(fromStore);
        sqlite3_finalize(fromRaw);
        if (!same) {
            std::fprintf(stderr, "the raw import and the application's import differ%s\n",
                         illFormed ? " on ill-formed UTF-8" : "");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!DayOperationsAgree() || !ImportsAgree()) return 1;
    RegisterAll();
    return RunBenchmarks(argc, argv);
}
