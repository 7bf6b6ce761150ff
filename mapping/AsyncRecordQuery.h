#pragma once

// A typed query whose terminal operations run as tasks on worker threads, each holding its
// database's lock for the whole run. Composing runs at once in the caller's thread, touches no
// database and takes no lock; every composition returns a new query and leaves this one unchanged.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabasePool.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/QueryExpression.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordDescription.h"
#include "mapping/RecordQuery.h"
#include "mapping/TaskScheduler.h"

namespace quillmere::mapping {

namespace asyncdetail {

// Starts `body` on the process's scheduler. The shared pool is made before the scheduler, so that it
// is destroyed after the scheduler has joined the workers that use it.
template <class F>
auto StartTask(F body) {
    DatabasePool::Shared();
    return TaskScheduler::Default().Run(std::move(body));
}

}  // namespace asyncdetail

template <DescribedRecord T>
class AsyncRecordQuery {
  public:
    // `inner` must run on a LockableRecordDatabase, else every task fails with std::bad_cast.
    // `database`, when given, keeps the inner query's database object alive as long as this query
    // and its tasks (the pool may close the database meanwhile, but never destroys it under them).
    explicit AsyncRecordQuery(RecordQuery<T> inner, std::shared_ptr<RecordDatabase> database = {})
        : inner_(std::move(inner)), database_(std::move(database)) {}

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
    AsyncRecordQuery Wrap(RecordQuery<T> inner) const {
        return AsyncRecordQuery(std::move(inner), database_);
    }

    // The body keeps a copy of this query (and so its database object) until the task ends.
    template <class Work>
    auto Start(Work work) const {
        return asyncdetail::StartTask([query = *this, work = std::move(work)] {
            auto* database = dynamic_cast<LockableRecordDatabase*>(&query.inner_.Database());
            if (database == nullptr) throw std::bad_cast();
            const DatabaseLockScope scope = database->AcquireLock();
            return work(query.inner_);
        });
    }

    RecordQuery<T> inner_;
    std::shared_ptr<RecordDatabase> database_;
};

}  // namespace quillmere::mapping
