#include "data/LocalStore.h"

#include "data/DocumentFiles.h"
#include "data/ListImport.h"
#include "data/StoreFailureText.h"
#include "data/TextFormats.h"
#include "mapping/MappingErrors.h"
#include "tests/data/DamagedStore.h"
#include "tests/data/FixedClock.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using mapping::DatabaseException;
using mapping::SqliteResultCode;
using testing::NamesIn;
using testing::RawConnection;
using testing::ReadWhole;

constexpr std::string_view Tables[] = {"LookupItem", "CatalogItem", "AppSettings", "HistoryRow",
                                       "EntryRecord"};

std::string Joined(const std::vector<std::int64_t>& numbers) {
    std::string text;
    for (const std::int64_t number : numbers) text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

class LocalStoreDamageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::StoreTenDaysOfWork();
        sound_ = ReadWhole(File());
        testing::WriteWhole(SoundCopy(), sound_);
    }
    void TearDown() override { LocalStore::CloseForTesting(); }

    fs::path Folder() const { return temp_.DocumentsFolder() / "database"; }
    fs::path File() const { return Folder() / "quillmere.db3"; }
    fs::path Kept() const { return Folder() / "quillmere.db3.damaged-20240301-070509"; }
    fs::path SoundCopy() const { return temp_.Path() / "sound.db3"; }

    // A database folder of nothing but these bytes as the database file, and the store closed.
    void PutDatabaseFile(const std::string& bytes) const {
        LocalStore::CloseForTesting();
        fs::remove_all(Folder());
        testing::WriteWhole(File(), bytes);
    }

    // Overwrites leaf pages of the entries in the middle of the file (two neighbours at a third of
    // the table, one at two thirds); returns the row ids that were on them.
    std::vector<std::int64_t> DamageEntryPages() const {
        const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), "EntryRecord");
        const std::size_t n = leaves.size();
        const std::vector<std::uint32_t> damaged{leaves[n / 3], leaves[n / 3 + 1], leaves[2 * n / 3]};
        std::vector<std::int64_t> lost;
        for (const std::uint32_t page : damaged) {
            for (const std::int64_t rowid : testing::RowidsOnLeaf(sound_, page)) lost.push_back(rowid);
        }
        testing::OverwritePages(File(), damaged);
        std::sort(lost.begin(), lost.end());
        return lost;
    }

    // The day of a row, read from the sound file.
    std::string DayOfRow(std::int64_t rowid) const {
        RawConnection sound(SoundCopy(), SQLITE_OPEN_READONLY);
        return sound.Texts(R"(SELECT "DayKey" FROM "EntryRecord" WHERE rowid = )" + std::to_string(rowid))
            .at(0);
    }

    // Checks the database now at the store's path against the sound file: every row of `table`
    // (outside the rows matching `changed`, which the operation wrote) is the sound row of the same
    // row id, and the sound rows missing from it are exactly those with the ids in `lost` (outside
    // `changed` too).
    void ExpectCarriedOver(std::string_view table, const std::vector<std::int64_t>& lost,
                           const std::string& changed = "0") const {
        SCOPED_TRACE(table);
        RawConnection fresh(File());
        fresh.Run("ATTACH '" + SoundCopy().string() + "' AS sound");
        const std::string quoted = "\"" + std::string(table) + "\"";
        EXPECT_EQ(fresh.Number("SELECT count(*) FROM (SELECT rowid, * FROM main." + quoted + " WHERE NOT (" +
                               changed + ") EXCEPT SELECT rowid, * FROM sound." + quoted + ")"),
                  0);
        const auto soundRowids = [&](const std::string& condition) {
            return fresh.Texts("SELECT group_concat(rowid) FROM (SELECT rowid FROM sound." + quoted +
                               " WHERE NOT (" + changed + ") AND " + condition + " ORDER BY rowid)");
        };
        EXPECT_EQ(
            soundRowids("rowid NOT IN (SELECT rowid FROM main." + quoted + " WHERE NOT (" + changed + "))"),
            soundRowids("rowid IN (" + Joined(lost) + ")"));
    }

    // The damaged file kept aside exactly as it was, and a sound fresh database in its place; the
    // folder holds nothing else but the files named in `alsoKept`.
    void ExpectKeptAsideAndReplaced(const std::string& damaged,
                                    const std::vector<std::string>& alsoKept = {}) const {
        std::vector<std::string> names{"quillmere.db3", Kept().filename().string()};
        names.insert(names.end(), alsoKept.begin(), alsoKept.end());
        EXPECT_EQ(NamesIn(Folder()), names);
        EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept()), damaged));
        RawConnection fresh(File());
        EXPECT_EQ(fresh.Texts("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_TRUE(LocalStore::LastSetUp().CanStore);
    }

    testing::FixedClock clock_{mapping::DateTime(2024, 3, 1, 7, 5, 9)};
    quillmere::testing::TempFolder temp_;
    std::string sound_;
};

