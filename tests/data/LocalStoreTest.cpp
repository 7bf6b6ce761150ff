/*
 * Checks the reading and writing of LocalStore's tables against a real SQLite file.
 * LocalStoreFixture opens a new database for each test that uses it, and the records saved are
 * compared with those loaded, or counted by SQL. Saves of entries, settings, catalogue and lookup
 * items replace old rows as one unit: they delete, then insert, and a failure on the way brings
 * the old rows back. With no database open the operations do nothing and loads give empty or
 * default results. The last two tests stand outside the fixture because they must shape the
 * surroundings before Open runs.
 */
#include "data/LocalStore.h"

#include "data/TextFormats.h"
#include "tests/data/FixedClock.h"
#include "tests/data/LocalStoreFixture.h"
#include "tests/data/RecordChecks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using mapping::DateTime;
using testing::Entry;
using testing::ExpectSameRecord;
using testing::ExpectSameRecords;

class LocalStoreTest : public testing::LocalStoreFixture {};

// Mixes the kinds of value a row can hold: texts built from the prefix, a missing Setting3, and
// Setting4 and Setting6 left at their defaults. Different prefixes make two rows tell apart.
AppSettings Settings(const char* prefix) {
    AppSettings settings;
    settings.Setting1 = std::string(prefix) + "1";
    settings.Setting2 = std::string(prefix) + "2";
    settings.Setting3 = std::nullopt;
    settings.Setting5 = std::string(prefix) + "5";
    return settings;
}

TEST_F(LocalStoreTest, FirstOpenCreatesTheFileFiveTablesAndOneEmptySettingsRow) {
    const fs::path file = temp_.DocumentsFolder() / "database" / "quillmere.db3";
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(LocalStore::DatabasePath(), file.string());
    // Asks for the tables by name, so one created under another name lowers the count.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                    "('LookupItem', 'CatalogItem', 'AppSettings', 'HistoryRow', 'EntryRecord')"),
              5);
    // Six empty texts, not six missing values.
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "AppSettings" WHERE "Setting1" = '' AND "Setting2" = '' AND )"
                    R"("Setting3" = '' AND "Setting4" = '' AND "Setting5" = '' AND "Setting6" = '')"),
              1);
    // The query before counts only rows whose six texts are empty, so an additional row with other
    // values would show only here.
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "AppSettings")"), 1);
    // A default-constructed AppSettings equals the row that Open inserts, which lets later tests
    // use it for untouched settings.
    ExpectSameRecord(AppSettings(), LocalStore::LoadSettings());
}

// Open adds its empty settings row only when there is none; adding it at each start would give a
// count of 2 here.
TEST_F(LocalStoreTest, ASecondOpenKeepsTheStoredSettingsRow) {
    LocalStore::SaveSettings(Settings("kept"));
    LocalStore::CloseForTesting();
    LocalStore::Open();
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "AppSettings")"), 1);
    ExpectSameRecord(Settings("kept"), LocalStore::LoadSettings());
}

TEST_F(LocalStoreTest, SaveSettingsLeavesExactlyTheSavedRowAndLoadFromStoreCopiesIt) {
    // Two saves in a row show that the second replaces the first instead of adding a row.
    LocalStore::SaveSettings(Settings("a"));
    LocalStore::SaveSettings(Settings("b"));
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "AppSettings")"), 1);
    AppSettings page;
    // Settings(\"b\") leaves Setting4 at its default, so this text must be gone after the load:
    // LoadFromStore overwrites members for which the stored row has nothing special.
    page.Setting4 = "overwritten";
    page.LoadFromStore();
    ExpectSameRecord(Settings("b"), page);
}

