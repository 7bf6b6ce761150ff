/*
 * Checks what LocalStore::Open makes of the state it finds on disk: a damaged file is set aside
 * under a new name and a fresh database begun, a sound one is kept, and other failures are
 * reported through LastSetUp or the exception of a later save. The store is static, so the tests
 * share it and close it before and after; files are laid out first and the store opened on them
 * afterwards. A fixed clock makes the names of files set aside predictable. Results are read from
 * LastSetUp, TakeDamageRecovery, SQL counts and the raw bytes on disk.
 */
#include "data/LocalStore.h"

#include "data/StoreFailureText.h"
#include "tests/data/DamagedStore.h"
#include "tests/data/FixedClock.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using testing::NamesIn;
using testing::ReadWhole;
using testing::WriteWhole;

// Dereferences Database() unchecked, so the store must be open when this runs.
std::int64_t Count(const std::string& sql) {
    return LocalStore::Database()->ExecuteSqlScalar<std::int64_t>(sql);
}

// The bytes of a sound database of the store holding a few entries, made in a folder of its own.
std::string SoundDatabaseBytes() {
    // Stands in for the fixture's folder while it lives, so the store opened here leaves nothing
    // in the folder under test.
    const quillmere::testing::TempFolder elsewhere;
    LocalStore::CloseForTesting();
    LocalStore::Open();
    // 200 names of 200 characters are 40,000 bytes of text, which spreads the rows over many pages
    // of 4096 bytes.
    std::vector<EntryRecord> entries(200);
    for (EntryRecord& entry : entries) {
        entry.ItemName = std::string(200, 'n');
        entry.DayKey = "20240229";
    }
    LocalStore::SaveEntriesOfDay(entries, "20240229");
    // The path is asked for while the store is open; the file is read once it is closed, when
    // nothing more is written to it.
    const std::string path = LocalStore::DatabasePath();
    LocalStore::CloseForTesting();
    return ReadWhole(path);
}

class LocalStoreSetUpTest : public ::testing::Test {
  protected:
    // No Open here, unlike in LocalStoreFixture: a test first lays out the files that Open is to
    // find.
    void SetUp() override { LocalStore::CloseForTesting(); }
    void TearDown() override { LocalStore::CloseForTesting(); }

    fs::path DatabaseFolder() const { return temp_.DocumentsFolder() / "database"; }
    fs::path DatabaseFile() const { return DatabaseFolder() / "quillmere.db3"; }

    // Opens the store and checks that it is usable: a fresh database with its five tables and its
    // settings row.
    static void ExpectAFreshUsableDatabase() {
        ASSERT_NE(LocalStore::Database(), nullptr);
        EXPECT_TRUE(LocalStore::LastSetUp().CanStore);
        EXPECT_EQ(LocalStore::LastSetUp().Failure, "");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 5);
        EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "AppSettings")"), 1);
        EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "EntryRecord")"), 0);
    }

    // Gives the stamp 20240301-070509 in the names of files set aside.
    testing::FixedClock clock_{mapping::DateTime(2024, 3, 1, 7, 5, 9)};
    quillmere::testing::TempFolder temp_;
};

TEST_F(LocalStoreSetUpTest, ADamagedFileIsKeptAsideUnchangedAndAFreshDatabaseStarted) {
    const std::string sound = SoundDatabaseBytes();
    // More than 12,288 bytes, so that the cuts to 4096 and 1000 bytes below really lose pages.
    ASSERT_GT(sound.size(), 3 * 4096U);
    std::string badHeader = sound;
    // The new text is 16 bytes long like the signature it overwrites, so the length and the bytes
    // after it stay as they were.
    badHeader.replace(0, 16, "not SQLite here!");
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"a text file", "these are notes, not a database\n"},
        {"a file cut after its first page", sound.substr(0, 4096)},
        {"a file cut in its first page", sound.substr(0, 1000)},
        {"a damaged header", badHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LocalStore::CloseForTesting();
        // Without this the file kept in the previous round would still hold the expected name, and
        // this round's file would get a numbered one.
        fs::remove_all(DatabaseFolder());
        WriteWhole(DatabaseFile(), c.Bytes);

        LocalStore::Open();

        const fs::path kept = DatabaseFolder() / "quillmere.db3.damaged-20240301-070509";
        EXPECT_EQ(LocalStore::LastSetUp().DamagedFileKeptAs, kept.string());
        EXPECT_EQ(ReadWhole(kept), c.Bytes);
        EXPECT_EQ(LocalStore::DatabasePath(), DatabaseFile().string());
        ExpectAFreshUsableDatabase();
        // Nothing of these can be read: SQLite finds every one of them damaged from its first page.
        const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->KeptAs, kept.string());
        // The settings row of the fresh database is one that Open made itself, so it does not
        // count as carried over.
        EXPECT_EQ(recovery->RowsCarriedOver, 0);
    }
}