TEST_F(LocalStoreDamageTest,
       DamageFoundByAnOperationIsKeptAsideWhatCanBeReadCarriedOverAndTheOperationRunAgain) {
    const std::vector<std::int64_t> lost = DamageEntryPages();
    const std::string damaged = ReadWhole(File());
    const std::string day = DayOfRow(lost.front());
    std::vector<EntryRecord> newEntries(3);
    for (EntryRecord& entry : newEntries) {
        entry.ItemName = "typed again";
        entry.DayKey = day;
    }
    const std::size_t lostOfDay = static_cast<std::size_t>(
        std::count_if(lost.begin(), lost.end(), [&](std::int64_t rowid) { return DayOfRow(rowid) == day; }));
    ASSERT_GT(lostOfDay, 0U);
    ASSERT_LT(lostOfDay, 200U);

    const struct {
        const char* Name;
        std::function<void()> Operation;
        // The entries the operation itself changed, as an SQL condition.
        std::string Changed;
    } cases[] = {
        {"saving a day whose rows are on them",
         [&] {
             LocalStore::SaveEntriesOfDay(newEntries, day);
             EXPECT_EQ(LocalStore::LoadEntriesOfDay(day).size(), 3U);
         },
         R"("DayKey" = ')" + day + "'"},
        {"loading that day", [&] { EXPECT_EQ(LocalStore::LoadEntriesOfDay(day).size(), 200 - lostOfDay); },
         "0"},
        {"loading every entry", [&] { EXPECT_EQ(LocalStore::LoadAllEntries().size(), 2000 - lost.size()); },
         "0"},
        {"building the upload's history", [] { EXPECT_FALSE(LocalStore::BuildHistoryRows().empty()); }, "0"},
        {"the maintenance statements", [] { LocalStore::RunResetStatements(); }, "0"},
        {"rebuilding the indexes", [] { LocalStore::RunFixedStatement2(); }, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutDatabaseFile(damaged);
        LocalStore::Open();
        ASSERT_TRUE(LocalStore::LastSetUp().CanStore);  // start-up reads none of the damaged pages

        EXPECT_NO_THROW(c.Operation());

        ExpectKeptAsideAndReplaced(damaged);
        ExpectCarriedOver("EntryRecord", lost, c.Changed);
        for (const std::string_view table : Tables) {
            if (table != "EntryRecord") ExpectCarriedOver(table, {});
        }
        const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->KeptAs, Kept().string());
        EXPECT_EQ(recovery->RowsCarriedOver,
                  static_cast<std::int64_t>(2000 - lost.size() + 40 + 40 + 1 + 30));
        EXPECT_FALSE(recovery->SettingsLost);
        EXPECT_FALSE(LocalStore::TakeDamageRecovery().has_value());  // told once
        // The kept file is still as damaged as it was found.
        RawConnection kept(Kept(), SQLITE_OPEN_READONLY);
        EXPECT_NE(kept.Texts("PRAGMA quick_check"), std::vector<std::string>{"ok"});
    }
}

TEST_F(LocalStoreDamageTest, ASettingsRowThatCannotBeReadIsReplacedBeforeAnythingIsWrittenBesideIt) {
    testing::BreakRecordsOnLeaf(File(), testing::LeafPagesOf(File(), "AppSettings").at(0));
    const std::string damaged = ReadWhole(File());
    LocalStore::Open();
    ASSERT_TRUE(LocalStore::LastSetUp().CanStore);  // the row is counted, not read

    const AppSettings settings = LocalStore::LoadSettings();
    EXPECT_EQ(settings.Setting1, "");  // lost with its record; a fresh row of six empty texts
    LocalStore::LogNow("after the damage");

    ExpectKeptAsideAndReplaced(damaged);
    for (const std::string_view table : Tables) {
        if (table == "AppSettings") continue;
        ExpectCarriedOver(table, {}, table == "HistoryRow" ? R"("Text" = 'after the damage')" : "0");
    }
    RawConnection fresh(File());
    EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "AppSettings" WHERE "Setting1" = '')"), 1);
    EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "AppSettings")"), 1);
    EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "HistoryRow" WHERE "Text" = 'after the damage')"), 1);
    const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->RowsCarriedOver, 2000 + 40 + 40 + 30);
    EXPECT_TRUE(recovery->SettingsLost);  // so that the user is told why the settings are empty
}