TEST_F(LocalStoreTest, EntriesRoundTripKeepingMissingValuesApartFromEmptyTexts) {
    // The stop time is given as an empty text, not left out, so it must come back as a text and
    // not as a missing value.
    EntryRecord full = Entry("name", "20240229", "070509", "");
    for (int k = 1; k <= 12; ++k) full.SetSlot(k, "code" + std::to_string(k));
    // Set after the loop, which would otherwise overwrite them: slot 4 becomes empty and slot 7
    // missing, the other ten keep code1 to code12.
    full.Slot4 = std::string();
    full.Slot7 = std::nullopt;
    EntryRecord sparse;  // only name, code, day, stamp and slots set
    sparse.ItemName = "sparse";
    sparse.ItemCode = "S00001";
    sparse.DayKey = "20240229";
    sparse.TimeStamp = "20240229080000";
    sparse.Slot1 = "";
    LocalStore::SaveEntriesOfDay({full, sparse}, "20240229");

    const auto loaded = LocalStore::LoadEntriesOfDay("20240229");
    ExpectSameRecords(std::vector{full, sparse}, loaded);
    // Stops here on a wrong size, since the lines below index both rows.
    ASSERT_EQ(loaded.size(), 2U);
    // Read through the members, so that a slot described under another member's name shows.
    for (int k : {1, 2, 3, 5, 6, 8, 9, 10, 11, 12}) EXPECT_EQ(loaded[0].GetSlot(k), "code" + std::to_string(k));
    EXPECT_EQ(loaded[0].Slot4, std::string());
    EXPECT_EQ(loaded[0].Slot7, std::nullopt);
    EXPECT_EQ(loaded[0].StopTime, std::string());
    EXPECT_EQ(loaded[1].StartTime, std::nullopt);
    EXPECT_EQ(loaded[1].Spare1, std::nullopt);
    // Numbers left unset come back as zero, while unset texts such as Spare1 come back missing.
    EXPECT_EQ(loaded[1].Amount3, 0.0);
    EXPECT_EQ(loaded[1].Number, 0);
}

// The neighbouring keys are one character shorter and one longer than the day asked for, so a
// comparison by prefix in either direction would return a second row.
TEST_F(LocalStoreTest, LoadEntriesOfDayMatchesTheDayKeyExactly) {
    LocalStore::SaveEntriesOfDay({Entry("a", "20240229", "070000")}, "20240229");
    LocalStore::SaveEntriesOfDay({Entry("b", "2024022", "070000")}, "2024022");
    LocalStore::SaveEntriesOfDay({Entry("c", "202402290", "070000")}, "202402290");
    const auto day = LocalStore::LoadEntriesOfDay("20240229");
    ASSERT_EQ(day.size(), 1U);
    EXPECT_EQ(day[0].ItemName, "a");
    EXPECT_TRUE(LocalStore::LoadEntriesOfDay("20240301").empty());
    // An empty key selects no rows; it does not mean every day.
    EXPECT_TRUE(LocalStore::LoadEntriesOfDay("").empty());
}

TEST_F(LocalStoreTest, SavingADayReplacesOnlyThatDayAndAnEmptyListDeletesIt) {
    LocalStore::SaveEntriesOfDay({Entry("a", "20240228", "070000")}, "20240228");
    LocalStore::SaveEntriesOfDay({Entry("b", "20240229", "070000"), Entry("c", "20240229", "080000")}, "20240229");
    // Takes the place of both b and c, so one row is left for the day and not three.
    LocalStore::SaveEntriesOfDay({Entry("d", "20240229", "090000")}, "20240229");
    ASSERT_EQ(LocalStore::LoadEntriesOfDay("20240229").size(), 1U);
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240229")[0].ItemName, "d");

    // The day is named separately from the list, so even an empty list says which rows to delete.
    LocalStore::SaveEntriesOfDay({}, "20240229");
    EXPECT_TRUE(LocalStore::LoadEntriesOfDay("20240229").empty());
    // Loading everything shows that the row of the 28th outlived both replacements of the 29th.
    ASSERT_EQ(LocalStore::LoadAllEntries().size(), 1U);
    EXPECT_EQ(LocalStore::LoadAllEntries()[0].ItemName, "a");
}

