/*
 * Exercises the asynchronous front against real SQLite files: when the file is opened, how records
 * are written and looked up, how tables are ensured, and how transactions commit, roll back and
 * fail to start. Calls return futures, and the tests await one step before relying on its effect
 * in the next. Fronts with the same path text share one pooled database, so its lock, its
 * transaction depth and its date storage are shared state. A test that takes that lock itself has
 * to release it before awaiting an operation, because the operation waits for the same lock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabasePool.h"
#include "mapping/MappingErrors.h"
#include "mapping/QueryExpressionBuilder.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::FailureOf;
using asynctest::Note;
using asynctest::Tag;

// A type whose table name is taken by an index, so that ensuring its table fails.
struct Clash {
    std::int64_t Id = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription description =
            RecordDescription::For<Clash>("Clash").Property(QUILLMERE_MEMBER(Clash, Id)).Build();
        return description;
    }
};

// Returns a shared_ptr because the write calls share the record with their task. Id keeps its
// default, leaving the key to be generated on insert.
std::shared_ptr<Note> NewNote(std::string text, std::int32_t count) {
    auto note = std::make_shared<Note>();
    note->Text = std::move(text);
    note->Count = count;
    note->When = DateTime(2024, 3, 1, 12, 30);
    return note;
}

class AsyncRecordDatabaseTest : public asynctest::PooledDatabaseTest {
  protected:
    void SetUp() override { Await(front_.EnsureTablesAsync<Note>()); }

    // Counts through the same front as the writes, so a write has to be awaited first if it is to
    // be included.
    std::int32_t CountNotes() const {
        return Await(front_.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes"));
    }

    AsyncRecordDatabase front_{PathOf(), false};
};

TEST_F(AsyncRecordDatabaseTest, ConstructorsOpenNothingAndTheFirstOperationOpensWithTheirFlags) {
    constexpr std::int32_t ReadOnly = 1;
    const AsyncRecordDatabase byDefault(PathOf("lazy.db"), false);
    const AsyncRecordDatabase readOnly(PathOf("absent.db"), ReadOnly, false);
    // Checked before any operation is started: constructing a front must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(PathOf("lazy.db")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("absent.db")));

    // Without the create flag a missing file stays missing.
    const auto missing = FailureOf<DatabaseException>(readOnly.ExecuteSqlAsync("select 1"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->ResultCode(), SqliteResultCode::CantOpen);
    EXPECT_FALSE(std::filesystem::exists(PathOf("absent.db")));

    // The two-argument constructor opens read-write and creates the file.
    Await(byDefault.EnsureTablesAsync<Note>());
    EXPECT_EQ(Await(byDefault.InsertRecordAsync(NewNote("x", 1))), 1);
    EXPECT_TRUE(std::filesystem::exists(PathOf("lazy.db")));

    // Read-only on the existing file (another path text, so a database of its own): reads, never writes.
    const AsyncRecordDatabase reader((folder_.Path() / "." / "lazy.db").string(), ReadOnly, false);
    EXPECT_EQ(Await(reader.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 1);
    const auto refused = FailureOf<DatabaseException>(reader.ExecuteSqlAsync("delete from Notes"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->ResultCode(), SqliteResultCode::ReadOnly);
}

TEST_F(AsyncRecordDatabaseTest, ABadPathConstructsItsTasksFailAndALaterCallTriesAgain) {
    const AsyncRecordDatabase front(PathOf("later/x.db"), false);
    const auto failure = FailureOf<DatabaseException>(front.EnsureTablesAsync<Note>());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->ResultCode(), SqliteResultCode::CantOpen);
    EXPECT_TRUE(FailureOf<DatabaseException>(front.ExecuteSqlAsync("select 1")));

    // SQLite creates a missing file but not a missing directory, so this step is what turns the
    // same call from CantOpen into success. The front is reused to show that an earlier failed
    // open is not remembered.
    std::filesystem::create_directories(folder_.Path() / "later");
    EXPECT_EQ(Await(front.EnsureTablesAsync<Note>()).Results.size(), 1u);
}

TEST_F(AsyncRecordDatabaseTest, WritesShareTheCallersRecordAndLookUpsFindThem) {
    const auto note = NewNote("first", 1);
    EXPECT_EQ(Await(front_.InsertRecordAsync(note)), 1);
    ASSERT_NE(note->Id, 0);  // the generated key reached the caller's object

    // The task works on this very object, so change it only while no call that uses it is still
    // running.
    note->Text = "changed";
    EXPECT_EQ(Await(front_.UpdateRecordAsync(note)), 1);
    EXPECT_EQ(Await(front_.GetByKeyAsync<Note>(note->Id)).Text, "changed");
    EXPECT_EQ(Await(front_.GetFirstMatchAsync<Note>(Where<Note>(Column(&Note::Count) == 1))).Id, note->Id);
    EXPECT_EQ(Await(front_.FindFirstMatchAsync<Note>(Where<Note>(Column(&Note::Text) == "changed")))->Id,
              note->Id);

    EXPECT_EQ(Await(front_.DeleteRecordAsync(note)), 1);
    // For a row that is gone, the Find forms complete with nullopt while the Get forms fail with
    // InvalidOperationError.
    EXPECT_EQ(Await(front_.FindByKeyAsync<Note>(note->Id)), std::nullopt);
    EXPECT_EQ(Await(front_.FindFirstMatchAsync<Note>(Where<Note>(Column(&Note::Count) == 1))), std::nullopt);
    EXPECT_TRUE(FailureOf<InvalidOperationError>(front_.GetByKeyAsync<Note>(note->Id)));
    EXPECT_TRUE(FailureOf<InvalidOperationError>(
        front_.GetFirstMatchAsync<Note>(Where<Note>(Column(&Note::Count) == 1))));

    // No record is no row.
    EXPECT_EQ(Await(front_.InsertRecordAsync(std::shared_ptr<Note>())), 0);
    EXPECT_EQ(Await(front_.UpdateRecordAsync(std::shared_ptr<Note>())), 0);
    EXPECT_EQ(Await(front_.DeleteRecordAsync(std::shared_ptr<Note>())), 0);
}

TEST_F(AsyncRecordDatabaseTest, ManyRecordsAreWrittenInOneSavepointWithTheirKeysShared) {
    auto notes = std::make_shared<std::vector<Note>>(3);
    for (int i = 0; i < 3; ++i) (*notes)[i].Count = i;
    EXPECT_EQ(Await(front_.InsertManyAsync(notes)), 3);
    for (const Note& note : *notes) EXPECT_NE(note.Id, 0);

    for (Note& note : *notes) note.Text = "updated";
    // The update finds its rows by the keys that the insert wrote back into the shared vector.
    EXPECT_EQ(Await(front_.UpdateManyAsync(notes)), 3);
    const auto stored =
        Await(front_.QueryRecordsAsync<Note>("select * from Notes where Text = ?", {std::string("updated")}));
    EXPECT_EQ(stored.size(), 3u);

    // A failing record rolls back the whole call.
    Await(front_.EnsureTablesAsync<Tag>());
    auto tags = std::make_shared<std::vector<Tag>>(2);
    // The first tag could be stored alone; the second breaks the unique rule. The count of 0 below
    // therefore shows that the first insert was undone too.
    for (Tag& tag : *tags) tag.Label = "same";  // a unique column
    EXPECT_TRUE(FailureOf<DatabaseException>(front_.InsertManyAsync(tags)));
    EXPECT_EQ(Await(front_.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Tag")), 0);
    // A null vector is an error, unlike a null single record, which counts as zero rows.
    EXPECT_TRUE(FailureOf<ArgumentError>(front_.InsertManyAsync(std::shared_ptr<std::vector<Note>>())));
}

TEST_F(AsyncRecordDatabaseTest, EnsureTablesReportsEachTypeAndStopsAtTheFirstFailure) {
    const auto empty = Await(front_.EnsureTablesAsync({}));
    EXPECT_TRUE(empty.Results.empty());

    // Note already has its table from SetUp and is still reported.
    const auto both = Await(front_.EnsureTablesAsync<Note, Tag>());
    EXPECT_EQ(both.Results.size(), 2u);
    EXPECT_TRUE(both.Results.contains(std::type_index(typeid(Note))));
    EXPECT_TRUE(both.Results.contains(std::type_index(typeid(Tag))));
    // Results is keyed by type, so naming Tag twice leaves one entry.
    const auto twice = Await(front_.EnsureTablesAsync({Tag::Describe(), Tag::Describe()}));
    EXPECT_EQ(twice.Results.size(), 1u);

    // Tables and indexes share one set of names in SQLite, so this index blocks creating a table
    // called Clash.
    Await(front_.ExecuteSqlAsync("create index Clash on Notes (Count)"));
    // Tag was ensured above; dropping it means that finding the table afterwards proves the
    // failing call created it.
    Await(front_.DropRecordTableAsync<Tag>());
    EXPECT_TRUE(FailureOf<DatabaseException>(front_.EnsureTablesAsync<Tag, Clash>()));
    // The table ensured before the failing one stays.
    EXPECT_EQ(Await(front_.ExecuteSqlScalarAsync<std::int32_t>(
                  "select count(*) from sqlite_master where type = 'table' and name = 'Tag'")),
              1);
}

TEST_F(AsyncRecordDatabaseTest, AScalarIsNeverTimed) {
    const auto database = front_.AcquireDatabase();
    {
        // The inner scope must end before the query is awaited: its task needs this lock, and
        // waiting for it while holding the lock would never finish.
        const auto scope = database->AcquireLock();
        database->SetMeasureTime(true);
    }
    // Long enough that timing it would add whole milliseconds.
    const auto count = Await(
        front_.ExecuteSqlScalarAsync<std::int64_t>("with recursive n(i) as (select 1 union all select i + 1 "
                                                   "from n where i < 2000000) select count(*) from n"));
    EXPECT_EQ(count, 2000000);
    const auto scope = database->AcquireLock();
    // Measuring was switched on above, so a total of 0 after a long query shows that the scalar
    // call adds nothing to it.
    EXPECT_EQ(database->ElapsedMilliseconds(), 0);
}

TEST_F(AsyncRecordDatabaseTest, TheFirstFrontToReachThePoolDecidesHowDatesAreStored) {
    const AsyncRecordDatabase ticks(PathOf("dates.db"), true);
    const AsyncRecordDatabase text(PathOf("dates.db"), false);
    // Awaited first so that this front opens the database. The later front asks for the other date
    // format but gets the same database object, and its note is stored as an integer.
    Await(ticks.EnsureTablesAsync<Note>());
    Await(text.InsertRecordAsync(NewNote("x", 1)));

    EXPECT_EQ(text.AcquireDatabase(), ticks.AcquireDatabase());
    // The column name is quoted because WHEN is an SQL keyword.
    EXPECT_EQ(Await(text.ExecuteSqlScalarAsync<std::string>("select typeof(\"When\") from Notes")),
              "integer");
}

TEST_F(AsyncRecordDatabaseTest, ATransactionCommitsWhole) {
    Await(front_.RunAsTransactionAsync([](RecordDatabase& database) {
        EXPECT_TRUE(database.InTransaction());
        Note one, two;
        database.InsertRecord(one);
        database.InsertRecord(two);
    }));
    EXPECT_EQ(CountNotes(), 2);
    EXPECT_EQ(front_.AcquireDatabase()->TransactionDepth(), 0);
}

TEST_F(AsyncRecordDatabaseTest, AFailedActionRollsBackWholeAndFaultsWithItsOwnException) {
    const std::exception_ptr thrown = std::make_exception_ptr(std::runtime_error("action failed"));
    // Address of the stored exception, valid as long as `thrown` lives, for the identity check
    // further down.
    const std::exception* original = nullptr;
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        original = &e;
    }

    auto failed = front_.RunAsTransactionAsync([thrown](RecordDatabase& database) {
        Note one, two;
        // Both inserts succeed before the throw, so a count of 0 afterwards can come only from the
        // rollback.
        database.InsertRecord(one);
        database.InsertRecord(two);
        std::rethrow_exception(thrown);
    });
    EXPECT_TRUE(FailureOf<std::runtime_error>(std::move(failed)));
    EXPECT_EQ(CountNotes(), 0);

    // The very object the action threw.
    auto again = front_.RunAsTransactionAsync([thrown](RecordDatabase&) { std::rethrow_exception(thrown); });
    asynctest::AwaitReady(again);
    try {
        again.get();
        ADD_FAILURE() << "completed without failing";
    } catch (const std::exception& e) {
        EXPECT_EQ(&e, original);
    }

    // A following transaction starts normally.
    Await(front_.RunAsTransactionAsync([](RecordDatabase& database) {
        Note one;
        database.InsertRecord(one);
    }));
    EXPECT_EQ(CountNotes(), 1);
}

TEST_F(AsyncRecordDatabaseTest, AFailedStartRollsNothingBackAndLaterTransactionsFailUntilTheDepthIsReset) {
    // SQLite is already inside a transaction that the database does not count.
    Await(front_.ExecuteSqlAsync("begin transaction"));
    Await(front_.ExecuteSqlAsync("insert into Notes (Count) values (7)"));

    // SQLite refuses a begin inside a transaction, but the depth has already risen from 0 to 1 and
    // stays there. The next attempt then fails with InvalidOperationError instead of a database
    // error.
    const auto startFailure =
        FailureOf<DatabaseException>(front_.RunAsTransactionAsync([](RecordDatabase&) {}));
    ASSERT_TRUE(startFailure);
    EXPECT_EQ(startFailure->ResultCode(), SqliteResultCode::Error);
    EXPECT_TRUE(FailureOf<InvalidOperationError>(front_.RunAsTransactionAsync([](RecordDatabase&) {})));
    EXPECT_EQ(front_.AcquireDatabase()->TransactionDepth(), 1);
    EXPECT_EQ(CountNotes(), 1);  // nothing was rolled back

    const auto database = front_.AcquireDatabase();
    {
        const auto scope = database->AcquireLock();
        // Brings the depth back to 0 and also ends the transaction opened by hand, which is why
        // the row with Count 7 is gone in the final count.
        database->RollbackTransaction();
    }
    // Runs only after the scope above has released the lock; its success shows that transactions
    // can start again.
    Await(front_.RunAsTransactionAsync([](RecordDatabase&) {}));
    EXPECT_EQ(CountNotes(), 0);
}

TEST_F(AsyncRecordDatabaseTest, TheFrontFormsActionGetsAFrontWhoseOperationsWaitForTheTransaction) {
    // Declared outside the action so the insert can be awaited after the transaction. Awaiting it
    // inside would deadlock: the insert waits for the lock this thread holds, and the thread would
    // wait for the insert.
    std::future<std::int32_t> started;
    Await(front_.RunAsTransactionAsync([&started](const AsyncRecordDatabase& front) {
        // Asking for a query takes the pool's lock and, again, the database's lock this thread holds.
        const auto query = front.RecordsOf<Note>();
        // Compares addresses: the front handed to the action must lead to the same pooled database
        // that runs the transaction.
        EXPECT_EQ(&query.Inner().Database(), front.AcquireDatabase().get());
        EXPECT_TRUE(front.AcquireDatabase()->InTransaction());
        started = front.InsertRecordAsync(NewNote("after", 1));  // waits for the lock; never awaited here
    }));
    // The transaction has ended and given up the lock, so the insert can now run, outside that
    // transaction.
    EXPECT_EQ(Await(std::move(started)), 1);
    EXPECT_EQ(CountNotes(), 1);
}

}  // namespace
}  // namespace quillmere::mapping
