/*
 * Checks how failures of asynchronous database calls reach the caller. One test starts calls that
 * fail for different reasons and expects the futures to deliver the matching exception types; the
 * other sends prepared exceptions through both forms of transaction action and expects the same
 * objects back, not copies. The fixture creates its two tables before a test begins, so a missing
 * table cannot be the cause of a failure. Identity is judged by address, which works because the
 * prepared exception_ptr keeps its exception alive while the addresses are compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/MappingErrors.h"
#include "mapping/QueryExpressionBuilder.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::AwaitReady;
using asynctest::FailureOf;
using asynctest::Note;

// A record whose label the table requires.
struct Labelled {
    std::int64_t Id = 0;
    std::optional<std::string> Label;

    static const RecordDescription& Describe() {
        static const RecordDescription description =
            RecordDescription::For<Labelled>("Labelled")
                .Property(QUILLMERE_MEMBER(Labelled, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Labelled, Label), RequiredColumnAttribute{})
                .Build();
        return description;
    }
};

// The address of the exception the future fails with, or null when it completes.
template <class T>
const void* ThrownObject(std::future<T> future) {
    AwaitReady(future);
    try {
        future.get();
    } catch (const std::exception& e) {
        return &e;
    }
    return nullptr;
}

// The address of the object that `thrown` holds.
const void* ObjectOf(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return &e;
    }
}

class AsyncErrorsTest : public asynctest::PooledDatabaseTest {
  protected:
    void SetUp() override { asynctest::Await(front_.EnsureTablesAsync<Note, Labelled>()); }

    AsyncRecordDatabase front_{PathOf(), false};
};

TEST_F(AsyncErrorsTest, EachKindOfFailureArrivesOnlyThroughTheFutureAsItsOwnType) {
    // Every call returns a future without throwing; the failure is the synchronous operation's.
    auto database = front_.ExecuteSqlAsync("this is not SQL");
    // Label starts as an empty optional, so the default record violates its required column.
    auto required = front_.InsertRecordAsync(std::make_shared<Labelled>());
    auto notSupported = front_.FindFirstMatchAsync<Note>(Where<Note>(Column(&Note::Count) + 1 == 2));
    auto noRecords = front_.InsertManyAsync(std::shared_ptr<std::vector<Note>>());
    auto noRow = front_.GetByKeyAsync<Note>(std::int64_t{42});
    auto negativeIndex = front_.RecordsOf<Note>().RowAtAsync(-1);
    // The front is a temporary that is gone at the end of this statement, so the task must deliver
    // its failure without it.
    auto unopenable = AsyncRecordDatabase(PathOf("missing/x.db"), false).ExecuteSqlAsync("select 1");

    const auto databaseFailure = FailureOf<DatabaseException>(std::move(database));
    ASSERT_TRUE(databaseFailure);
    EXPECT_EQ(databaseFailure->ResultCode(), SqliteResultCode::Error);
    const auto requiredFailure = FailureOf<RequiredValueException>(std::move(required));
    ASSERT_TRUE(requiredFailure);
    ASSERT_NE(requiredFailure->MissingColumns(), nullptr);
    // Label is the one column marked required, and it is the one left unset.
    EXPECT_EQ(requiredFailure->MissingColumns()->size(), 1u);
    EXPECT_TRUE(FailureOf<NotSupportedError>(std::move(notSupported)));
    const auto argumentFailure = FailureOf<ArgumentError>(std::move(noRecords));
    ASSERT_TRUE(argumentFailure);
    EXPECT_EQ(argumentFailure->ParamName(), "records");
    EXPECT_TRUE(FailureOf<InvalidOperationError>(std::move(noRow)));
    EXPECT_TRUE(FailureOf<ArgumentError>(std::move(negativeIndex)));
    const auto openFailure = FailureOf<DatabaseException>(std::move(unopenable));
    ASSERT_TRUE(openFailure);
    EXPECT_EQ(openFailure->ResultCode(), SqliteResultCode::CantOpen);
}

TEST_F(AsyncErrorsTest, TheFutureRethrowsTheVeryObjectTheWorkThrew) {
    struct Case {
        const char* name;
        std::exception_ptr thrown;
    };
    const std::vector<Case> cases{
        {"database", std::make_exception_ptr(DatabaseException(SqliteResultCode::Full, "full"))},
        {"required value",
         std::make_exception_ptr(RequiredValueException::Create(SqliteResultCode::Constraint, "NOT NULL"))},
        {"not supported", std::make_exception_ptr(NotSupportedError("no such kind"))},
        {"argument", std::make_exception_ptr(ArgumentError("bad", "value"))},
        {"invalid operation", std::make_exception_ptr(InvalidOperationError("not now"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::exception_ptr thrown = c.thrown;
        // The lambda's parameter type selects the overload: RecordDatabase& here, const
        // AsyncRecordDatabase& in the next call. Both must pass the exception on unchanged.
        const auto fromDatabaseForm = ThrownObject(
            front_.RunAsTransactionAsync([thrown](RecordDatabase&) { std::rethrow_exception(thrown); }));
        const auto fromFrontForm = ThrownObject(front_.RunAsTransactionAsync(
            [thrown](const AsyncRecordDatabase&) { std::rethrow_exception(thrown); }));
        EXPECT_EQ(fromDatabaseForm, ObjectOf(thrown));
        EXPECT_EQ(fromFrontForm, ObjectOf(thrown));
    }
}

}  // namespace
}  // namespace quillmere::mapping
