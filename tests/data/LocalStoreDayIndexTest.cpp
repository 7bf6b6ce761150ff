// The day operations read and delete only the day's rows, through an index on "DayKey", so that they
// cost what the day costs however long the history grows.

#include "data/LocalStore.h"

#include "data/DocumentFiles.h"
#include "tests/data/LocalStoreFixture.h"
#include "tests/data/RecordChecks.h"
#include "tests/support/TempFolder.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

using testing::Entry;
using testing::ExpectSameRecords;

// Indexes of the entry table whose only column is DayKey.
constexpr const char* DayIndexCountSql =
    "SELECT COUNT(*) FROM pragma_index_list('EntryRecord') AS list "
    "WHERE (SELECT group_concat(name) FROM pragma_index_info(list.name)) = 'DayKey'";

std::int64_t Count(const std::string& sql) { return LocalStore::Database()->ExecuteSqlScalar<std::int64_t>(sql); }

// Every row of the schema and of every table, as text, in a fixed order.
std::vector<std::string> Contents(mapping::RecordDatabase& db, const std::string& exceptIndex) {
    std::vector<std::string> rows;
    const auto texts = [&](const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row += text ? text : "<null>";
                row += '|';
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
    };
    texts("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name <> '" + exceptIndex + "' ORDER BY name");
    for (const char* table : {"LookupItem", "CatalogItem", "AppSettings", "HistoryRow", "EntryRecord"})
        texts(std::string("SELECT rowid, * FROM \"") + table + "\" ORDER BY rowid");
    return rows;
}

// The texts of the statements SQLite runs on the store's connection while `action` runs.
template <class Action>
std::vector<std::string> StatementsRunBy(Action action) {
    std::vector<std::string> texts;
    const auto collect = [](unsigned, void* context, void* statement, void*) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(
            sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    };
    sqlite3* handle = LocalStore::Database()->Handle();
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, +collect, &texts);
    action();
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    return texts;
}

// The detail lines of SQLite's plan for a statement text.
std::vector<std::string> QueryPlan(const std::string& sql) {
    std::vector<std::string> details;
    sqlite3_stmt* statement = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    EXPECT_EQ(sqlite3_prepare_v2(LocalStore::Database()->Handle(), explain.c_str(), -1, &statement, nullptr),
              SQLITE_OK)
        << sql;
    while (sqlite3_step(statement) == SQLITE_ROW)
        details.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
    sqlite3_finalize(statement);
    return details;
}

bool Mentions(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

class LocalStoreDayIndexTest : public testing::LocalStoreFixture {};

TEST_F(LocalStoreDayIndexTest, AFreshDatabaseHasAnIndexOnTheDayKey) { EXPECT_EQ(Count(DayIndexCountSql), 1); }

TEST_F(LocalStoreDayIndexTest, OpeningAgainKeepsOneDayIndex) {
    LocalStore::CloseForTesting();
    LocalStore::Open();
    EXPECT_EQ(Count(DayIndexCountSql), 1);
}

// The day's entries, stored among entries of other days, come back alone and in the order stored.
TEST_F(LocalStoreDayIndexTest, TheDayComesBackInStoredOrderFromAmongOtherDays) {
    std::vector<EntryRecord> list;
    for (int i = 0; i < 6; ++i) {
        list.push_back(Entry("today" + std::to_string(i), "20240229", "0700" + std::to_string(10 + i)));
        list.push_back(Entry("before" + std::to_string(i), "20240228", "0800" + std::to_string(10 + i)));
        list.push_back(Entry("after" + std::to_string(i), "20240301", "0900" + std::to_string(10 + i)));
    }
    LocalStore::SaveEntriesOfDay(list, std::set<std::string>{});
    std::vector<EntryRecord> today;
    for (std::size_t i = 0; i < list.size(); i += 3) today.push_back(list[i]);
    ExpectSameRecords(today, LocalStore::LoadEntriesOfDay("20240229"));
    ExpectSameRecords(list, LocalStore::LoadAllEntries());
}

TEST_F(LocalStoreDayIndexTest, ReloadingAndSavingADayReadOnlyItsRowsThroughTheIndex) {
    LocalStore::SaveEntriesOfDay({Entry("a", "20240228", "070000"), Entry("b", "20240229", "070000")},
                                 std::set<std::string>{});
    const std::vector<std::string> run = StatementsRunBy([] {
        const auto day = LocalStore::LoadEntriesOfDay("20240229");
        LocalStore::SaveEntriesOfDay(day, "20240229");
    });
    int dayStatements = 0;
    for (const std::string& sql : run) {
        if (sql.find("EntryRecord") == std::string::npos || sql.rfind("INSERT", 0) == 0 ||
            sql.rfind("insert", 0) == 0)
            continue;
        ++dayStatements;
        const std::vector<std::string> plan = QueryPlan(sql);
        SCOPED_TRACE(sql);
        EXPECT_TRUE(Mentions(plan, "INDEX EntryRecord_DayKey (DayKey=?)"));
        EXPECT_FALSE(Mentions(plan, "SCAN"));
        // Stored order comes from the index itself, without sorting the rows again.
        EXPECT_FALSE(Mentions(plan, "TEMP B-TREE"));
    }
    EXPECT_EQ(dayStatements, 2);  // the reload's select and the save's delete
}

// A database made before the index existed gains it on its next start; nothing else in it changes.
TEST(LocalStoreDayIndexUpgradeTest, AnExistingDatabaseGainsTheDayIndexAndKeepsEverythingElse) {
    const quillmere::testing::TempFolder temp;
    LocalStore::CloseForTesting();
    const std::string path = DocumentFiles::GetFolder(LocalStore::DatabaseFolderName) +
                             std::string(LocalStore::DatabaseFileName);
    const std::vector<EntryRecord> stored = {Entry("a", "20240228", "070000"), Entry("b", "20240229", "070000", "080000"),
                                             Entry("c", "20240229", "090000")};
    std::vector<std::string> before;
    {
        // The five tables as the store has always made them, with a settings row and some entries.
        mapping::RecordDatabase old(path, false);
        old.EnsureTable<LookupItem>();
        old.EnsureTable<CatalogItem>();
        old.EnsureTable<AppSettings>();
        old.EnsureTable<HistoryRow>();
        old.EnsureTable<EntryRecord>();
        AppSettings settings;
        settings.Setting1 = "kept";
        old.InsertRecord(settings);
        std::vector<EntryRecord> rows = stored;
        old.InsertMany(rows);
        ASSERT_EQ(old.ExecuteSqlScalar<std::int64_t>(DayIndexCountSql), 0);
        before = Contents(old, "EntryRecord_DayKey");
    }

    LocalStore::Open();
    ASSERT_TRUE(LocalStore::LastSetUp().CanStore);
    EXPECT_EQ(Count(DayIndexCountSql), 1);
    EXPECT_EQ(Contents(*LocalStore::Database(), "EntryRecord_DayKey"), before);
    ExpectSameRecords(std::vector{stored[1], stored[2]}, LocalStore::LoadEntriesOfDay("20240229"));
    EXPECT_EQ(LocalStore::LoadSettings().Setting1, "kept");
    LocalStore::CloseForTesting();
}

}  // namespace
}  // namespace quillmere::data
