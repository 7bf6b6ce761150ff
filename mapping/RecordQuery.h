#pragma once

// Typed, composable queries over the table of one record type: a filter made of predicates, sort
// keys, a row limit and a row offset. Composing never changes a query; every composition returns a
// new one. Running a query (enumerating, counting, taking a row) builds one SELECT with bound
// arguments and reads it through the statement layer. A query holds no native resource; the
// database must stay open while it runs.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "mapping/QueryExpression.h"
#include "mapping/QueryTranslation.h"
#include "mapping/RecordDescription.h"
#include "mapping/RecordTableMap.h"
#include "mapping/RowIterator.h"
#include "mapping/SqlStatement.h"

namespace quillmere::mapping {

class RecordDatabase;

namespace querysql {

inline constexpr std::string_view SelectLeadText = "SELECT ";
inline constexpr std::string_view FromLeadText = " FROM ";  // the table name follows, quoted
inline constexpr std::string_view WhereLeadText = " WHERE ";
inline constexpr std::string_view OrderByLeadText = " ORDER BY ";
inline constexpr std::string_view SortTermSeparator = ", ";
inline constexpr std::string_view DescendingSuffix = " DESC";
inline constexpr std::string_view LimitLeadText = " LIMIT ";
// SQLite takes an offset only after a limit; a negative limit sets no bound.
inline constexpr std::string_view NoLimitText = " LIMIT -1";
inline constexpr std::string_view OffsetLeadText = " OFFSET ";
inline constexpr std::string_view AllColumnsSelection = "*";
inline constexpr std::string_view CountSelection = "COUNT(*)";
// A count runs over the query's own rows, so that its limit and offset count too.
inline constexpr std::string_view CountedRowsSelection = "1";
inline constexpr std::string_view CountSourceLeadText = " FROM (";

inline constexpr std::string_view FunctionRequiredMessage =
    "A predicate or sort key must be a function of the record";
inline constexpr std::string_view SortKeyMessage = "A sort key must be a column of the record: ";
inline constexpr std::string_view JoinMessage = "A joined query cannot be run";
inline constexpr std::string_view NoRowMessage = "The query has no such row";
inline constexpr std::string_view NegativeIndexMessage = "A row index cannot be negative";

}  // namespace querysql

// What every RecordQuery has, whatever type its rows are read as: the database, the table map, the
// filter, the sort keys, the join parts, the projection, the limit, the offset and the laziness;
// and the steps that do not depend on the row type (translation, the SELECT, the row count).
class RecordQueryBase {
  public:
    // One term of the ORDER BY clause.
    struct SortKey {
        std::string ColumnName;  // not quoted
        bool Ascending = true;
    };

    virtual ~RecordQueryBase() = default;

    RecordDatabase& Database() const { return *database_; }
    const RecordTableMap& Map() const { return *map_; }
    // The bodies of all predicates given so far, joined by ConditionalAnd (first on the left); none at first.
    const ExpressionPtr& Filter() const { return filter_; }
    const std::vector<SortKey>& SortKeys() const { return sortKeys_; }
    const std::shared_ptr<const RecordQueryBase>& JoinInner() const { return joinInner_; }
    const ExpressionPtr& JoinInnerKey() const { return joinInnerKey_; }
    const std::shared_ptr<const RecordQueryBase>& JoinOuter() const { return joinOuter_; }
    const ExpressionPtr& JoinOuterKey() const { return joinOuterKey_; }
    const ExpressionPtr& JoinResult() const { return joinResult_; }
    // Kept and copied, never applied: a projected query runs the SELECT of its source.
    const ExpressionPtr& Projection() const { return projection_; }
    const std::optional<std::int32_t>& RowLimit() const { return rowLimit_; }
    const std::optional<std::int32_t>& RowOffset() const { return rowOffset_; }
    bool IsLazy() const { return isLazy_; }

    // The translation of a predicate's body against this query's map (see QueryTranslator).
    SqlFragment TranslateExpression(const ExpressionPtr& expression, QueryArguments& arguments) const {
        return QueryTranslator(*map_).TranslateExpression(expression, arguments);
    }
    static std::string TranslateNullComparison(const QueryExpression& node, const SqlFragment& nonNullSide) {
        return QueryTranslator::TranslateNullComparison(node, nonNullSide);
    }
    static std::string_view SqlOperatorFor(const QueryExpression& node) {
        return QueryTranslator::SqlOperatorFor(node);
    }
    static QueryValue ConvertValue(const QueryValue& value, const ExpressionType& target) {
        return QueryTranslator::ConvertValue(value, target);
    }

    // The query's SELECT with `selectionList`: filter, sort terms, limit and offset, the filter's
    // values bound one per placeholder. NotSupportedError for a join; translation failures pass on.
    std::shared_ptr<SqlStatement> BuildSelect(std::string_view selectionList) const;