// A header that claims far more pages than the file has, as a file cut short leaves it: the rows of
// the pages that are there are carried over.
TEST_F(LocalStoreSetUpTest, AFileShorterThanItsHeaderSaysGivesTheRowsOfItsPages) {
    std::string bytes = SoundDatabaseBytes();
    // Byte 28 is the highest byte of the page count in SQLite's header, stored big-endian; 0x7F
    // there claims over two thousand million pages.
    bytes[28] = '\x7F';
    WriteWhole(DatabaseFile(), bytes);

    LocalStore::Open();

    const fs::path kept = DatabaseFolder() / "quillmere.db3.damaged-20240301-070509";
    EXPECT_EQ(LocalStore::LastSetUp().DamagedFileKeptAs, kept.string());
    EXPECT_EQ(ReadWhole(kept), bytes);
    ASSERT_NE(LocalStore::Database(), nullptr);
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "EntryRecord")"), 200);
    // Still one row: the settings carried over do not end up beside a second, default row.
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "AppSettings")"), 1);
    const std::optional<DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
    ASSERT_TRUE(recovery.has_value());
    // 200 entries and the one settings row.
    EXPECT_EQ(recovery->RowsCarriedOver, 201);
}

// The file and its side files must move under one common name, so a name counts as free only if no
// side file holds it either. Here the plain name is taken by a file and \"-2\" by a journal alone,
// which leaves \"-3\".
TEST_F(LocalStoreSetUpTest, TheDamagedFilesSideFilesGoWithItAndNoExistingNameIsTaken) {
    WriteWhole(DatabaseFile(), "damaged");
    WriteWhole(DatabaseFolder() / "quillmere.db3-journal", "its journal");
    WriteWhole(DatabaseFolder() / "quillmere.db3-wal", "its log");
    // Names taken already: the file of an earlier damage at the same second, and a side file of a second.
    WriteWhole(DatabaseFolder() / "quillmere.db3.damaged-20240301-070509", "earlier");
    WriteWhole(DatabaseFolder() / "quillmere.db3.damaged-20240301-070509-2-journal", "earlier journal");

    LocalStore::Open();

    const std::string kept = "quillmere.db3.damaged-20240301-070509-3";
    EXPECT_EQ(LocalStore::LastSetUp().DamagedFileKeptAs, (DatabaseFolder() / kept).string());
    EXPECT_EQ(ReadWhole(DatabaseFolder() / kept), "damaged");
    EXPECT_EQ(ReadWhole(DatabaseFolder() / (kept + "-journal")), "its journal");
    EXPECT_EQ(ReadWhole(DatabaseFolder() / (kept + "-wal")), "its log");
    EXPECT_EQ(ReadWhole(DatabaseFolder() / "quillmere.db3.damaged-20240301-070509"), "earlier");
    EXPECT_EQ(ReadWhole(DatabaseFolder() / "quillmere.db3.damaged-20240301-070509-2-journal"),
              "earlier journal");
    // A journal or log left under the old name would belong to the damaged file, yet SQLite would
    // look for it beside the new one.
    ExpectAFreshUsableDatabase();
    // The fresh database has no side file of the damaged one beside it.
    EXPECT_EQ(NamesIn(DatabaseFolder()),
              (std::vector<std::string>{"quillmere.db3", "quillmere.db3.damaged-20240301-070509",
                                        "quillmere.db3.damaged-20240301-070509-2-journal", kept,
                                        kept + "-journal", kept + "-wal"}));
}

TEST_F(LocalStoreSetUpTest, ASoundDatabaseIsKeptAsItIs) {
    LocalStore::Open();
    LocalStore::SaveEntriesOfDay({EntryRecord{}}, "20240301");
    LocalStore::CloseForTesting();
    // This second Open meets a file that already has its tables and a row, the ordinary case at a
    // start.
    LocalStore::Open();
    EXPECT_TRUE(LocalStore::LastSetUp().CanStore);
    EXPECT_EQ(LocalStore::LastSetUp().DamagedFileKeptAs, "");
    EXPECT_FALSE(LocalStore::TakeDamageRecovery().has_value());
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "EntryRecord")"), 1);
    EXPECT_EQ(NamesIn(DatabaseFolder()), std::vector<std::string>{"quillmere.db3"});
}