TEST_F(LocalStoreTest, AListHoldingTwoDaysStoresEveryEntryOnceUnderItsOwnDay) {
    // A page kept open past midnight: newest first, the new day's entry ahead of yesterday's.
    const std::vector<EntryRecord> list = {Entry("late", "20240301", "000500"),
                                           Entry("early", "20240229", "235000", "000500")};
    // Belongs to a day that only the list mentions; it must go because \"late\" brings that day
    // into the replacement.
    LocalStore::SaveEntriesOfDay({Entry("stale", "20240301", "000100")}, "20240301");
    // If only the given day were cleared, each save would add another \"late\": three of them,
    // with \"stale\" and \"early\" five rows in place of two.
    for (int save = 0; save < 3; ++save) LocalStore::SaveEntriesOfDay(list, "20240229");

    // The rows come back in the order of the list, not sorted by day or time: \"late\" stands
    // first.
    ExpectSameRecords(list, LocalStore::LoadAllEntries());
    ASSERT_EQ(LocalStore::LoadEntriesOfDay("20240301").size(), 1U);
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240301")[0].ItemName, "late");
}

// The days given are replaced even when the list holds none of their entries any more (its last entry
// of that day was removed); days neither given nor in the list keep their rows.
TEST_F(LocalStoreTest, SavingReplacesEveryGivenDayAndEveryDayInTheList) {
    LocalStore::SaveEntriesOfDay({Entry("yesterday", "20240228", "230000")}, "20240228");
    LocalStore::SaveEntriesOfDay({Entry("old", "20240227", "080000")}, "20240227");
    LocalStore::SaveEntriesOfDay({Entry("today", "20240229", "070000")}, "20240229");
    LocalStore::SaveEntriesOfDay({Entry("later", "20240301", "070000")}, "20240301");

    const std::vector<EntryRecord> list = {Entry("new", "20240229", "080000")};
    // The 28th is cleared because it is given and the 29th because the list holds it, so
    // \"yesterday\" goes and \"new\" replaces \"today\". The 27th and the 1st of March are in
    // neither and stay.
    LocalStore::SaveEntriesOfDay(list, std::set<std::string>{"20240228"});
    EXPECT_TRUE(LocalStore::LoadEntriesOfDay("20240228").empty());
    ExpectSameRecords(list, LocalStore::LoadEntriesOfDay("20240229"));
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240227").size(), 1U);
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240301").size(), 1U);

    // With no day given and none in the list there is nothing to replace: \"old\", \"new\" and
    // \"later\" remain.
    LocalStore::SaveEntriesOfDay({}, std::set<std::string>{});
    EXPECT_EQ(LocalStore::LoadAllEntries().size(), 3U);
}

// Each kind of replacement is made to fail after its delete, so the old rows can only be there
// again if delete and inserts share one transaction that is rolled back.
TEST_F(LocalStoreTest, AFailingInsertLeavesTheStoredRowsAsTheyWere) {
    auto& db = *LocalStore::Database();
    // The column whose text decides, for each table, whether the trigger refuses a row.
    const std::pair<const char*, const char*> refusals[] = {
        {"EntryRecord", "ItemName"}, {"CatalogItem", "Code"}, {"LookupItem", "Text"}, {"AppSettings", "Setting1"}};
    for (const auto& [table, column] : refusals) {
        // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so the
        // rollback is up to the store. Rows whose text is missing or begins differently pass, as
        // LIKE is then not true.
        db.ExecuteSql(std::string("CREATE TRIGGER \"refuse_") + table + "\" BEFORE INSERT ON \"" + table +
                      "\" WHEN NEW.\"" + column + "\" LIKE 'refused%' BEGIN SELECT RAISE(ABORT, 'forced'); END");
    }
    const std::vector<EntryRecord> before = {Entry("kept", "20240229", "070000"), Entry("kept2", "20240229", "080000")};
    LocalStore::SaveEntriesOfDay(before, "20240229");
    CatalogItem item;
    item.Code = "000001";
    LocalStore::ReplaceTableA({item});
    LookupItem question;
    question.Text = "question";
    question.Position = 1;
    LocalStore::ReplaceTableB({question});
    LocalStore::SaveSettings(Settings("before"));

    // The delete and the first insert of each replacement succeed; the last insert fails.
    EXPECT_THROW(LocalStore::SaveEntriesOfDay({Entry("new", "20240229", "090000"), Entry("refused", "20240229", "100000")},
                                              "20240229"),
                 mapping::DatabaseException);
    CatalogItem refusedItem;
    refusedItem.Code = "refused";
    // The default item does not match the trigger and is inserted first; the refused one then
    // fails with that row already written.
    EXPECT_THROW(LocalStore::ReplaceTableA({CatalogItem(), refusedItem}), mapping::DatabaseException);
    LookupItem refusedQuestion;
    refusedQuestion.Text = "refused";
    EXPECT_THROW(LocalStore::ReplaceTableB({LookupItem(), refusedQuestion}), mapping::DatabaseException);
    // Setting1 becomes \"refused1\", which the pattern 'refused%' matches.
    EXPECT_THROW(LocalStore::SaveSettings(Settings("refused")), mapping::DatabaseException);
    // A transaction left open by one of the failures would still show here and hold up later
    // saves.
    EXPECT_FALSE(db.InTransaction());

    ExpectSameRecords(before, LocalStore::LoadEntriesOfDay("20240229"));
    ExpectSameRecords(std::vector{item}, LocalStore::LoadCatalogItems());
    ExpectSameRecords(std::vector{question}, LocalStore::LoadLookupItems());
    ExpectSameRecord(Settings("before"), LocalStore::LoadSettings());
    // The store goes on working after the failures.
    LocalStore::SaveEntriesOfDay({Entry("after", "20240229", "110000")}, "20240229");
    // Two rows stood here before, so a single one shows that both the delete and the insert took
    // effect.
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240229").size(), 1U);
}

