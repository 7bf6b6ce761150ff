/*
 * Checks that the transaction depth kept by the layer never drifts from SQLite's own state,
 * whatever succeeds or fails. A table of steps covers plain use of transactions and savepoints;
 * further fixtures provoke a commit that is refused because another connection reads, and a write
 * that finds the file full. After each operation the tests compare TransactionDepth with SQLite's
 * autocommit flag, then count rows to see what was kept. In the failing cases the first error has
 * to reach the caller, even when a rollback runs after it and finds nothing left to undo.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "mapping/AsyncRecordDatabase.h"
#include "tests/mapping/AsyncTestSupport.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;
using testing::Thrown;

class TransactionTest : public DatabaseTest {
protected:
    void SetUp() override {
        db_ = Open();
        db_->ExecuteSql("create table t (x integer)");
    }
    // The depth and SQLite's own view must agree after every operation.
    void ExpectDepth(std::int32_t depth, const std::string& where) const {
        EXPECT_EQ(db_->TransactionDepth(), depth) << where;
        // Autocommit is on exactly when neither a transaction nor a savepoint is open, so it must
        // be on at depth 0 and off at every other depth.
        EXPECT_EQ(sqlite3_get_autocommit(db_->Handle()) != 0, depth == 0) << where;
    }
    std::int32_t Rows() const { return db_->ExecuteSqlScalar<std::int32_t>("select count(*) from t"); }

    std::unique_ptr<RecordDatabase> db_;
};

enum class Op { Start, Mark, Release, RollbackTo, Rollback, Commit };
enum class Outcome { Ok, InvalidOperation, Argument };
// One operation and what must hold after it. The savepoint index means nothing to the other
// operations, which pass 0.
struct Step {
    Op op;
    int savepoint;  // index of an earlier Mark's name, for Release and RollbackTo
    std::int32_t depthAfter;
    Outcome outcome = Outcome::Ok;
};
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// The scenarios run on one connection, so each has to end at depth 0 for the next to start clean.
// In the nested one, three marks reach depth 3; releasing name 1 also ends name 2 inside it and
// leaves depth 1, so releasing name 2 is then an argument error. Rolling back to name 0 ends that
// savepoint too, which gives depth 0.
TEST_F(TransactionTest, SavepointStateTable) {
    const Scenario scenarios[] = {
        {"start twice", {{Op::Start, 0, 1}, {Op::Start, 0, 1, Outcome::InvalidOperation}, {Op::Commit, 0, 0}}},
        {"nothing open", {{Op::Commit, 0, 0}, {Op::Rollback, 0, 0}}},
        {"outermost savepoint", {{Op::Mark, 0, 1}, {Op::Release, 0, 0}, {Op::Release, 0, 0, Outcome::Argument}}},
        {"nested savepoints",
         {{Op::Mark, 0, 1},
          {Op::Mark, 0, 2},
          {Op::Mark, 0, 3},
          {Op::Release, 1, 1},
          {Op::Release, 2, 1, Outcome::Argument},
          {Op::RollbackTo, 0, 0}}},
        {"savepoint in a transaction", {{Op::Start, 0, 1}, {Op::Mark, 0, 2}, {Op::RollbackTo, 0, 1}, {Op::Commit, 0, 0}}},
        {"full rollback", {{Op::Mark, 0, 1}, {Op::Mark, 0, 2}, {Op::Rollback, 0, 0}, {Op::Start, 0, 1}, {Op::Rollback, 0, 0}}},
    };
    for (const Scenario& scenario : scenarios) {
        // Names in the order of the marks, so a step's index picks the savepoint. A name stays in
        // the list after its savepoint has ended, which is how a stale one gets used again.
        std::vector<std::string> names;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            const std::string where = std::string(scenario.name) + ", step " + std::to_string(i);
            // Taken before the operation, because a savepoint's name ends in the depth at which it
            // was made: the first mark ends in D0, one inside it in D1.
            const std::int32_t before = db_->TransactionDepth();
            try {
                switch (step.op) {
                    case Op::Start: db_->StartTransaction(); break;
                    case Op::Mark:
                        names.push_back(db_->MarkSavepoint());
                        EXPECT_TRUE(names.back().ends_with("D" + std::to_string(before))) << where << names.back();
                        break;
                    case Op::Release: db_->ReleaseSavepoint(names.at(step.savepoint)); break;
                    case Op::RollbackTo: db_->RollbackToSavepoint(names.at(step.savepoint)); break;
                    case Op::Rollback: db_->RollbackTransaction(); break;
                    case Op::Commit: db_->CommitTransaction(); break;
                }
                // Reached only if nothing was thrown, so a step that should have failed is caught
                // here.
                EXPECT_EQ(step.outcome, Outcome::Ok) << where;
            } catch (const InvalidOperationError&) {
                EXPECT_EQ(step.outcome, Outcome::InvalidOperation) << where;
            } catch (const ArgumentError& e) {
                EXPECT_EQ(step.outcome, Outcome::Argument) << where;
                EXPECT_EQ(e.ParamName(), "savepoint");
            }
            // Checked after refused operations too: they must leave the depth as it was.
            ExpectDepth(step.depthAfter, where);
        }
    }
}

// The open savepoint was made at depth 0, so the current depth is 1. The last name, sp1D1, has the
// right form but gives depth 1, where no savepoint has been made yet; the others fail on their
// form.
TEST_F(TransactionTest, MalformedSavepointNamesChangeNothing) {
    const std::string open = db_->MarkSavepoint();
    for (const char* bad : {"noletter", "Dx1", "xD1", "spD", "sp1Dx", "sp1D0x", "sp1D-1", "sp1D1"}) {
        EXPECT_THROW(db_->ReleaseSavepoint(bad), ArgumentError) << bad;
        // With true as second argument the same bad name is passed over in silence, and still
        // nothing is rolled back.
        EXPECT_NO_THROW(db_->RollbackToSavepoint(bad, true)) << bad;
        ExpectDepth(1, bad);
    }
    db_->ReleaseSavepoint(open);
    ExpectDepth(0, "released");
}

TEST_F(TransactionTest, RollingBackToASavepointKeepsEarlierWorkAndCommitsLater) {
    db_->StartTransaction();
    db_->ExecuteSql("insert into t values (1)");
    const std::string savepoint = db_->MarkSavepoint();
    db_->ExecuteSql("insert into t values (2)");
    // Undoes the 2 but leaves the transaction open, so the commit below still has the 1 to store.
    db_->RollbackToSavepoint(savepoint);
    db_->CommitTransaction();
    EXPECT_EQ(Rows(), 1);

    // Rolling back to an outermost savepoint must not leave a transaction behind that swallows
    // later work.
    const std::string outer = db_->MarkSavepoint();
    db_->ExecuteSql("insert into t values (3)");
    db_->RollbackToSavepoint(outer);
    ExpectDepth(0, "after rollback to the outermost savepoint");
    db_->RunAsTransaction([&] { db_->ExecuteSql("insert into t values (4)"); });
    // Reopening shows what really reached the file. A transaction left open by the rollback above
    // would have taken the 4 with it on closing.
    db_->CloseDatabase();
    db_ = Open();
    // 1 and 4 were committed, while 2 and 3 were rolled back.
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int32_t>("select sum(x) from t"), 5);
}

// Not derived from std::exception, so it gets through only if the transaction code catches and
// rethrows without regard to type.
struct ActionFailure {
    int code;
};

TEST_F(TransactionTest, RunAsTransactionRollsEverythingBackAndRethrowsTheSameObject) {
    db_->RunAsTransaction([&] { db_->ExecuteSql("insert into t values (1)"); });
    EXPECT_EQ(Rows(), 1);
    ExpectDepth(0, "committed");

    std::exception_ptr thrown;
    try {
        db_->RunAsTransaction([&] {
            db_->ExecuteSql("insert into t values (2)");
            // The pointer is kept so that it can be compared later. Two exception pointers are
            // equal only if they refer to the same object, so a copy or a wrapper would be
            // noticed.
            thrown = std::make_exception_ptr(ActionFailure{7});
            std::rethrow_exception(thrown);
        });
        ADD_FAILURE() << "no exception";
    } catch (const ActionFailure&) {
        EXPECT_EQ(std::current_exception(), thrown);
    }
    ExpectDepth(0, "after the failed action");
    EXPECT_EQ(Rows(), 1);

    db_->StartTransaction();
    db_->ExecuteSql("insert into t values (3)");
    // Run inside an open transaction, a failing action takes the outer one with it: the 3 inserted
    // before the call is gone as well, and depth goes from 1 straight to 0.
    EXPECT_THROW(db_->RunAsTransaction([] { throw ActionFailure{8}; }), ActionFailure);
    ExpectDepth(0, "outer transaction rolled back too");
    EXPECT_EQ(Rows(), 1);
}

// A second connection reading the table holds a shared lock, so the first cannot commit.
class BusyTransactionTest : public TransactionTest {
protected:
    void SetUp() override {
        TransactionTest::SetUp();
        db_->ExecuteSql("insert into t values (1)");
        db_->ExecuteSql("insert into t values (2)");
        // No waiting, so the refused commit reports busy at once.
        db_->SetLockWaitTimeout(TimeSpan());
        reader_ = Open();
        readerRows_.emplace(reader_->QueryRecordsLazily(reader_->MapType<ExistingColumn>(), "select x from t"));
        // Taking the first row leaves the select in the middle of its run, and it is the
        // unfinished read that keeps the shared lock.
        readerAt_.emplace(readerRows_->begin());
        ASSERT_NE(*readerAt_, readerRows_->end());
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // iterator goes before its sequence and the sequence before the connection.
    std::unique_ptr<RecordDatabase> reader_;
    std::optional<LazyRecordSequence<std::any>> readerRows_;
    std::optional<LazyRecordSequence<std::any>::Iterator> readerAt_;
};

// The insert succeeds beside a reader; only the commit needs the file to itself. SQLite keeps a
// transaction open after a busy commit, so the layer has to roll it back, or its depth of 0 would
// contradict SQLite.
TEST_F(BusyTransactionTest, FailedCommitRollsBackSoDepthAndSqliteAgree) {
    db_->StartTransaction();
    db_->ExecuteSql("insert into t values (3)");
    const auto e = Thrown<DatabaseException>([&] { db_->CommitTransaction(); });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Busy);
    ExpectDepth(0, "after the failed commit");
    readerAt_.reset();
    EXPECT_EQ(Rows(), 2);
    // Would be refused if either side still believed a transaction was open.
    EXPECT_NO_THROW(db_->StartTransaction());
}

// RunAsTransaction works through a savepoint here. Releasing the outermost savepoint is a commit
// for SQLite, so it meets the same lock and fails in the same way.
TEST_F(BusyTransactionTest, FailedReleaseOfTheOutermostSavepointReachesTheCaller) {
    const auto e = Thrown<DatabaseException>([&] {
        db_->RunAsTransaction([&] { db_->ExecuteSql("insert into t values (3)"); });
    });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Busy);
    ExpectDepth(0, "after the failed release");
    readerAt_.reset();
    EXPECT_EQ(Rows(), 2);
}

// A large text, and the same with a key that each insert stores in a savepoint of its own.
struct Bulky {
    std::optional<std::string> Text;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Bulky>("Bulky").Property(QUILLMERE_MEMBER(Bulky, Text)).Build();
        return d;
    }
};
struct KeyedBulky {
    std::int32_t Id = 0;
    std::optional<std::string> Text;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<KeyedBulky>("KeyedBulky")
                .Property(QUILLMERE_MEMBER(KeyedBulky, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(KeyedBulky, Text))
                .Build();
        return d;
    }
};

// Keeps the file from growing beyond its present size.
void CapAtCurrentSize(RecordDatabase& db) {
    const auto pages = db.ExecuteSqlScalar<std::int32_t>("pragma page_count");
    db.ExecuteSqlScalar<std::int32_t>("pragma max_page_count = " + std::to_string(pages));
}

// A record whose text needs many new pages.
template <class T>
T Huge() {
    T record;
    // With pages of 4096 bytes, SQLite's usual size, this text takes about 25 pages, far more than
    // the free room in a small table's page.
    record.Text = std::string(100'000, 'x');
    return record;
}

// SQLite cannot grow the file: a write that needs a page fails with SQLITE_FULL, and SQLite rolls
// the whole transaction back itself.
class FullDatabaseTest : public TransactionTest {
protected:
    // The tables and the first row must come before the cap, because a new table needs a page of
    // its own.
    void SetUp() override {
        TransactionTest::SetUp();
        db_->EnsureTable<Bulky>();
        db_->EnsureTable<KeyedBulky>();
        db_->ExecuteSql("insert into t values (1)");
        CapAtCurrentSize(*db_);
    }
};

TEST_F(FullDatabaseTest, TheFullFailureReachesTheCallerWhateverRollsBackAfterIt) {
    // Each case meets the full file by another route, and several roll back afterwards. By then
    // SQLite has already ended the transaction, so a rollback that complained about this would
    // replace the error the caller needs to see.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"InsertMany", [&] { db_->InsertMany(std::vector<Bulky>{Bulky{}, Huge<Bulky>()}); }},
        {"InsertMany in a transaction",
         [&] {
             db_->StartTransaction();
             // A small row fits into the page that t already has, so it succeeds and must then
             // vanish with the rest.
             db_->ExecuteSql("insert into t values (2)");
             db_->InsertMany(std::vector<Bulky>{Huge<Bulky>()});
         }},
        {"RunAsTransaction",
         [&] {
             db_->RunAsTransaction([&] {
                 db_->ExecuteSql("insert into t values (2)");
                 db_->ExecuteSql("insert into Bulky values (?)", {std::string(100'000, 'y')});
             });
         }},
        {"an insert storing its key in a savepoint",
         [&] {
             KeyedBulky record = Huge<KeyedBulky>();
             db_->InsertRecord(record);
         }},
        {"caller rolls back",
         [&] {
             db_->StartTransaction();
             try {
                 Bulky record = Huge<Bulky>();
                 db_->InsertRecord(record);
             } catch (...) {
                 // Nothing is open in SQLite any more, so this has to pass quietly for the rethrow
                 // to be reached.
                 db_->RollbackTransaction();
                 throw;
             }
         }},
        {"caller rolls back to its savepoint",
         [&] {
             db_->StartTransaction();
             const std::string savepoint = db_->MarkSavepoint();
             try {
                 Bulky record = Huge<Bulky>();
                 db_->InsertRecord(record);
             } catch (...) {
                 db_->RollbackToSavepoint(savepoint);
                 throw;
             }
         }},
    };
    for (const auto& [name, run] : cases) {
        const auto e = Thrown<DatabaseException>(run);
        EXPECT_EQ(e.ResultCode(), SqliteResultCode::Full) << name << ": " << e.what();
        ExpectDepth(0, name);
        // Only the row from SetUp is left; the 2 that some cases insert is gone.
        EXPECT_EQ(Rows(), 1) << name;
        EXPECT_EQ(db_->ExecuteSqlScalar<std::int32_t>("select count(*) from Bulky"), 0) << name;
    }
    // Nothing is left behind that would swallow later work.
    db_->RunAsTransaction([&] { db_->ExecuteSql("insert into t values (3)"); });
    EXPECT_EQ(Rows(), 2);
}

// Unlike a rollback, a release or a commit promises that the work is kept. As SQLite has already
// thrown it away, both must fail, but they still bring the depth back to 0 so that the connection
// can be used again.
TEST_F(FullDatabaseTest, ReleasingOrCommittingWhatSqliteRolledBackFails) {
    const std::string savepoint = db_->MarkSavepoint();
    Bulky record = Huge<Bulky>();
    EXPECT_THROW(db_->InsertRecord(record), DatabaseException);
    EXPECT_THROW(db_->ReleaseSavepoint(savepoint), DatabaseException);
    ExpectDepth(0, "after the release");

    db_->StartTransaction();
    EXPECT_THROW(db_->InsertRecord(record), DatabaseException);
    EXPECT_THROW(db_->CommitTransaction(), DatabaseException);
    ExpectDepth(0, "after the commit");
}

class FullPooledDatabaseTest : public asynctest::PooledDatabaseTest {};

TEST_F(FullPooledDatabaseTest, TheAsynchronousTransactionFailsWithTheFullFailure) {
    {
        // A connection of its own creates the table and is gone before the asynchronous front
        // starts.
        RecordDatabase setup(PathOf(), false);
        setup.EnsureTable<Bulky>();
    }
    const AsyncRecordDatabase front(PathOf(), false);
    const auto e =
        asynctest::FailureOf<DatabaseException>(front.RunAsTransactionAsync([](RecordDatabase& db) {
            // Set inside the action, since the limit applies only to the connection on which it is
            // set.
            CapAtCurrentSize(db);
            Bulky record = Huge<Bulky>();
            db.InsertRecord(record);
        }));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ResultCode(), SqliteResultCode::Full) << e->what();
    EXPECT_EQ(asynctest::Await(front.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Bulky")), 0);
}

}  // namespace
}  // namespace quillmere::mapping
