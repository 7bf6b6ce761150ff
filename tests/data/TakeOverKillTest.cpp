// The program is killed right after each step of keeping a damaged database aside and of the take-over
// of its rows, one kill per step, and started again: the next start must always end where a take-over
// that nothing stopped ends. Above all, no side file of the damaged database (a hot -journal, a -wal)
// may ever stand beside the fresh one, which SQLite would take for the fresh file's own.

#include "data/LocalStore.h"

#include "tests/data/DamagedStore.h"
#include "tests/data/FixedClock.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::RunKilledAfterStep;
using quillmere::testing::StepRun;
using testing::NamesIn;
using testing::RawConnection;
using testing::ReadWhole;

constexpr std::string_view Tables[] = {"LookupItem", "CatalogItem", "AppSettings", "HistoryRow",
                                       "EntryRecord"};
constexpr std::string_view KeptName = "quillmere.db3.damaged-20240301-070509";
// Far more steps than a take-over makes: a run that is never killed ends the loop long before.
constexpr int MostSteps = 400;

class TakeOverKillTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::StoreDaysOfWork(3, 100); }
    void TearDown() override { LocalStore::CloseForTesting(); }

    fs::path Folder() const { return temp_.DocumentsFolder() / "database"; }
    fs::path File() const { return Folder() / "quillmere.db3"; }

    // The database folder holding nothing but these files, by name, and the store closed.
    void PutFiles(const std::map<std::string, std::string>& files) const {
        LocalStore::CloseForTesting();
        fs::remove_all(Folder());
        for (const auto& [name, bytes] : files) testing::WriteWhole(Folder() / name, bytes);
    }

    // Every row of the five tables of the database at the store's path, as text.
    std::string Dump() const {
        RawConnection db(File(), SQLITE_OPEN_READONLY);
        std::string dump;
        for (const std::string_view table : Tables) {
            std::string row = "rowid";
            for (const std::string& column :
                 db.Texts("SELECT name FROM pragma_table_info('" + std::string(table) + "')"))
                row += " || '|' || quote(\"" + column + "\")";
            dump += std::string(table) + ":\n";
            for (const std::string& line :
                 db.Texts("SELECT " + row + " FROM \"" + std::string(table) + "\" ORDER BY rowid"))
                dump += line + "\n";
        }
        return dump;
    }

    // Kills the program after each step of `run` in turn, starting it again after each kill with
    // `run`, and checks that it ends as `run` ends when nothing stops it: the same files in the
    // folder, the damaged files kept byte for byte (`exact`), the same rows in the fresh database.
    void KillAtEveryStep(const std::map<std::string, std::string>& damaged,
                         const std::vector<std::string>& exact, const std::function<void()>& run) {
        PutFiles(damaged);
        run();
        ASSERT_TRUE(LocalStore::LastSetUp().CanStore);
        const std::vector<std::string> names = NamesIn(Folder());
        const std::string rows = Dump();
        LocalStore::CloseForTesting();

        int kills = 0;
        int splitKills = 0;  // kills that left the damaged file kept aside and a side file of it not yet
        for (int step = 1; step <= MostSteps; ++step) {
            SCOPED_TRACE("killed after step " + std::to_string(step));
            PutFiles(damaged);
            const StepRun ended = RunKilledAfterStep(step, [&] {
                run();
                if (!LocalStore::LastSetUp().CanStore)
                    throw std::runtime_error(LocalStore::LastSetUp().Failure);
            });
            ASSERT_NE(ended, StepRun::Failed);
            if (ended == StepRun::Finished) break;
            ++kills;
            if (fs::exists(Folder() / KeptName)) {
                for (const std::string_view suffix : {"-journal", "-wal", "-shm"}) {
                    if (fs::exists(File().string() + std::string(suffix))) {
                        ++splitKills;
                        break;
                    }
                }
            }

            LocalStore::CloseForTesting();
            run();

            ASSERT_TRUE(LocalStore::LastSetUp().CanStore) << LocalStore::LastSetUp().Failure;
            EXPECT_EQ(NamesIn(Folder()), names);
            for (const std::string& name : exact) {
                const std::string kept =
                    std::string(KeptName) + name.substr(std::string("quillmere.db3").size());
                EXPECT_TRUE(testing::SameBytes(ReadWhole(Folder() / kept), damaged.at(name))) << kept;
            }
            RawConnection fresh(File(), SQLITE_OPEN_READONLY);
            EXPECT_EQ(fresh.Texts("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
            EXPECT_EQ(Dump(), rows);
            ASSERT_FALSE(HasFailure());
        }
        EXPECT_GT(kills, 10);
        EXPECT_GT(splitKills, 0);
        RecordProperty("Kills", kills);
    }

    testing::FixedClock clock_{mapping::DateTime(2024, 3, 1, 7, 5, 9)};
    quillmere::testing::TempFolder temp_;
};

// A writer killed inside a transaction left its journal, and the file's first page is damaged: the
// store finds the file is no database as it starts, and keeps it aside before SQLite opens it.
TEST_F(TakeOverKillTest, AFileThatIsNoDatabaseKeptAsideWithItsHotJournal) {
    std::map<std::string, std::string> damaged;
    {
        RawConnection writer(File());
        writer.Run("PRAGMA cache_size = 2");
        writer.Run("BEGIN");
        writer.Run(R"(DELETE FROM "EntryRecord" WHERE "DayKey" = '20240221')");
        writer.Run(R"(UPDATE "CatalogItem" SET "Name" = 'half written')");
        ASSERT_TRUE(fs::exists(File().string() + "-journal"));
        damaged["quillmere.db3"] = ReadWhole(File());
        damaged["quillmere.db3-journal"] = ReadWhole(File().string() + "-journal");
        writer.Run("ROLLBACK");
    }
    damaged["quillmere.db3"].replace(0, 100, std::string(100, '\xA5'));
    KillAtEveryStep(damaged, {"quillmere.db3", "quillmere.db3-journal"}, [] { LocalStore::Open(); });
}

// A file in WAL mode whose -wal holds committed rows, damaged on a page of the entries that an
// operation meets later.
TEST_F(TakeOverKillTest, AFileInWalModeKeptAsideWithItsLogWhenAnOperationMeetsTheDamage) {
    {
        RawConnection writer(File());
        writer.Run("PRAGMA journal_mode = WAL");
        writer.Run(R"(INSERT INTO "EntryRecord" ("ItemName", "DayKey") VALUES ('late', '20240301'))");
        writer.Run(R"(INSERT INTO "HistoryRow" ("Text") VALUES ('logged late'))");
        ASSERT_EQ(sqlite3_db_config(writer.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
                  SQLITE_OK);
    }
    const std::vector<std::uint32_t> leaves = testing::LeafPagesOf(File(), "EntryRecord");
    testing::OverwritePages(File(), {leaves[leaves.size() / 2]});
    std::map<std::string, std::string> damaged;
    for (const std::string name : {"quillmere.db3", "quillmere.db3-wal", "quillmere.db3-shm"})
        damaged[name] = ReadWhole(Folder() / name);
    // The -shm is SQLite's index of the -wal, which a start rebuilds: only its being kept is checked.
    KillAtEveryStep(damaged, {"quillmere.db3", "quillmere.db3-wal"}, [] {
        LocalStore::Open();
        LocalStore::LoadAllEntries();
    });
}

}  // namespace
}  // namespace quillmere::data