TEST_F(LocalStoreTest, ReplaceTablesKeepTheGivenOrder) {
    std::vector<CatalogItem> items(3);
    for (int i = 0; i < 3; ++i) {
        // The codes run downwards, 000003 to 000001, so a load sorted by code would give the
        // reverse of the order expected.
        items[i].Code = "00000" + std::to_string(3 - i);
        items[i].Name = "n";
        items[i].Title = "t" + std::to_string(i);
        items[i].Kind = "k";
        items[i].Status = std::nullopt;
        items[i].Extra = "x";
        items[i].Spare = "";
    }
    LocalStore::ReplaceTableA(items);
    // Saving the same list again must leave three rows, not six.
    LocalStore::ReplaceTableA(items);
    ExpectSameRecords(items, LocalStore::LoadCatalogItems());

    std::vector<LookupItem> questions(2);
    questions[0].Text = "first";
    questions[0].Position = 1;
    questions[1].Text = "second";
    questions[1].Position = 2;
    LocalStore::ReplaceTableB(questions);
    ExpectSameRecords(questions, LocalStore::LoadLookupItems());
    LocalStore::ReplaceTableB(std::vector<LookupItem>{});
    EXPECT_TRUE(LocalStore::LoadLookupItems().empty());
    // An empty list in braces empties a table as well.
    LocalStore::ReplaceTableB(questions);
    LocalStore::ReplaceTableB({});
    EXPECT_TRUE(LocalStore::LoadLookupItems().empty());
    LocalStore::ReplaceTableA({});
    EXPECT_TRUE(LocalStore::LoadCatalogItems().empty());
}

