/*
 * Tests queries that are composed step by step and run asynchronously. The fixture stores five
 * notes in an unsorted order, so filtering, sorting, skipping and limiting each show in the
 * results. Other tests cover the lifetime of the database behind a query: the pool's CloseAll
 * closes it, queries made earlier then fail through their futures, and a new query from the front
 * opens the file again. A query needs a lockable database, because its task takes that database's
 * lock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/AsyncRecordQuery.h"
#include "mapping/DatabasePool.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/MappingErrors.h"
#include "mapping/QueryExpressionBuilder.h"
#include "mapping/RecordDatabase.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::FailureOf;
using asynctest::Note;

// Keeps the order of the notes, so comparing the result checks sorting as well as content.
std::vector<std::int32_t> CountsOf(const std::vector<Note>& notes) {
    std::vector<std::int32_t> counts;
    for (const Note& note : notes) counts.push_back(note.Count);
    return counts;
}

class AsyncRecordQueryTest : public asynctest::PooledDatabaseTest {
  protected:
    void SetUp() override {
        Await(front_.EnsureTablesAsync<Note>());
        auto notes = std::make_shared<std::vector<Note>>(5);
        // Multiplying by 3 modulo 5 yields each value from 0 to 4 once but out of order, so a sort
        // that did nothing would be noticed.
        for (std::int32_t i = 0; i < 5; ++i) (*notes)[i].Count = (i * 3) % 5;  // 0 3 1 4 2
        Await(front_.InsertManyAsync(notes));
    }

    AsyncRecordDatabase front_{PathOf(), false};
};

TEST_F(AsyncRecordQueryTest, ComposingLeavesTheSourceUnchangedAndBothRun) {
    const auto all = front_.RecordsOf<Note>();
    // Above 0 leaves 3 1 4 2, sorting gives 1 2 3 4, and the limit keeps 1 2 3.
    const auto composed =
        all.Matching(Where<Note>(Column(&Note::Count) > 0)).SortBy(By(&Note::Count)).LimitTo(3);

    EXPECT_EQ(CountsOf(Await(composed.ToRecordListAsync())), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(CountsOf(Await(all.ToRecordListAsync())), (std::vector<std::int32_t>{0, 3, 1, 4, 2}));
    EXPECT_EQ(Await(all.CountRowsAsync()), 5);
    // Four notes match the filter; the count respects the limit and gives 3.
    EXPECT_EQ(Await(composed.CountRowsAsync()), 3);

    const auto descending = all.SortByDescending(By(&Note::Count)).SkipOver(1);
    EXPECT_EQ(CountsOf(Await(descending.ToRecordListAsync())), (std::vector<std::int32_t>{3, 2, 1, 0}));
    // Positions count from after the skipped row: in 3 2 1 0, index 2 is 1.
    EXPECT_EQ(Await(descending.RowAtAsync(2)).Count, 1);
    EXPECT_EQ(Await(descending.FirstRowAsync()).Count, 3);
    EXPECT_EQ(Await(descending.FirstRowOrDefaultAsync())->Count, 3);
}

TEST_F(AsyncRecordQueryTest, MissingRowsFaultAsTheQueryDoes) {
    const auto none = front_.RecordsOf<Note>().Matching(Where<Note>(Column(&Note::Count) > 100));
    EXPECT_TRUE(FailureOf<InvalidOperationError>(none.FirstRowAsync()));
    EXPECT_EQ(Await(none.FirstRowOrDefaultAsync()), std::nullopt);
    EXPECT_TRUE(Await(none.ToRecordListAsync()).empty());

    const auto all = front_.RecordsOf<Note>();
    // Five rows have indexes 0 to 4, so 5 is merely a missing row, while a negative index is a bad
    // argument whatever the table holds.
    EXPECT_TRUE(FailureOf<InvalidOperationError>(all.RowAtAsync(5)));
    EXPECT_TRUE(FailureOf<ArgumentError>(all.RowAtAsync(-1)));
}

TEST_F(AsyncRecordQueryTest, AQueryOnADatabaseWithoutALockFaultsWithABadCast) {
    // Opens the file whose table SetUp created, so the missing lock is what makes the query fail,
    // not a missing table.
    RecordDatabase plain(PathOf(), false);
    const AsyncRecordQuery<Note> query{RecordQuery<Note>(plain)};
    EXPECT_TRUE(FailureOf<std::bad_cast>(query.CountRowsAsync()));
}

TEST_F(AsyncRecordQueryTest, AQueryOnAClosedDatabaseFailsAndAFreshOneWorks) {
    const auto stale = front_.RecordsOf<Note>();
    DatabasePool::Shared().CloseAll();

    EXPECT_TRUE(FailureOf<DatabaseException>(stale.CountRowsAsync()));
    // The front obtains a newly opened database here; the five rows are still in the file.
    EXPECT_EQ(Await(front_.RecordsOf<Note>().CountRowsAsync()), 5);
}

TEST_F(AsyncRecordQueryTest, AHandWrappedQueryKeepsItsDatabaseAndFailsCleanlyAfterCloseAll) {
    // Wrapped by each constructor from a query built on the pooled database.
    const auto wrap = [](const std::shared_ptr<LockableRecordDatabase>& database, bool passDatabase) {
        const auto scope = database->AcquireLock();  // its map cache is shared with running tasks
        return passDatabase ? AsyncRecordQuery<Note>(database->RecordsOf<Note>(), database)
                            : AsyncRecordQuery<Note>(database->RecordsOf<Note>());
    };
    // The second round acquires its database after the first has called CloseAll, so it starts
    // with an open one again.
    for (const bool passDatabase : {false, true}) {
        SCOPED_TRACE(passDatabase ? "with its database" : "query only");
        // Held in an optional so that reset() can destroy the wrapper while its task and the
        // composed query live on.
        std::optional<AsyncRecordQuery<Note>> wrapped = wrap(front_.AcquireDatabase(), passDatabase);
        const auto composed = wrapped->Matching(Where<Note>(Column(&Note::Count) > 2));
        EXPECT_EQ(Await(wrapped->CountRowsAsync()), 5);
        // Only the counts 3 and 4 are above 2.
        EXPECT_EQ(Await(composed.CountRowsAsync()), 2);

        DatabasePool::Shared().CloseAll();  // the pool lets go of the database
        EXPECT_TRUE(FailureOf<DatabaseException>(wrapped->CountRowsAsync()));
        auto pending = wrapped->ToRecordListAsync();
        wrapped.reset();  // a running task keeps what it uses, too
        EXPECT_TRUE(FailureOf<DatabaseException>(std::move(pending)));
        // The composed query must hold the database itself, as the query it was made from no
        // longer exists.
        EXPECT_TRUE(FailureOf<DatabaseException>(composed.FirstRowAsync()));
    }
}

TEST_F(AsyncRecordQueryTest, RecordsOfThrowsAtTheCallWhenTheFileCannotBeOpened) {
    const AsyncRecordDatabase unreachable(PathOf("missing/x.db"), false);
    // Building the query already needs the opened database, so the failure is thrown here and
    // there is no future to carry it.
    EXPECT_THROW(unreachable.RecordsOf<Note>(), DatabaseException);
}

}  // namespace
}  // namespace quillmere::mapping
