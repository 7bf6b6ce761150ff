#pragma once

// A typed query whose terminal operations run as tasks on its database's serial queue, each holding
// the database's lock for the whole run. Composing runs at once in the caller's thread, touches no
// database and takes no lock; every composition returns a new query and leaves this one unchanged.
//
// A query keeps what it reads through alive, as long as it and its tasks live: its database object
// (which the pool may close meanwhile: then its tasks fail as work on a closed database does) and,
// when it was given one, its table map.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "mapping/DatabaseTask.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/QueryExpression.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordDescription.h"
#include "mapping/RecordQuery.h"
#include "mapping/RecordTableMap.h"
#include "mapping/TaskScheduler.h"

namespace quillmere::mapping {

class AsyncRecordDatabase;

template <DescribedRecord T>
class AsyncRecordQuery {
  public:
    // `inner` must run on a LockableRecordDatabase, else every task fails with std::bad_cast.
    // `database` is the object to keep alive; when it is not given, a LockableRecordDatabase owned
    // through a std::shared_ptr (as the pool's are) is kept alive through that ownership.
    explicit AsyncRecordQuery(RecordQuery<T> inner, std::shared_ptr<RecordDatabase> database = {})
        : inner_(std::move(inner)),
          database_(database ? std::move(database) : SharedOwnerOf(inner_.Database())) {}

    const RecordQuery<T>& Inner() const { return inner_; }

    // ---- Composition ----
    AsyncRecordQuery Matching(const ExpressionPtr& predicate) const {
        return Wrap(inner_.Matching(predicate));
    }
    AsyncRecordQuery SkipOver(std::int32_t n) const { return Wrap(inner_.SkipOver(n)); }
    AsyncRecordQuery LimitTo(std::int32_t n) const { return Wrap(inner_.LimitTo(n)); }
    AsyncRecordQuery SortBy(const ExpressionPtr& key) const { return Wrap(inner_.SortBy(key)); }
    AsyncRecordQuery SortByDescending(const ExpressionPtr& key) const {
        return Wrap(inner_.SortByDescending(key));
    }

    // ---- Tasks; failures arrive through the future, as the exception the query threw ----

    // All rows, read in the query's order.
    std::future<std::vector<T>> ToRecordListAsync() const {
        return Start([](const RecordQuery<T>& query) {
            std::vector<T> rows;
            for (T& row : query) rows.push_back(std::move(row));
            return rows;
        });
    }
    std::future<std::int32_t> CountRowsAsync() const {
        return Start([](const RecordQuery<T>& query) { return query.CountRows(); });
    }
    // InvalidOperationError when there is no such row, ArgumentError for a negative index.
    std::future<T> RowAtAsync(std::int32_t index) const {
        return Start([index](const RecordQuery<T>& query) { return query.RowAt(index); });
    }
    // InvalidOperationError when there is no row.
    std::future<T> FirstRowAsync() const {
        return Start([](const RecordQuery<T>& query) { return query.FirstRow(); });
    }
    // No value when there is no row.
    std::future<std::optional<T>> FirstRowOrDefaultAsync() const {
        return Start([](const RecordQuery<T>& query) { return query.FirstRowOrDefault(); });
    }

  private:
    friend class AsyncRecordDatabase;

    // A query read through a map of its own, which it keeps alive with its database.
    AsyncRecordQuery(RecordQuery<T> inner, std::shared_ptr<RecordDatabase> database,
                     std::shared_ptr<const RecordTableMap> map)
        : inner_(std::move(inner)), database_(std::move(database)), map_(std::move(map)) {}

    static std::shared_ptr<RecordDatabase> SharedOwnerOf(RecordDatabase& database) {
        auto* lockable = dynamic_cast<LockableRecordDatabase*>(&database);
        if (lockable == nullptr) return nullptr;
        return lockable->weak_from_this().lock();
    }

    AsyncRecordQuery Wrap(RecordQuery<T> inner) const {
        return AsyncRecordQuery(std::move(inner), database_, map_);
    }

    // The task keeps a copy of this query, and so what it reads through, until it ends.
    template <class Work>
    auto Start(Work work) const {
        auto* database = dynamic_cast<LockableRecordDatabase*>(&inner_.Database());
        auto run = [query = *this, work = std::move(work)](RecordDatabase&) { return work(query.inner_); };
        if (database == nullptr) {
            return TaskScheduler::Default().Run(
                []() -> std::invoke_result_t<decltype(run)&, RecordDatabase&> { throw std::bad_cast(); });
        }
        // Shares the ownership of database_; owns nothing for a database that its caller owns.
        std::shared_ptr<LockableRecordDatabase> locked(database_, database);
        return StartDatabaseTask(
            database->Queue(), [locked = std::move(locked)] { return TryLock(locked); }, std::move(run));
    }

    RecordQuery<T> inner_;
    std::shared_ptr<RecordDatabase> database_;
    std::shared_ptr<const RecordTableMap> map_;
};

}  // namespace quillmere::mapping