// A walk hands over one object refilled for each item: every row holds what the object held when it
// was handed over. A walk that throws, at its first item or after its last, leaves the table as it
// was; a walk can run again.
TEST_F(LocalStoreTest, ReplaceTablesStoreWhatAWalkHandsOver) {
    // Builds a walk over count items that throws before item throwAt, if one is given. The loop
    // runs one step past the last item, so throwAt equal to count throws when all items have been
    // handed over.
    const auto walk = [](int count, std::optional<int> throwAt) -> LocalStore::ItemWalk<CatalogItem> {
        // Captures by value, because the walk is run after the call that made it has returned; the
        // item inside is new for each run.
        return [=](const std::function<void(CatalogItem&)>& take) {
            CatalogItem item;
            for (int i = 0; i <= count; ++i) {
                if (throwAt == i) throw std::runtime_error("refused");
                if (i == count) return;
                item.Code = "00000" + std::to_string(i);
                // Sets a missing value for odd numbers, so that an \"even\" left over from the
                // item before would show in the stored row.
                item.Status = i % 2 == 0 ? std::optional<std::string>("even") : std::nullopt;
                take(item);
            }
        };
    };
    std::vector<CatalogItem> expected(3);
    for (int i = 0; i < 3; ++i) {
        expected[i].Code = "00000" + std::to_string(i);
        if (i % 2 == 0) expected[i].Status = "even";
    }
    const LocalStore::ItemWalk<CatalogItem> three = walk(3, std::nullopt);
    LocalStore::ReplaceTableA(three);
    // The second run must produce the same three rows again and replace those of the first.
    LocalStore::ReplaceTableA(three);
    ExpectSameRecords(expected, LocalStore::LoadCatalogItems());
    // With three items, 0 throws before any row is handed over, 2 after two rows, and 3 after all
    // three.
    for (const int throwAt : {0, 2, 3}) {
        SCOPED_TRACE(throwAt);
        // The walk's own exception reaches the caller with its type unchanged, not wrapped in a
        // database one.
        EXPECT_THROW(LocalStore::ReplaceTableA(walk(3, throwAt)), std::runtime_error);
        EXPECT_FALSE(LocalStore::Database()->InTransaction());
        ExpectSameRecords(expected, LocalStore::LoadCatalogItems());
    }
    // A walk that hands over nothing still replaces the table, leaving it empty as an empty list
    // does.
    LocalStore::ReplaceTableA(walk(0, std::nullopt));
    EXPECT_TRUE(LocalStore::LoadCatalogItems().empty());

    LocalStore::ReplaceTableB([](const std::function<void(LookupItem&)>& take) {
        LookupItem question;
        for (const char* text : {"first", "second"}) {
            question.Text = text;
            // Counts on in the one shared object, giving 1 for the first row and 2 for the second.
            ++question.Position;
            take(question);
        }
    });
    std::vector<LookupItem> questions(2);
    questions[0].Text = "first";
    questions[0].Position = 1;
    questions[1].Text = "second";
    questions[1].Position = 2;
    ExpectSameRecords(questions, LocalStore::LoadLookupItems());
}

TEST_F(LocalStoreTest, LogNowStoresARowOfTheClocksTime) {
    // The 250 milliseconds check that a stored time keeps more than whole seconds.
    testing::FixedClock clock(DateTime(2024, 2, 29, 7, 5, 9, 250));
    LocalStore::LogNow("pressed");
    LocalStore::LogNow(std::nullopt);
    LocalStore::LogNow("");
    // Takes the time it is given, not the clock's, which still stands at the 29th of February.
    LocalStore::AddHistoryRow(DateTime(2024, 3, 1, 0, 0, 0), "later");

    // Passing true returns rows with a missing or empty text too, in the order they were added.
    const auto all = LocalStore::LoadHistoryRows(true);
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[0].Time, DateTime(2024, 2, 29, 7, 5, 9, 250));
    EXPECT_EQ(all[0].Text, "pressed");
    EXPECT_EQ(all[0].Note, std::string());
    EXPECT_EQ(all[0].Number, 0);
    EXPECT_EQ(all[0].Flag, 0);
    EXPECT_EQ(all[1].Text, std::nullopt);
    EXPECT_EQ(all[3].Time, DateTime(2024, 3, 1, 0, 0, 0));

    // Passing false leaves out both the missing and the empty text, so only the first and the last
    // of the four rows remain.
    const auto withText = LocalStore::LoadHistoryRows(false);
    ASSERT_EQ(withText.size(), 2U);
    EXPECT_EQ(withText[0].Text, "pressed");
    EXPECT_EQ(withText[1].Text, "later");
}

TEST_F(LocalStoreTest, MaintenanceStatementsKeepTheData) {
    // The later start time comes first, so a statement that reordered the rows would be noticed as
    // well.
    const std::vector<EntryRecord> entries = {Entry("b", "20240229", "080000"), Entry("a", "20240229", "070000")};
    LocalStore::SaveEntriesOfDay(entries, "20240229");
    LocalStore::RunResetStatements();
    LocalStore::RunFixedStatement1();
    LocalStore::RunFixedStatement2();
    ExpectSameRecords(entries, LocalStore::LoadEntriesOfDay("20240229"));
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "AppSettings")"), 1);
}