// A file in WAL mode: its -wal holds committed rows that the file itself does not have yet.
TEST_F(LocalStoreDamageTest, AFileInWalModeIsKeptByteForByteWithItsSideFilesAndItsCommittedRowsCarriedOver) {
    const struct {
        const char* Name;
        const char* DamagedTable;
        std::function<void()> Operation;
    } cases[] = {
        {"found at start-up", "AppSettings", [] {}},
        {"found by an operation", "EntryRecord", [] { LocalStore::LoadAllEntries(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutDatabaseFile(sound_);
        {
            RawConnection writer(File());
            writer.Run("PRAGMA journal_mode = WAL");
            writer.Run(
                R"(INSERT INTO "EntryRecord" ("ItemName", "DayKey") VALUES ('late', '20240301'), ('later', '20240301'))");
            writer.Run(R"(INSERT INTO "HistoryRow" ("Text") VALUES ('logged late'))");
            ASSERT_EQ(sqlite3_db_config(writer.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
                      SQLITE_OK);
        }
        const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), c.DamagedTable);
        testing::OverwritePages(File(), {leaves[leaves.size() / 2]});
        const std::string damaged = ReadWhole(File());
        const std::string wal = ReadWhole(Folder() / "quillmere.db3-wal");
        ASSERT_GT(wal.size(), 0U);
        ASSERT_TRUE(fs::exists(Folder() / "quillmere.db3-shm"));
        const std::string shm = ReadWhole(Folder() / "quillmere.db3-shm");

        LocalStore::Open();
        c.Operation();

        EXPECT_EQ(NamesIn(Folder()), (std::vector<std::string>{"quillmere.db3", Kept().filename().string(),
                                                               Kept().filename().string() + "-shm",
                                                               Kept().filename().string() + "-wal"}));
        EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept()), damaged));
        EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept().string() + "-wal"), wal));
        EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept().string() + "-shm"), shm));
        RawConnection fresh(File());
        EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "EntryRecord" WHERE "DayKey" = '20240301')"), 2);
        EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "HistoryRow" WHERE "Text" = 'logged late')"), 1);
        EXPECT_TRUE(LocalStore::TakeDamageRecovery().has_value());
    }
}

TEST_F(LocalStoreDamageTest, OnlyDamageReplacesTheFileAndTheOperationRunsOnceMoreAtMost) {
    const struct {
        const char* Name;
        std::int32_t Code;
        int Failures;  // how many runs fail
        int KeptFiles;  // files kept aside as damaged
        int Runs;
    } cases[] = {
        {"malformed", 11, 1, 1, 2},
        {"not a database", 26, 1, 1, 2},
        {"malformed, an extended code", 11 | (1 << 8), 1, 1, 2},
        // The fresh file goes aside too, and the operation does not run a third time.
        {"damage met again on the second run", 11, 2, 2, 2},
        {"a disk error", 10, 1, 0, 1},
        {"a constraint", 19, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutDatabaseFile(sound_);
        LocalStore::Open();
        int runs = 0;
        const auto operation = [&](mapping::RecordDatabase&) {
            if (++runs <= c.Failures)
                throw DatabaseException(static_cast<SqliteResultCode>(c.Code), "failed");
            return 7;
        };
        if (c.Failures < c.Runs) {
            EXPECT_EQ(LocalStore::RunOnDatabase(operation), 7);
        } else {
            EXPECT_THROW(LocalStore::RunOnDatabase(operation), DatabaseException);
        }
        EXPECT_EQ(runs, c.Runs);
        EXPECT_EQ(LocalStore::TakeDamageRecovery().has_value(), c.KeptFiles > 0);
        if (c.KeptFiles > 0) {
            // The file was sound after all: every row of it is carried over.
            ExpectKeptAsideAndReplaced(
                sound_, c.KeptFiles == 2 ? std::vector<std::string>{Kept().filename().string() + "-2"}
                                         : std::vector<std::string>{});
            for (const std::string_view table : Tables) ExpectCarriedOver(table, {});
        } else {
            EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"quillmere.db3"});
        }
    }
}