    // The number of rows the query gives, its limit and offset included.
    std::int32_t CountRows() const;

  protected:
    RecordQueryBase(RecordDatabase& database, const RecordTableMap& map) : database_(&database), map_(&map) {}
    RecordQueryBase(const RecordQueryBase&) = default;
    RecordQueryBase& operator=(const RecordQueryBase&) = default;

    // The map of a record type on the database, with no mapping options.
    static const RecordTableMap& MapOf(RecordDatabase& database, const RecordDescription& recordType);

    // The body of a predicate; NotSupportedError when it is not a Function.
    static const ExpressionPtr& PredicateBody(const ExpressionPtr& predicate);

    // Applied to fresh copies only.
    void AndFilter(ExpressionPtr expression);
    void AppendSortKey(const ExpressionPtr& key, bool ascending);
    void SetRowLimit(std::int32_t n) { rowLimit_ = n; }
    void SetRowOffset(std::int32_t n) { rowOffset_ = n; }
    void SetLazy() { isLazy_ = true; }
    void SetProjection(ExpressionPtr selector) { projection_ = std::move(selector); }
    void SetJoin(std::shared_ptr<const RecordQueryBase> outer, ExpressionPtr outerKey,
                 std::shared_ptr<const RecordQueryBase> inner, ExpressionPtr innerKey, ExpressionPtr result);

    // The SELECT of at most the one row at `index` of this query's rows (within its own limit and
    // offset). ArgumentError for a negative index.
    std::shared_ptr<SqlStatement> BuildRowSelect(std::int32_t index) const;
    [[noreturn]] static void ThrowNoRow();

  private:
    std::shared_ptr<SqlStatement> BuildSelect(std::string_view selectionList,
                                              std::optional<std::int64_t> limit,
                                              std::optional<std::int64_t> offset, std::string_view lead,
                                              std::string_view tail) const;

    RecordDatabase* database_;
    const RecordTableMap* map_;
    ExpressionPtr filter_;
    std::vector<SortKey> sortKeys_;
    std::shared_ptr<const RecordQueryBase> joinInner_;
    ExpressionPtr joinInnerKey_;
    std::shared_ptr<const RecordQueryBase> joinOuter_;
    ExpressionPtr joinOuterKey_;
    ExpressionPtr joinResult_;
    ExpressionPtr projection_;
    std::optional<std::int32_t> rowLimit_;
    std::optional<std::int32_t> rowOffset_;
    bool isLazy_ = false;
};

// One run of a query: its rows either read into a list at once, or stepped from the native
// statement as the enumeration advances (which then holds the statement until it ends or goes).
// Also a single-pass range.
template <class T>
class RecordEnumerator {
  public:
    explicit RecordEnumerator(std::vector<T> rows) : rows_(ListRows{std::move(rows), 0, false}) {}
    explicit RecordEnumerator(LazyRecordSequence<T> rows) : rows_(LazyRows{std::move(rows), std::nullopt}) {}

    // Moves to the next row; false when there is none.
    bool MoveNext() {
        if (auto* list = std::get_if<ListRows>(&rows_)) {
            list->Position = list->Started ? list->Position + 1 : 0;
            list->Started = true;
            return list->Position < list->Rows.size();
        }
        auto& lazy = std::get<LazyRows>(rows_);
        if (lazy.At)
            ++*lazy.At;
        else
            lazy.At.emplace(lazy.Sequence.begin());
        return *lazy.At != RowSentinel{};
    }
    // The row MoveNext moved to.
    T& Current() {
        if (auto* list = std::get_if<ListRows>(&rows_)) return list->Rows[list->Position];
        return **std::get<LazyRows>(rows_).At;
    }

    using Sentinel = RowSentinel;
    using Iterator = RowIterator<RecordEnumerator, T>;

  private:
    struct ListRows {
        std::vector<T> Rows;
        std::size_t Position = 0;
        bool Started = false;
    };
    struct LazyRows {
        LazyRecordSequence<T> Sequence;
        std::optional<typename LazyRecordSequence<T>::Iterator> At;
    };
    std::variant<ListRows, LazyRows> rows_;
};

// A composable query whose rows are read as T (by T's own table map). Itself a single-pass range
// per begin(): each begin() runs the query afresh.
template <DescribedRecord T>
class RecordQuery : public RecordQueryBase {
  public:
    using Iterator = typename RecordEnumerator<T>::Iterator;
    using Sentinel = typename RecordEnumerator<T>::Sentinel;

    // A query over T's table, mapped with no options.
    explicit RecordQuery(RecordDatabase& database)
        : RecordQueryBase(database, MapOf(database, T::Describe())) {}
    // A query over the table of `map`, read as T.
    RecordQuery(RecordDatabase& database, const RecordTableMap& map) : RecordQueryBase(database, map) {}