TEST_F(LocalStoreTest, WithNoDatabaseEveryOperationDoesNothing) {
    // Stored while the database is open, so that the calls made after closing have a row they
    // could wrongly delete.
    LocalStore::SaveEntriesOfDay({Entry("a", "20240229", "070000")}, "20240229");
    LocalStore::CloseForTesting();
    ASSERT_EQ(LocalStore::Database(), nullptr);

    EXPECT_TRUE(LocalStore::LoadEntriesOfDay("20240229").empty());
    EXPECT_TRUE(LocalStore::LoadAllEntries().empty());
    EXPECT_TRUE(LocalStore::LoadCatalogItems().empty());
    EXPECT_TRUE(LocalStore::LoadLookupItems().empty());
    EXPECT_TRUE(LocalStore::LoadHistoryRows(true).empty());
    EXPECT_TRUE(LocalStore::BuildHistoryRows().empty());
    // Without a database the settings are the defaults, the same as those of a fresh one.
    ExpectSameRecord(AppSettings(), LocalStore::LoadSettings());
    AppSettings page;
    page.LoadFromStore();
    ExpectSameRecord(AppSettings(), page);

    EXPECT_NO_THROW({
        LocalStore::SaveEntriesOfDay({}, "20240229");
        LocalStore::ReplaceTableA({CatalogItem()});
        LocalStore::ReplaceTableB({LookupItem()});
        LocalStore::SaveSettings(Settings("x"));
        LocalStore::LogNow("x");
        LocalStore::AddHistoryRow(DateTime(2024, 1, 1), "x");
        LocalStore::InsertHistoryRow(HistoryRow());
        LocalStore::RunResetStatements();
        LocalStore::RunFixedStatement1();
        LocalStore::RunFixedStatement2();
    });

    // Nothing reached the file while it was closed.
    LocalStore::Open();
    // The empty save made while closed would have deleted this row, had it been kept and carried
    // out later.
    EXPECT_EQ(LocalStore::LoadEntriesOfDay("20240229").size(), 1U);
    // LogNow, AddHistoryRow and InsertHistoryRow were each called while closed and must not have
    // left a row.
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "HistoryRow")"), 0);
    ExpectSameRecord(AppSettings(), LocalStore::LoadSettings());
}

// Uses no fixture, since LocalStoreFixture asserts in SetUp that a database is open.
TEST(LocalStoreOpenTest, WithoutADocumentsFolderNothingIsOpened) {
    quillmere::testing::TempFolder temp;
    const fs::path workingFolder = fs::current_path();
    const char* home = std::getenv("HOME");
    // Copied because the pointer from getenv may no longer be valid once the environment changes;
    // afterwards home serves only to tell whether HOME was set.
    const std::string savedHome = home ? home : "";
    // If the store fell back to a relative path, its files would appear in this empty folder,
    // where the is_empty check finds them.
    fs::current_path(temp.Path());
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    LocalStore::CloseForTesting();
    LocalStore::Open();
    EXPECT_EQ(LocalStore::Database(), nullptr);
    EXPECT_TRUE(fs::is_empty(temp.Path()));
    // Leaves the temporary folder before it is removed at the end of the test.
    fs::current_path(workingFolder);
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(LocalStoreOpenTest, AFileThatCannotBeOpenedLeavesNothingOpen) {
    quillmere::testing::TempFolder temp;
    // A folder at the very path of the database file can be neither opened nor overwritten as a
    // file.
    fs::create_directories(temp.DocumentsFolder() / "database" / "quillmere.db3");
    // Closes what an earlier test may have left open, so that the null check below speaks for this
    // Open.
    LocalStore::CloseForTesting();
    EXPECT_NO_THROW(LocalStore::Open());
    EXPECT_EQ(LocalStore::Database(), nullptr);
    ExpectSameRecord(AppSettings(), LocalStore::LoadSettings());
}

}  // namespace
}  // namespace quillmere::data