// A list import replaces its table from the text it still holds: when damage ends the first run,
// wherever the walk over the items was, the run once more stores every item of the file, once.
TEST_F(LocalStoreDamageTest, AListReplaceThatMeetsDamageStoresEveryItemOnceInTheFreshDatabase) {
    std::vector<std::string> fileCodes;
    std::string list = "head\nhead\n";
    for (int i = 0; i < 30; ++i) {
        std::string code = "N";
        code += std::to_string(10000 + i);
        list += "0;" + code + ";n;t;4;e;k;s\n\n";
        fileCodes.push_back(code);
    }
    const auto storedCodes = [] {
        std::vector<std::string> codes;
        for (const CatalogItem& item : LocalStore::LoadCatalogItems()) codes.push_back(item.Code.value_or("-"));
        return codes;
    };

    // The catalogue's pages damaged on the disk: the replace meets them before its first item.
    PutDatabaseFile(sound_);
    testing::OverwritePages(File(), testing::LeafPagesOf(File(), "CatalogItem"));
    LocalStore::Open();
    ASSERT_TRUE(LocalStore::LastSetUp().CanStore);
    DocumentFiles::WriteText(ListImport::ListFolderName, ListImport::CatalogListFile, list);
    TextFormats::ImportCatalogItems();
    EXPECT_EQ(storedCodes(), fileCodes);
    EXPECT_TRUE(LocalStore::TakeDamageRecovery().has_value());
    ExpectCarriedOver("EntryRecord", {});

    // Damage met after some items were stored: the walk starts again from its first item.
    PutDatabaseFile(sound_);
    LocalStore::Open();
    int runs = 0;
    LocalStore::ReplaceTableA([&](const std::function<void(CatalogItem&)>& take) {
        ++runs;
        CatalogItem item;
        for (const std::string& code : fileCodes) {
            if (runs == 1 && code == fileCodes[5]) throw DatabaseException(SqliteResultCode::Corrupt, "damaged");
            item.Code = code;
            take(item);
        }
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(storedCodes(), fileCodes);
    EXPECT_TRUE(LocalStore::TakeDamageRecovery().has_value());
}

TEST_F(LocalStoreDamageTest, WhenTheDamagedFileCannotBeKeptAsideNothingStaysOpenAndTheUserIsToldWhy) {
    const std::vector<std::int64_t> lost = DamageEntryPages();
    const std::string damaged = ReadWhole(File());
    LocalStore::Open();
    fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
    quillmere::testing::AsOrdinaryUser([&] {
        try {
            LocalStore::LoadAllEntries();
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& failure) {
            EXPECT_EQ(StoreFailureText(failure),
                      "the damaged database file could not be kept aside (Permission denied)");
        }
        EXPECT_EQ(LocalStore::Database(), nullptr);
        EXPECT_FALSE(LocalStore::LastSetUp().CanStore);
        EXPECT_NO_THROW(LocalStore::LogNow("never written"));
        EXPECT_TRUE(LocalStore::LoadAllEntries().empty());
    });
    fs::permissions(Folder(), fs::perms::owner_all);
    EXPECT_TRUE(testing::SameBytes(ReadWhole(File()), damaged));
    EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"quillmere.db3"});
}

// The day save deletes the day's rows and then inserts the list; damage met by the insert (the last
// entry page, where a new row goes) comes after the delete went through.
TEST_F(LocalStoreDamageTest, ADaySaveWhoseInsertMeetsDamageAfterItsDeleteStoresTheDayOnce) {
    const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), "EntryRecord");
    std::vector<std::int64_t> lost = testing::RowidsOnLeaf(sound_, leaves.back());
    testing::OverwritePages(File(), {leaves.back()});
    const std::string damaged = ReadWhole(File());
    LocalStore::Open();
    std::vector<EntryRecord> day(5);
    for (EntryRecord& entry : day) {
        entry.ItemName = "typed again";
        entry.DayKey = "20240220";
    }

    LocalStore::SaveEntriesOfDay(day, "20240220");

    ExpectKeptAsideAndReplaced(damaged);
    ExpectCarriedOver("EntryRecord", lost, R"("DayKey" = '20240220')");
    RawConnection fresh(File());
    EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "EntryRecord" WHERE "DayKey" = '20240220')"), 5);
    EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "EntryRecord" WHERE "ItemName" = 'typed again')"), 5);
}

