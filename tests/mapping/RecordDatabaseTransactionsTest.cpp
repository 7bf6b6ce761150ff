#include <gtest/gtest.h>
#include <sqlite3.h>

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
        EXPECT_EQ(sqlite3_get_autocommit(db_->Handle()) != 0, depth == 0) << where;
    }
    std::int32_t Rows() const { return db_->ExecuteSqlScalar<std::int32_t>("select count(*) from t"); }

    std::unique_ptr<RecordDatabase> db_;
};

enum class Op { Start, Mark, Release, RollbackTo, Rollback, Commit };
enum class Outcome { Ok, InvalidOperation, Argument };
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
        std::vector<std::string> names;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            const std::string where = std::string(scenario.name) + ", step " + std::to_string(i);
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
                EXPECT_EQ(step.outcome, Outcome::Ok) << where;
            } catch (const InvalidOperationError&) {
                EXPECT_EQ(step.outcome, Outcome::InvalidOperation) << where;
            } catch (const ArgumentError& e) {
                EXPECT_EQ(step.outcome, Outcome::Argument) << where;
                EXPECT_EQ(e.ParamName(), "savepoint");
            }
            ExpectDepth(step.depthAfter, where);
        }
    }
}

TEST_F(TransactionTest, MalformedSavepointNamesChangeNothing) {
    const std::string open = db_->MarkSavepoint();
    for (const char* bad : {"noletter", "Dx1", "xD1", "spD", "sp1Dx", "sp1D0x", "sp1D-1", "sp1D1"}) {
        EXPECT_THROW(db_->ReleaseSavepoint(bad), ArgumentError) << bad;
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
    db_->CloseDatabase();
    db_ = Open();
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int32_t>("select sum(x) from t"), 5);
}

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
        db_->SetLockWaitTimeout(TimeSpan());
        reader_ = Open();
        readerRows_.emplace(reader_->QueryRecordsLazily(reader_->MapType<ExistingColumn>(), "select x from t"));
        readerAt_.emplace(readerRows_->begin());
        ASSERT_NE(*readerAt_, readerRows_->end());
    }

    std::unique_ptr<RecordDatabase> reader_;
    std::optional<LazyRecordSequence<std::any>> readerRows_;
    std::optional<LazyRecordSequence<std::any>::Iterator> readerAt_;
};

TEST_F(BusyTransactionTest, FailedCommitRollsBackSoDepthAndSqliteAgree) {
    db_->StartTransaction();
    db_->ExecuteSql("insert into t values (3)");
    const auto e = Thrown<DatabaseException>([&] { db_->CommitTransaction(); });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Busy);
    ExpectDepth(0, "after the failed commit");
    readerAt_.reset();
    EXPECT_EQ(Rows(), 2);
    EXPECT_NO_THROW(db_->StartTransaction());
}

TEST_F(BusyTransactionTest, FailedReleaseOfTheOutermostSavepointReachesTheCaller) {
    const auto e = Thrown<DatabaseException>([&] {
        db_->RunAsTransaction([&] { db_->ExecuteSql("insert into t values (3)"); });
    });
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Busy);
    ExpectDepth(0, "after the failed release");
    readerAt_.reset();
    EXPECT_EQ(Rows(), 2);
}

}  // namespace
}  // namespace quillmere::mapping
