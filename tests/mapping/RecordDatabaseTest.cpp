#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;
using testing::Thrown;

// No property is marked as key, so the map has a key column only if ImplicitKey is in force when
// the map is built.
struct Note {
    std::int64_t ID = 0;
    std::optional<std::string> Text;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Note>("Note")
                                               .Property(QUILLMERE_MEMBER(Note, ID))
                                               .Property(QUILLMERE_MEMBER(Note, Text))
                                               .Build();
        return d;
    }
};

class RecordDatabaseTest : public DatabaseTest {};

TEST_F(RecordDatabaseTest, OpeningCreatesTheFileWithA100MsBusyTimeout) {
    ASSERT_FALSE(std::filesystem::exists(PathOf()));
    auto db = Open();
    EXPECT_TRUE(std::filesystem::exists(PathOf()));
    EXPECT_TRUE(db->IsOpen());
    EXPECT_EQ(db->FilePath(), PathOf());
    EXPECT_EQ(db->LockWaitTimeout(), TimeSpan::FromMilliseconds(100));
    EXPECT_EQ(db->ExecuteSqlScalar<std::int32_t>("pragma busy_timeout"), 100);
    // One millisecond is 10,000 units here, so this is 250.9999 ms. The fraction is cut off, not
    // rounded, which gives 250.
    db->SetLockWaitTimeout(TimeSpan(2'509'999));  // whole milliseconds reach SQLite
    EXPECT_EQ(db->ExecuteSqlScalar<std::int32_t>("pragma busy_timeout"), 250);
    EXPECT_EQ(db->TransactionDepth(), 0);
    EXPECT_EQ(db->ElapsedMilliseconds(), 0);
}

TEST_F(RecordDatabaseTest, OpeningInAMissingFolderNamesThePathAndTheCode) {
    // SQLite creates a missing file but not the folders above it.
    const std::string path = PathOf("missing/folder/test.db");
    const auto e = Thrown<DatabaseException>([&] { RecordDatabase db(path, false); });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::CantOpen);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("CantOpen"), std::string::npos) << e.what();

    // SQLite itself would take an empty path as a wish for a temporary database, so it is refused
    // as an argument instead.
    const auto empty = Thrown<ArgumentError>([] { RecordDatabase db("", false); });
    EXPECT_EQ(empty.ParamName(), "path");
}

TEST_F(RecordDatabaseTest, MapCacheKeepsTheFirstOptionsAndLoadedMapsFollowTableCreation) {
    auto db = Open();
    RecordTableMap& first = db->MapType<Note>();
    // The options count only for the call that builds the map. Later calls get the same object,
    // whatever they ask for.
    RecordTableMap& second = db->MapType<Note>(MappingOptions::ImplicitKey);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.KeyColumn(), nullptr);  // built without ImplicitKey
    // Building a map does not make it a loaded one; that takes EnsureTable.
    EXPECT_TRUE(db->LoadedTableMaps().empty());

    db->EnsureTable<Note>(MappingOptions::ImplicitKey);
    EXPECT_EQ(db->LoadedTableMaps(), (std::vector<const RecordTableMap*>{&first}));
}

TEST_F(RecordDatabaseTest, ClosingIsFinalAndRepeatable) {
    auto db = Open();
    db->CloseDatabase();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_EQ(db->Handle(), nullptr);
    db->CloseDatabase();
    db->Dispose();
    db->SetLockWaitTimeout(TimeSpan::FromMilliseconds(7));  // stored, nothing called
    EXPECT_EQ(db->LockWaitTimeout(), TimeSpan::FromMilliseconds(7));
    // A closed database answers with an ordinary exception, since there is no handle left to pass
    // to SQLite.
    const auto e = Thrown<DatabaseException>([&] { db->ExecuteSql("select 1"); });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Error);
    Note note;
    EXPECT_THROW(db->InsertRecord(note), DatabaseException);
}

TEST_F(RecordDatabaseTest, ClosingFinalizesCachedInsertsAndOpenSequences) {
    auto db = Open();
    db->EnsureTable<Note>();
    Note note;
    note.Text = "a";
    db->InsertRecord(note);
    db->InsertRecord(note);
    auto rows = db->QueryRecordsLazily<Note>("select * from Note");
    // The iterator stands on the first of two rows, so the sequence's statement is in the middle
    // of its run when the database closes.
    auto it = rows.begin();
    ASSERT_NE(it, rows.end());
    // Both statements are still prepared; a close that left them would fail with busy and leak.
    EXPECT_NO_THROW(db->CloseDatabase());
    // A second row was stored, but the closed connection can no longer deliver it: the sequence
    // ends instead of failing.
    ++it;
    EXPECT_EQ(it, rows.end());
}

TEST_F(RecordDatabaseTest, AFailedCloseIsReportedAndTheConnectionGoesWithItsLastStatement) {
    auto db = Open();
    db->ExecuteSql("create table t (x integer)");
    db->StartTransaction();
    db->ExecuteSql("insert into t values (1)");  // the connection now holds the file's write lock
    sqlite3_stmt* outside = nullptr;             // a statement the layer does not know of
    ASSERT_EQ(sqlite3_prepare_v2(db->Handle(), "select 1", -1, &outside, nullptr), SQLITE_OK);

    // The close is refused because of the foreign statement, yet the layer gives up its handle all
    // the same, so the object counts as closed after the exception.
    const auto e = Thrown<DatabaseException>([&] { db->CloseDatabase(); });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Busy);
    EXPECT_NE(std::string(e.what()).find("unfinalized statements"), std::string::npos) << e.what();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_EQ(db->Handle(), nullptr);

    // Once its last statement is gone the connection closes: the lock goes and the open
    // transaction is rolled back.
    sqlite3_finalize(outside);
    auto other = Open();
    // With no waiting time, a lock that was still held would make the insert below fail at once.
    other->SetLockWaitTimeout(TimeSpan());
    EXPECT_EQ(other->ExecuteSql("insert into t values (2)"), 1);
    // The sum would be 3 if the insert of 1 had outlived its connection.
    EXPECT_EQ(other->ExecuteSqlScalar<std::int32_t>("select sum(x) from t"), 2);
}

TEST_F(RecordDatabaseTest, DestroyingWithAnOpenSequenceLeavesNothingBehind) {
    auto db = Open();
    db->EnsureTable<Note>();
    Note note;
    db->InsertMany(std::vector<Note>(3, note));
    auto rows = db->QueryRecordsLazily<Note>("select * from Note");
    auto it = rows.begin();
    ASSERT_NE(it, rows.end());
    // The iterator outlives the database, so stepping it afterwards must not reach for the
    // destroyed connection; it just ends, with two rows unread.
    db.reset();  // no explicit close
    ++it;
    EXPECT_EQ(it, rows.end());
}

TEST_F(RecordDatabaseTest, ExtensionLoadingAndUtf8Path) {
    auto db = Open(false, "näme.db");
    EXPECT_NO_THROW(db->EnableExtensionLoading(true));
    EXPECT_TRUE(std::filesystem::exists(PathOf("näme.db")));
    // The letter takes two bytes in UTF-8, and a closing zero is appended for C functions.
    EXPECT_EQ(RecordDatabase::ToUtf8Z("ä"), (Bytes{0xC3, 0xA4, 0}));
}

}  // namespace
}  // namespace quillmere::mapping