// Sound entry pages between damaged ones, whatever their number: every row on a sound page is carried over.
TEST_F(LocalStoreDamageTest, EveryRowOnASoundPageBetweenDamagedPagesIsCarriedOver) {
    const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), "EntryRecord");
    const std::vector<std::vector<bool>> layouts = {
        {true, false, true},
        {true, true, false, true},
        {true, true, true, false, true, true},
        {true, true, true, true, false, false, true, true, true},
        {true, true, true, true, true, true, false, true},
    };
    for (const std::vector<bool>& layout : layouts) {
        SCOPED_TRACE(layout.size());
        PutDatabaseFile(sound_);
        std::vector<std::uint32_t> damagedPages;
        std::vector<std::int64_t> lost;
        for (std::size_t i = 0; i < layout.size(); ++i) {
            if (!layout[i]) continue;
            const std::uint32_t page = leaves.at(leaves.size() / 4 + i);
            damagedPages.push_back(page);
            for (const std::int64_t rowid : testing::RowidsOnLeaf(sound_, page)) lost.push_back(rowid);
        }
        std::sort(lost.begin(), lost.end());
        testing::OverwritePages(File(), damagedPages);
        LocalStore::Open();
        LocalStore::LoadAllEntries();
        ExpectCarriedOver("EntryRecord", lost);
        LocalStore::CloseForTesting();
    }
}

TEST_F(LocalStoreDamageTest, DamageToTheDayIndexAloneLosesNoRow) {
    testing::OverwritePages(File(), testing::LeafPagesOf(File(), "EntryRecord_DayKey"));
    const std::string damaged = ReadWhole(File());
    LocalStore::Open();
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240224").size(), 200U);
    ExpectKeptAsideAndReplaced(damaged);
    for (const std::string_view table : Tables) ExpectCarriedOver(table, {});
    EXPECT_EQ(LocalStore::TakeDamageRecovery()->RowsCarriedOver, 2000 + 40 + 40 + 1 + 30);
}

TEST_F(LocalStoreDamageTest, AFileWhoseSchemaCannotBeReadIsKeptAndTheUserToldThatNoRowCouldBeRead) {
    const struct {
        const char* Name;
        std::size_t From;  // the bytes of the first page overwritten from here on
    } cases[] = {{"the whole first page", 0}, {"the schema's page after the file header", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string damaged = sound_;
        damaged.replace(c.From, testing::PageSize - c.From, std::string(testing::PageSize - c.From, '\xA5'));
        PutDatabaseFile(damaged);
        LocalStore::Open();
        ExpectKeptAsideAndReplaced(damaged);
        const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->RowsCarriedOver, 0);
        EXPECT_TRUE(recovery->SettingsLost);
        EXPECT_EQ(LocalStore::LoadSettings().Setting1, "");
        RawConnection fresh(File());
        EXPECT_EQ(fresh.Number(R"(SELECT count(*) FROM "AppSettings")"), 1);
    }
}

TEST_F(LocalStoreDamageTest, ASecondDamageInOneSessionIsKeptUnderANameOfItsOwnWithItsOwnCount) {
    const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), "EntryRecord");
    const std::vector<std::int64_t> firstLost = testing::RowidsOnLeaf(sound_, leaves[10]);
    testing::OverwritePages(File(), {leaves[10]});
    LocalStore::Open();
    LocalStore::LoadAllEntries();
    const std::optional<DamageRecovery> first = LocalStore::TakeDamageRecovery();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->RowsCarriedOver, static_cast<std::int64_t>(2111 - firstLost.size()));

    const std::string fresh = ReadWhole(File());
    const std::vector<std::uint32_t> freshLeaves = testing::LeafPagesOf(File(), "EntryRecord");
    const std::vector<std::int64_t> secondLost = testing::RowidsOnLeaf(fresh, freshLeaves[30]);
    testing::OverwritePagesUnderConnection(File(), {freshLeaves[30]});
    const std::string damagedAgain = ReadWhole(File());
    LocalStore::LoadAllEntries();

    const std::optional<DamageRecovery> second = LocalStore::TakeDamageRecovery();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->KeptAs, Kept().string() + "-2");
    EXPECT_EQ(second->RowsCarriedOver,
              static_cast<std::int64_t>(2111 - firstLost.size() - secondLost.size()));
    EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept().string() + "-2"), damagedAgain));
    std::vector<std::int64_t> lost = firstLost;
    lost.insert(lost.end(), secondLost.begin(), secondLost.end());
    std::sort(lost.begin(), lost.end());
    ExpectCarriedOver("EntryRecord", lost);
}