    // ---- Composition: each returns a new query and leaves this one unchanged ----

    // A copy whose rows are read as U; it reads the same table.
    template <DescribedRecord U>
    RecordQuery<U> CloneAs() const {
        return RecordQuery<U>(static_cast<const RecordQueryBase&>(*this));
    }
    // The predicate (a Function of T yielding bool) added to the filter with ConditionalAnd.
    RecordQuery Matching(const ExpressionPtr& predicate) const {
        const ExpressionPtr& body = PredicateBody(predicate);
        RecordQuery copy(*this);
        copy.AndFilter(body);
        return copy;
    }
    // The same as Matching.
    RecordQuery Where(const ExpressionPtr& predicate) const { return Matching(predicate); }
    // A later call replaces an earlier value; SQLite takes a negative limit as no bound.
    RecordQuery LimitTo(std::int32_t n) const {
        RecordQuery copy(*this);
        copy.SetRowLimit(n);
        return copy;
    }
    RecordQuery SkipOver(std::int32_t n) const {
        RecordQuery copy(*this);
        copy.SetRowOffset(n);
        return copy;
    }
    // Enumeration steps through the rows instead of reading them into a list first.
    RecordQuery AsLazy() const {
        RecordQuery copy(*this);
        copy.SetLazy();
        return copy;
    }
    // Sort terms are appended after the ones already there (SortBy does not clear them). The key is
    // a Function of T whose body is a member of T, possibly inside a Convert; NotSupportedError otherwise.
    RecordQuery SortBy(const ExpressionPtr& key) const { return WithSortKey(key, true); }
    RecordQuery SortByDescending(const ExpressionPtr& key) const { return WithSortKey(key, false); }
    RecordQuery ThenSortBy(const ExpressionPtr& key) const { return WithSortKey(key, true); }
    RecordQuery ThenSortByDescending(const ExpressionPtr& key) const { return WithSortKey(key, false); }
    // A query over TResult's table holding the join; it composes, but running it fails.
    template <DescribedRecord TResult, DescribedRecord I>
    RecordQuery<TResult> JoinWith(const RecordQuery<I>& inner, ExpressionPtr outerKey, ExpressionPtr innerKey,
                                  ExpressionPtr result) const {
        RecordQuery<TResult> joined(Database());
        joined.SetJoin(std::make_shared<RecordQuery>(*this), std::move(outerKey),
                       std::make_shared<RecordQuery<I>>(inner), std::move(innerKey), std::move(result));
        return joined;
    }
    // A copy read as TResult holding the selector, which is never applied.
    template <DescribedRecord TResult>
    RecordQuery<TResult> Project(ExpressionPtr selector) const {
        RecordQuery<TResult> copy = CloneAs<TResult>();
        copy.SetProjection(std::move(selector));
        return copy;
    }

    // ---- Execution: each run builds and runs a new statement ----

    RecordEnumerator<T> GetEnumerator() const {
        auto statement = BuildSelect(querysql::AllColumnsSelection);
        if (IsLazy()) return RecordEnumerator<T>(statement->template ReadRecordsLazily<T>());
        return RecordEnumerator<T>(statement->template ReadRecords<T>());
    }
    Iterator begin() const { return Iterator(std::make_unique<RecordEnumerator<T>>(GetEnumerator())); }
    Sentinel end() const { return {}; }

    // All rows in one list, read at once (whether or not the query is lazy): the list the read fills
    // is handed over as it is, so the rows are never held twice.
    std::vector<T> ToList() const { return BuildSelect(querysql::AllColumnsSelection)->template ReadRecords<T>(); }

    using RecordQueryBase::CountRows;
    // The rows that also pass the predicate.
    std::int32_t CountRows(const ExpressionPtr& predicate) const { return Matching(predicate).CountRows(); }

    // The first row; InvalidOperationError when there is none.
    T FirstRow() const { return RowAt(0); }
    std::optional<T> FirstRowOrDefault() const { return FindRow(0); }
    // The row at `index` in the query's order, counted from its offset and within its limit;
    // InvalidOperationError when there is none, ArgumentError for a negative index.
    T RowAt(std::int32_t index) const {
        auto row = FindRow(index);
        if (!row) ThrowNoRow();
        return std::move(*row);
    }

  private:
    template <DescribedRecord>
    friend class RecordQuery;

    explicit RecordQuery(const RecordQueryBase& source) : RecordQueryBase(source) {}

    RecordQuery WithSortKey(const ExpressionPtr& key, bool ascending) const {
        RecordQuery copy(*this);
        copy.AppendSortKey(key, ascending);
        return copy;
    }
    std::optional<T> FindRow(std::int32_t index) const {
        auto rows = BuildRowSelect(index)->template ReadRecords<T>();
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    }
};

}  // namespace quillmere::mapping
