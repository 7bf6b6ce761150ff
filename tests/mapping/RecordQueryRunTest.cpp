/*
 * Runs composed queries against an in-memory SQLite database and compares the rows and counts that
 * come back. The fixture creates the Entry table before each test; a test then inserts rows, in
 * which Count usually serves as the row's identity, and runs queries made from the shared
 * entries_. A query holds no rows: enumerating, counting or taking a row executes it again, so
 * rows inserted after it was composed are seen. Eager and lazy forms must give the same rows, and
 * hand-written SQL serves as the reference for three-valued logic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mapping/MappingErrors.h"
#include "mapping/QueryExpressionBuilder.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordQuery.h"
#include "tests/mapping/RecordQueryTestRecords.h"

namespace quillmere::mapping {
namespace {

using querytest::Entry;
using querytest::EntrySummary;

// The other fields follow from count, and expected results elsewhere depend on these formulas. For
// example, 4 gives DayKey "20240102", Done false and Rank 6, while 3 gives "20240101", true and 7.
// For 1 and 2, Rank stays as a new Entry has it.
Entry MakeEntry(std::optional<std::string> name, std::int32_t count) {
    Entry entry;
    entry.Name = std::move(name);
    entry.Count = count;
    entry.DayKey = count % 2 == 0 ? "20240102" : "20240101";
    entry.Done = count % 3 == 0;
    if (count > 2) entry.Rank = 10 - count;
    return entry;
}

// Starting the loop runs the query, so two calls on one query execute it twice. The order of the
// rows is kept, which lets callers check sorting.
template <class Query>
std::vector<std::int32_t> CountsOf(const Query& query) {
    std::vector<std::int32_t> counts;
    for (const Entry& entry : query) counts.push_back(entry.Count);
    return counts;
}

class RecordQueryRun : public ::testing::Test {
  protected:
    // Runs after both members are constructed, so entries_ exists before its table does; the table
    // must be there before the first insert or run.
    void SetUp() override { database_.EnsureTable<Entry>(); }

    // The vector is taken by value, so anything InsertMany writes into the records stays in this
    // copy and does not reach the caller.
    void Insert(std::vector<Entry> entries) { database_.InsertMany(entries); }
    // Both ends are included: 1 to 6 inserts the six rows E1 to E6 in ascending order.
    void InsertCounts(std::int32_t from, std::int32_t to) {
        std::vector<Entry> entries;
        for (std::int32_t count = from; count <= to; ++count)
            entries.push_back(MakeEntry("E" + std::to_string(count), count));
        Insert(std::move(entries));
    }

    RecordDatabase database_{":memory:", false};
    RecordQuery<Entry> entries_{database_};
};

TEST_F(RecordQueryRun, EagerAndLazyEnumerationGiveTheSameRowsInTheQueryOrder) {
    InsertCounts(1, 6);
    // Rows go in ascending, so getting 6, 5, 4, 3 back shows that the sort is applied and not the
    // insertion order.
    const auto query =
        entries_.Matching(Where<Entry>(Column(&Entry::Count) > 2)).SortByDescending(By(&Entry::Count));

    EXPECT_EQ(CountsOf(query), (std::vector<std::int32_t>{6, 5, 4, 3}));
    EXPECT_EQ(CountsOf(query.AsLazy()), (std::vector<std::int32_t>{6, 5, 4, 3}));

    // The enumerator stands before the first row until MoveNext is called. The lazy query is a
    // temporary that is gone after this statement, so the enumerator must not depend on it.
    auto rows = query.AsLazy().GetEnumerator();
    ASSERT_TRUE(rows.MoveNext());
    EXPECT_EQ(rows.Current().Count, 6);
    EXPECT_EQ(rows.Current().Name, "E6");
}

TEST_F(RecordQueryRun, ToListGivesTheRowsOfAnEnumerationWithinTheQuerysLimitAndOffset) {
    InsertCounts(1, 8);
    // The filter leaves 3 to 8, sorting gives 8 down to 3, the offset drops 8 and the limit keeps
    // 7, 6, 5 and 4.
    const auto query = entries_.Matching(Where<Entry>(Column(&Entry::Count) > 2))
                           .SortByDescending(By(&Entry::Count))
                           .SkipOver(1)
                           .LimitTo(4);
    for (const auto& run : {query, query.AsLazy()}) {
        const std::vector<Entry> list = run.ToList();
        std::vector<std::int32_t> counts;
        for (const Entry& entry : list) counts.push_back(entry.Count);
        EXPECT_EQ(counts, CountsOf(run));
        EXPECT_EQ(counts, (std::vector<std::int32_t>{7, 6, 5, 4}));
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[0].Name, "E7");
        // The fourth row has Count 4, for which MakeEntry sets Rank to 10 - 4.
        EXPECT_EQ(list[3].Rank, 6);
    }
    EXPECT_TRUE(entries_.Matching(Where<Entry>(Column(&Entry::Count) > 8)).ToList().empty());
}

TEST_F(RecordQueryRun, EachEnumerationRunsTheSelectAfresh) {
    InsertCounts(1, 2);
    const auto sorted = entries_.SortBy(By(&Entry::Count));
    // The passes build on each other: the eager one finds two rows and adds a third, then the lazy
    // one finds three and adds a fourth.
    for (const auto& query : {sorted, sorted.AsLazy()}) {
        const auto before = CountsOf(query);
        // Counts run from 1 without gaps, so the number of rows plus one is the next unused count.
        InsertCounts(static_cast<std::int32_t>(before.size()) + 1,
                     static_cast<std::int32_t>(before.size()) + 1);
        EXPECT_EQ(CountsOf(query).size(), before.size() + 1);
    }
}

TEST_F(RecordQueryRun, ALazyEnumerationLeftEarlyReleasesItsStatement) {
    InsertCounts(1, 3);
    // Leaving the loop destroys its iterators while rows 2 and 3 are still unread; that
    // destruction must finish the statement. With no sort, expecting 1 relies on the table being
    // read in insertion order.
    for (const Entry& entry : entries_.AsLazy()) {
        EXPECT_EQ(entry.Count, 1);
        break;
    }
    // A statement still held would keep the table locked against dropping it.
    EXPECT_NO_THROW(database_.DropRecordTable<Entry>());
}

TEST_F(RecordQueryRun, CountRowsCountsTheRowsOfTheQueryAsComposed) {
    InsertCounts(1, 12);
    // Of the counts 1 to 12 this keeps 7 to 12, six rows.
    const auto over6 = Where<Entry>(Column(&Entry::Count) > 6);
    struct Case {
        const char* Name;
        std::function<std::int32_t()> Count;
        std::int32_t Expected;
    };
    // Limit and offset apply before the counting: offset 10 with limit 5 leaves only rows 11 and
    // 12, hence 2. A predicate given to CountRows is applied before the limit: six rows pass and
    // the limit cuts them to 4, whereas limiting first would keep 1 to 4 and count none. A
    // negative limit sets no bound.
    const Case cases[] = {
        {"all", [&] { return entries_.CountRows(); }, 12},
        {"limit 1", [&] { return entries_.LimitTo(1).CountRows(); }, 1},
        {"limit 0", [&] { return entries_.LimitTo(0).CountRows(); }, 0},
        {"negative limit", [&] { return entries_.LimitTo(-1).CountRows(); }, 12},
        {"offset 1", [&] { return entries_.SkipOver(1).CountRows(); }, 11},
        {"offset past the end", [&] { return entries_.SkipOver(20).CountRows(); }, 0},
        {"offset 10 limit 5", [&] { return entries_.SkipOver(10).LimitTo(5).CountRows(); }, 2},
        {"filtered", [&] { return entries_.Matching(over6).CountRows(); }, 6},
        {"predicate argument", [&] { return entries_.CountRows(over6); }, 6},
        {"filtered and limited",
         [&] { return entries_.SortBy(By(&Entry::Count)).LimitTo(4).CountRows(over6); }, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(c.Count(), c.Expected) << c.Name;
}

TEST_F(RecordQueryRun, RowsAreTakenWithinTheQuerysOwnLimitAndOffset) {
    // The table is still empty here, so this must come before the insert: FirstRow throws where
    // FirstRowOrDefault returns an empty optional.
    EXPECT_THROW(entries_.FirstRow(), InvalidOperationError);
    EXPECT_FALSE(entries_.FirstRowOrDefault().has_value());

    InsertCounts(1, 2);
    const auto descending = entries_.SortByDescending(By(&Entry::Count));
    EXPECT_EQ(descending.FirstRow().Count, 2);
    EXPECT_EQ(descending.RowAt(1).Count, 1);
    // An index past the last row and a negative index are different errors: the first depends on
    // the data, the second is a bad argument whatever the table holds.
    EXPECT_THROW(descending.RowAt(2), InvalidOperationError);
    EXPECT_THROW(descending.RowAt(-1), ArgumentError);

    // RowAt counts from the query's own offset. After skipping Count 2 only Count 1 is left, at
    // index 0, so index 1 is out of range although the table has two rows.
    EXPECT_EQ(descending.SkipOver(1).FirstRow().Count, 1);
    EXPECT_THROW(descending.SkipOver(1).RowAt(1), InvalidOperationError);
    EXPECT_FALSE(descending.LimitTo(0).FirstRowOrDefault().has_value());
    // The row exists in the table but lies outside the limit; taking a row by index must not widen
    // the query.
    EXPECT_THROW(descending.LimitTo(1).RowAt(1), InvalidOperationError);
    EXPECT_EQ(descending.LimitTo(-1).RowAt(1).Count, 1);
}

TEST_F(RecordQueryRun, EveryPredicateFormRunsAsSqlAndSelectsTheRightRows) {
    // Count identifies each row in the expected lists. The names differ in case, one is null and
    // one contains an underscore, so the LIKE, null and case-changing predicates each have a row
    // to tell apart.
    Entry named[] = {MakeEntry("Ann", 1), MakeEntry("anna", 2), MakeEntry("Bob", 3),
                     MakeEntry(std::nullopt, 4), MakeEntry("x_y", 5)};
    Insert({std::begin(named), std::end(named)});
    // These locals are captured through Ref and read when a query runs, so they must outlive the
    // loop at the end.
    const std::vector<std::int32_t> wanted{2, 5};
    const std::vector<std::int32_t> none;
    const std::optional<std::string> missing;
    const auto name = Column(&Entry::Name);
    const auto count = Column(&Entry::Count);

    struct Case {
        const char* Name;
        ExpressionPtr Predicate;
        std::vector<std::int32_t> Expected;
    };
    // SQLite's LIKE ignores ASCII case, so "a%" finds both Ann and anna, while = is case-sensitive
    // and lowering finds only Ann for "ann". An unescaped underscore matches any one character, so
    // containing it selects every non-null name. Rank is 7, 6 and 5 for counts 3, 4 and 5, so it
    // exceeds Count only for the first two. Max with two arguments is SQLite's scalar function and
    // yields 3 for counts up to 3.
    const Case cases[] = {
        {"null test", Where<Entry>(name == std::nullopt), {4}},
        {"captured null", Where<Entry>(name != Ref(missing)), {1, 2, 3, 5}},
        {"null test then comparison", Where<Entry>(name != std::nullopt && count > 1), {2, 3, 5}},
        {"or", Where<Entry>(count == 1 || count == 5), {1, 5}},
        {"and of both", Where<Entry>((count > 1) & (count < 4)), {2, 3}},
        {"or of both", Where<Entry>((count == 1) | Column(&Entry::Done)), {1, 3}},
        {"boolean column", Where<Entry>(Column(&Entry::Done)), {3}},
        {"column against column", Where<Entry>(Column(&Entry::Rank) > count), {3, 4}},
        {"like pattern", Where<Entry>(Like(name, "a%")), {1, 2}},
        {"like contains", Where<Entry>(name.LikeContains("nn")), {1, 2}},
        {"underscore is a wildcard", Where<Entry>(name.LikeContains("_")), {1, 2, 3, 5}},
        {"like starts with", Where<Entry>(name.LikeStartsWith("b")), {3}},
        {"like ends with", Where<Entry>(name.LikeEndsWith("A")), {2}},
        {"equals", Where<Entry>(name.Equals("Bob")), {3}},
        {"ascii lower", Where<Entry>(name.AsciiLower() == "ann"), {1}},
        {"ascii upper", Where<Entry>(name.AsciiUpper() == "ANNA"), {2}},
        {"captured list", Where<Entry>(Ref(wanted).Contains(count)), {2, 5}},
        {"static membership", Where<Entry>(Contains(Ref(wanted), count)), {2, 5}},
        {"empty list", Where<Entry>(Ref(none).Contains(count)), {}},
        {"generic function", Where<Entry>(Call<std::int64_t>("Max", count, 3) == 3), {1, 2, 3}},
        {"quoted column", Where<Entry>(Column(&Entry::DayKey) == "20240102"), {2, 4}},
    };
    // The sort fixes the row order, so the expected lists can be compared element by element.
    const auto byCount = entries_.SortBy(By(&Entry::Count));
    for (const auto& c : cases) EXPECT_EQ(CountsOf(byCount.Matching(c.Predicate)), c.Expected) << c.Name;
}

// `&` and `|` evaluate both operands, but over a NULL operand they must still give SQL's truth
// values: every expression selects exactly the rows of the same condition written by hand.
TEST_F(RecordQueryRun, BothOperandLogicSelectsWhatHandWrittenSqlSelects) {
    std::vector<Entry> rows;
    // The predicates compare Rank mostly with 5, so these give an unknown, a false and a true
    // result for Rank > 5. Combined with two counts and two names they make 3 * 2 * 2 = 12 rows.
    const std::optional<std::int32_t> ranks[] = {std::nullopt, 3, 8};
    const std::optional<std::string> names[] = {std::nullopt, "a"};
    for (const auto& rank : ranks)
        for (const std::int32_t count : {1, 2})
            for (const auto& name : names) {
                Entry entry;
                entry.Rank = rank;
                entry.Count = count;
                entry.Name = name;
                rows.push_back(entry);
            }
    Insert(rows);
    const auto rank = Column(&Entry::Rank);
    const auto count = Column(&Entry::Count);
    const auto name = Column(&Entry::Name);

    struct Case {
        ExpressionPtr Predicate;
        const char* Sql;
    };
    // The comparisons with false tell NULL from false. With Rank null and Count 2, Rank > 5 OR
    // Count = 1 is NULL, and NULL = 0 is NULL too, so the row is left out; code that turned NULL
    // into false would select it. With Rank null and Count 1, Rank > 5 AND Count = 2 is plainly
    // false, so that row is selected.
    const Case cases[] = {
        {Where<Entry>((rank > 5) | (count == 1)), R"("Rank" > 5 OR "Count" = 1)"},
        {Where<Entry>((rank > 5) & (count == 1)), R"("Rank" > 5 AND "Count" = 1)"},
        {Where<Entry>((rank < 5) | (name == "a")), R"("Rank" < 5 OR "Name" = 'a')"},
        {Where<Entry>(((rank > 5) | (count == 1)) == false), R"(("Rank" > 5 OR "Count" = 1) = 0)"},
        {Where<Entry>(((rank > 5) & (count == 2)) == false), R"(("Rank" > 5 AND "Count" = 2) = 0)"},
        {Where<Entry>(((rank > 5) | (count == 1)) & (name != std::nullopt)),
         R"(("Rank" > 5 OR "Count" = 1) AND "Name" IS NOT NULL)"},
        {Where<Entry>(((rank > 5) & (count == 1)) | ((rank < 5) & (name == "a"))),
         R"(("Rank" > 5 AND "Count" = 1) OR ("Rank" < 5 AND "Name" = 'a'))"},
        {Where<Entry>(((rank > 5) | (count == 2)) && ((rank < 9) | (name == std::nullopt))),
         R"(("Rank" > 5 OR "Count" = 2) AND ("Rank" < 9 OR "Name" IS NULL))"},
        {Where<Entry>(((rank > 5) || (count == 2)) == ((rank > 5) | (count == 2))),
         R"(("Rank" > 5 OR "Count" = 2) = ("Rank" > 5 OR "Count" = 2))"},
    };
    // Takes either a list of records or a query. Id is used here because several rows share the
    // same Count.
    auto ids = [](const auto& records) {
        std::vector<std::int64_t> result;
        for (const Entry& entry : records) result.push_back(entry.Id);
        return result;
    };
    const auto byId = entries_.SortBy(By(&Entry::Id));
    for (const Case& c : cases) {
        // Both sides are sorted by Id, so the vectors differ only if the selected rows differ.
        const auto expected = ids(
            database_.QueryRecords<Entry>(std::string("select * from Entries where ") + c.Sql + " order by Id"));
        EXPECT_EQ(ids(byId.Matching(c.Predicate)), expected) << c.Sql;
        // Counting is a separate run from enumerating, so the same predicate is checked through it
        // as well.
        EXPECT_EQ(byId.CountRows(c.Predicate), static_cast<std::int32_t>(expected.size())) << c.Sql;
    }
}

TEST_F(RecordQueryRun, CapturedVariableIsReadAtEveryRun) {
    InsertCounts(1, 3);
    std::optional<std::string> wanted = "E1";
    // Ref refers to the variable and does not copy its value, so wanted must outlive the query.
    const auto query = entries_.Matching(Where<Entry>(Column(&Entry::Name) == Ref(wanted)));

    EXPECT_EQ(query.FirstRow().Count, 1);
    wanted = "E3";
    EXPECT_EQ(query.FirstRow().Count, 3);
    wanted = std::nullopt;
    // Every inserted row has a name, so a null captured value matches none of them.
    EXPECT_EQ(query.CountRows(), 0);
}

TEST_F(RecordQueryRun, ProjectedQueryReadsTheSourceRowsAsTheResultType) {
    InsertCounts(1, 3);
    const auto summaries = entries_.SortByDescending(By(&Entry::Count))
                               .Project<EntrySummary>(FunctionOf<Entry>(Column(&Entry::Name)));
    std::vector<std::string> names;
    // A null name would show up as "-" in the comparison below.
    for (const EntrySummary& summary : summaries) names.push_back(summary.Name.value_or("-"));
    EXPECT_EQ(names, (std::vector<std::string>{"E3", "E2", "E1"}));
    // The selector mentions only Name, yet Id is filled as well, because the whole source row is
    // read. The value is 3 because E3 was the third row inserted into a fresh table.
    EXPECT_EQ(summaries.FirstRow().Id, 3);
}

}  // namespace
}  // namespace quillmere::mapping