// The fresh database fails too while the operation runs once more: it is kept aside in its turn
// before anything more is written.
TEST_F(LocalStoreDamageTest, DamageMetByTheRunOnceMoreIsNotWrittenIntoEither) {
    const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), "EntryRecord");
    testing::OverwritePages(File(), {leaves[10]});
    LocalStore::Open();
    int runs = 0;
    std::string damagedAgain;
    EXPECT_THROW(LocalStore::RunOnDatabase([&](mapping::RecordDatabase& db) {
                     if (++runs == 2) {
                         testing::OverwritePagesUnderConnection(
                             File(), {testing::LeafPagesOf(File(), "EntryRecord")[30]});
                         damagedAgain = ReadWhole(File());
                     }
                     return db.QueryRecords<EntryRecord>(R"(SELECT * FROM "EntryRecord")");
                 }),
                 DatabaseException);
    EXPECT_EQ(runs, 2);
    LocalStore::LogNow("after the second damage");
    EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept().string() + "-2"), damagedAgain));
}

TEST_F(LocalStoreDamageTest, ADiskThatFillsWhileTheRowsAreCarriedOverLeavesTheKeptFileAsFoundAndIsTold) {
    const std::vector<std::int64_t> lost = DamageEntryPages();
    const std::string damaged = ReadWhole(File());
    const struct {
        const char* Name;
        rlim_t Limit;
    } cases[] = {{"the copy to read from cannot be made", 100 * 1024}, {"no byte can be written", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutDatabaseFile(damaged);
        LocalStore::Open();
        quillmere::testing::WithFileSizeLimit(
            c.Limit, [] { EXPECT_THROW(LocalStore::LoadAllEntries(), std::exception); });
        EXPECT_EQ(LocalStore::Database(), nullptr);
        EXPECT_FALSE(LocalStore::LastSetUp().CanStore);
        EXPECT_FALSE(LocalStore::LastSetUp().Failure.empty());
        EXPECT_EQ(NamesIn(Folder()), (std::vector<std::string>{Kept().filename().string(),
                                                               "quillmere.db3.recovering-20240301-070509"}));
        EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept()), damaged));
        EXPECT_TRUE(LocalStore::TakeDamageRecovery().has_value());
        EXPECT_NO_THROW(LocalStore::LogNow("never written"));

        // The next start, with room on the disk again, carries over what the kept file still holds.
        LocalStore::Open();
        EXPECT_TRUE(LocalStore::LastSetUp().CanStore);
        ExpectCarriedOver("EntryRecord", lost);
        EXPECT_TRUE(testing::SameBytes(ReadWhole(Kept()), damaged));
        const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->KeptAs, Kept().string());
        EXPECT_EQ(recovery->RowsCarriedOver, static_cast<std::int64_t>(2111 - lost.size()));
    }
}