// SQLite needs a journal file beside the database to change it, so a read-only folder stops writes
// even when the file itself is writable. Reading still works, which is why the failure shows at
// the first write: at a save, or at Open if it has a table to add.
TEST_F(LocalStoreSetUpTest, AWriteThatFailsOnAReadOnlyFolderOrFileSaysWhichIsReadOnly) {
    constexpr std::string_view ReadOnlyFolder =
        "the database folder is read-only, so no journal file can be created beside the database";
    const struct {
        const char* Name;
        bool FolderReadOnly;
        bool AtStartUp;  // else at a save
        std::string_view Expected;
    } cases[] = {
        {"a read-only folder, at a save", true, false, ReadOnlyFolder},
        {"a read-only folder, at a start-up that adds a table", true, true, ReadOnlyFolder},
        {"a read-only file, at a save", false, false, "the database file is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LocalStore::CloseForTesting();
        fs::remove_all(DatabaseFolder());
        LocalStore::Open();
        // The next Open has to create this table again, which turns an otherwise read-only start
        // into one that writes.
        if (c.AtStartUp) LocalStore::Database()->ExecuteSql(R"(DROP TABLE "HistoryRow")");
        if (!c.AtStartUp) LocalStore::CloseForTesting();
        const fs::path readOnly = c.FolderReadOnly ? DatabaseFolder() : DatabaseFile();
        const fs::perms writable = fs::status(readOnly).permissions();
        // Only the write bits go; the folder can still be entered and the file still read.
        fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        // Permission bits do not hold back root, so the checks would fail in a test run as root
        // without this.
        quillmere::testing::AsOrdinaryUser([&] {
            LocalStore::CloseForTesting();
            LocalStore::Open();
            if (c.AtStartUp) {
                EXPECT_FALSE(LocalStore::LastSetUp().CanStore);
                EXPECT_EQ(LocalStore::LastSetUp().Failure, c.Expected);
                // Leaves only the lambda, as a failed ASSERT_TRUE below does, so the permissions
                // are given back in either case.
                return;
            }
            ASSERT_TRUE(LocalStore::LastSetUp().CanStore);  // nothing to write at this start
            try {
                LocalStore::SaveEntriesOfDay({EntryRecord{}}, "20240301");
                ADD_FAILURE() << "the save did not fail";
            } catch (const std::exception& failure) {
                EXPECT_EQ(StoreFailureText(failure), c.Expected);
            }
        });
        // The next round's remove_all cannot empty a folder that is still read-only.
        fs::permissions(readOnly, writable);
    }
}

using quillmere::testing::WithFullDisk;

// These are obstacles in the surroundings rather than damaged contents, so no file is set aside
// and the store stays closed.
TEST_F(LocalStoreSetUpTest, AnyOtherFailureLeavesNothingOpenAndSaysWhy) {
    using Folder = quillmere::testing::TempFolder;
    const struct {
        const char* Name;
        std::function<void(const Folder&)> Prepare;
        bool FullDisk;
    } cases[] = {
        {"no documents folder",
         [](const Folder& folder) {
             // With a plain file where the data folder should be, nothing can be created beneath
             // it.
             WriteWhole(folder.Path() / "not-a-folder", "x");
             ::setenv("XDG_DATA_HOME", (folder.Path() / "not-a-folder").c_str(), 1);
         },
         false},
        {"the database folder is a file",
         [](const Folder& folder) { WriteWhole(folder.DocumentsFolder() / "database", "x"); }, false},
        {"the database path is a folder",
         [](const Folder& folder) {
             fs::create_directories(folder.DocumentsFolder() / "database" / "quillmere.db3");
         },
         false},
        {"a full disk at the first start", [](const Folder&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LocalStore::CloseForTesting();
        // A new folder for each round keeps one case's obstacle out of the next.
        const Folder folder;
        c.Prepare(folder);
        if (c.FullDisk) {
            WithFullDisk([] { LocalStore::Open(); });
        } else {
            LocalStore::Open();
        }
        EXPECT_EQ(LocalStore::Database(), nullptr);
        EXPECT_FALSE(LocalStore::LastSetUp().CanStore);
        EXPECT_NE(LocalStore::LastSetUp().Failure, "");
        // A folder at the database path is not mistaken for a damaged database and renamed.
        EXPECT_EQ(LocalStore::LastSetUp().DamagedFileKeptAs, "");
        // The store then does nothing, as before any set-up.
        EXPECT_NO_THROW(LocalStore::SaveEntriesOfDay({EntryRecord{}}, "20240301"));
        EXPECT_TRUE(LocalStore::LoadEntriesOfDay("20240301").empty());
        EXPECT_NO_THROW(LocalStore::LoadSettings());
    }
}

}  // namespace
}  // namespace quillmere::data