// A database file removed after its rows were taken over was removed on purpose: the next start
// begins an empty one and leaves every kept file alone, however the damage was found. So does a
// start after a take-over that failed once and was finished by a later start, and one after a start
// that found the database in place beside the note of a process that ended before keeping it aside.
TEST_F(LocalStoreDamageTest, ADatabaseRemovedAfterATakeOverStartsEmptyBesideTheKeptFile) {
    const std::vector<std::int64_t> lost = DamageEntryPages();
    const std::string damaged = ReadWhole(File());
    struct Case {
        const char* name;
        std::function<void()> recover;
    };
    const std::vector<Case> cases = {
        {"found at the start", [] { LocalStore::Open(); }},
        {"found by an operation",
         [] {
             LocalStore::Open();
             LocalStore::LoadAllEntries();
         }},
        {"finished by the next start",
         [] {
             LocalStore::Open();
             quillmere::testing::WithFileSizeLimit(
                 0, [] { EXPECT_THROW(LocalStore::LoadAllEntries(), std::exception); });
             LocalStore::Open();
         }},
        {"noted again but never kept aside",
         [this] {
             LocalStore::Open();
             LocalStore::LoadAllEntries();
             LocalStore::CloseForTesting();
             testing::WriteWhole(Folder() / "quillmere.db3.recovering", "");
             LocalStore::Open();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string found = c.name == cases[0].name ? std::string(4096, 'x') : damaged;
        PutDatabaseFile(found);
        c.recover();
        ASSERT_TRUE(testing::SameBytes(ReadWhole(Kept()), found));
        LocalStore::CloseForTesting();
        fs::remove(File());

        LocalStore::Open();
        EXPECT_TRUE(LocalStore::LastSetUp().CanStore);
        EXPECT_EQ(LocalStore::LastSetUp().DamagedFileKeptAs, "");
        EXPECT_FALSE(LocalStore::TakeDamageRecovery().has_value());
        EXPECT_TRUE(LocalStore::LoadAllEntries().empty());
        EXPECT_EQ(NamesIn(Folder()), (std::vector<std::string>{"quillmere.db3", Kept().filename().string()}));
    }
}

// A writer killed inside a transaction left its journal: SQLite restores the last commit from it when
// the store opens the file, before the damage is found.
TEST_F(LocalStoreDamageTest, AHotJournalBesideADamagedFileIsRolledBackAndNoCommittedRowLost) {
    {
        RawConnection writer(SoundCopy());
        writer.Run("PRAGMA cache_size = 2");
        writer.Run("BEGIN");
        writer.Run(R"(DELETE FROM "EntryRecord" WHERE "DayKey" IN ('20240221', '20240222'))");
        writer.Run(R"(UPDATE "CatalogItem" SET "Name" = 'half written')");
        ASSERT_TRUE(fs::exists(SoundCopy().string() + "-journal"));
        PutDatabaseFile(ReadWhole(SoundCopy()));
        testing::WriteWhole(Folder() / "quillmere.db3-journal", ReadWhole(SoundCopy().string() + "-journal"));
        writer.Run("ROLLBACK");
    }
    ASSERT_NE(ReadWhole(File()), sound_);  // the writer's changes reached the file
    const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(SoundCopy(), "EntryRecord");
    const std::uint32_t page = leaves[leaves.size() - 3];
    const std::vector<std::int64_t> lost = testing::RowidsOnLeaf(sound_, page);
    testing::OverwritePages(File(), {page});

    LocalStore::Open();
    EXPECT_EQ(LocalStore::LoadAllEntries().size(), 2000 - lost.size());

    std::string expected = sound_;
    expected.replace(testing::PageStart(page), testing::PageSize, std::string(testing::PageSize, '\xA5'));
    ExpectKeptAsideAndReplaced(expected);
    ExpectCarriedOver("EntryRecord", lost);
    ExpectCarriedOver("CatalogItem", {});
}

// A leaf written over another (a misdirected write, which SQLite's scans do not report) hands the rows
// of the one written a second time, where the fresh table refuses their row ids: each is passed over
// and counted, and the take-over finishes with every other row.
TEST_F(LocalStoreDamageTest, ARowTheFreshDatabaseRefusesIsPassedOverAndNeverEndsTheTakeOver) {
    const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), "EntryRecord");
    const std::vector<std::int64_t> lostEntries = testing::RowidsOnLeaf(sound_, leaves[11]);
    testing::CopyPage(File(), leaves[10], leaves[11]);
    // The damage that the store meets: the history's only page.
    const std::vector<std::uint32_t> historyPages = testing::LeafPagesOf(File(), "HistoryRow");
    ASSERT_EQ(historyPages.size(), 1U);
    const std::vector<std::int64_t> lostHistory = testing::RowidsOnLeaf(sound_, historyPages[0]);
    testing::OverwritePages(File(), historyPages);
    const std::string damaged = ReadWhole(File());
    LocalStore::Open();

    EXPECT_TRUE(LocalStore::LoadHistoryRows(true).empty());

    ExpectKeptAsideAndReplaced(damaged);
    ExpectCarriedOver("EntryRecord", lostEntries);
    ExpectCarriedOver("HistoryRow", lostHistory);
    for (const std::string_view table : {"LookupItem", "CatalogItem", "AppSettings"}) ExpectCarriedOver(table, {});
    const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->RowsCarriedOver, static_cast<std::int64_t>(2000 - lostEntries.size() + 40 + 40 + 1));
    // The next start finds a sound database and nothing left to take over.
    LocalStore::CloseForTesting();
    LocalStore::Open();
    EXPECT_TRUE(LocalStore::LastSetUp().CanStore);
    EXPECT_FALSE(LocalStore::TakeDamageRecovery().has_value());
    EXPECT_EQ(LocalStore::LoadAllEntries().size(), 2000 - lostEntries.size());
}

// The kept file can make its own reading fail in a way that no later start changes: here a table that
// SQLite keeps without row ids, which cannot be read by row id. The start that finds its take-over
// unfinished carries every other table over and starts with that, rather than failing as every start
// before it did; so does a take-over noted by an earlier version of the program.
TEST_F(LocalStoreDamageTest, ATakeOverTheKeptFileMakesFailIsNotTriedForEverButStartsWithTheRowsItCouldCarry) {
    {
        RawConnection kept(SoundCopy());
        kept.Run(R"(DROP TABLE "CatalogItem")");
        kept.Run(R"(CREATE TABLE "CatalogItem" ("Code" TEXT PRIMARY KEY, "Name" TEXT) WITHOUT ROWID)");
        kept.Run(R"(INSERT INTO "CatalogItem" VALUES ('K1', 'first'), ('K2', 'second'))");
    }
    const std::string damaged = ReadWhole(SoundCopy());
    for (const std::string note : {"quillmere.db3.recovering-20240301-070509", "quillmere.db3.recovering"}) {
        SCOPED_TRACE(note);
        LocalStore::CloseForTesting();
        fs::remove_all(Folder());
        testing::WriteWhole(Kept(), damaged);
        testing::WriteWhole(Folder() / note, "");

        LocalStore::Open();

        EXPECT_TRUE(LocalStore::LastSetUp().CanStore) << LocalStore::LastSetUp().Failure;
        ExpectKeptAsideAndReplaced(damaged);
        for (const std::string_view table : {"LookupItem", "AppSettings", "HistoryRow", "EntryRecord"})
            ExpectCarriedOver(table, {});
        EXPECT_TRUE(LocalStore::LoadCatalogItems().empty());
        const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->KeptAs, Kept().string());
        EXPECT_EQ(recovery->RowsCarriedOver, 2000 + 40 + 1 + 30);
        LocalStore::CloseForTesting();
        LocalStore::Open();
        EXPECT_FALSE(LocalStore::TakeDamageRecovery().has_value());
    }
}

// A take-over at 02:30, entries saved in the fresh database, then damage again at 02:10 after the
// clock went back, on a full disk: the next start finishes the take-over of the file its note names,
// although an older kept file bears the later time.
TEST_F(LocalStoreDamageTest, AfterTheClockWentBackTheNextStartTakesOverTheFileItsNoteNames) {
    clock_.Set(mapping::DateTime(2024, 3, 1, 2, 30, 0));
    testing::OverwritePages(File(), {testing::LeafPagesOf(File(), "EntryRecord")[10]});
    LocalStore::Open();
    LocalStore::LoadAllEntries();
    const std::string first = (Folder() / "quillmere.db3.damaged-20240301-023000").string();
    ASSERT_EQ(LocalStore::TakeDamageRecovery()->KeptAs, first);
    std::vector<EntryRecord> entries(12);
    for (EntryRecord& entry : entries) {
        entry.ItemName = "saved between the two";
        entry.DayKey = "20240301";
    }
    LocalStore::SaveEntriesOfDay(entries, "20240301");

    clock_.Set(mapping::DateTime(2024, 3, 1, 2, 10, 0));
    testing::OverwritePagesUnderConnection(File(), {testing::LeafPagesOf(File(), "EntryRecord")[30]});
    quillmere::testing::WithFullDisk([] { EXPECT_THROW(LocalStore::LoadAllEntries(), std::exception); });
    const std::string second = (Folder() / "quillmere.db3.damaged-20240301-021000").string();
    ASSERT_FALSE(fs::exists(File()));
    ASSERT_TRUE(fs::exists(second));

    LocalStore::Open();

    EXPECT_TRUE(LocalStore::LastSetUp().CanStore);
    const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->KeptAs, second);
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240301").size(), 12U);
    EXPECT_EQ(NamesIn(Folder()), (std::vector<std::string>{"quillmere.db3", "quillmere.db3.damaged-20240301-021000",
                                                           "quillmere.db3.damaged-20240301-023000"}));
}

}  // namespace
}  // namespace quillmere::data
