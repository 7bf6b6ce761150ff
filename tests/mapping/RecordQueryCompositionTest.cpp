/*
 * Composes queries and checks the SQL text, bound arguments and expression trees that result,
 * without creating a table or reading a row. Tests start from the fixture's unfiltered query or
 * from one over a local record type, and render it through BuildSelect. Composing returns a new
 * query, so a source can be compared with what was derived from it. Errors surface at two moments:
 * unfit keys and predicates throw while the query is composed, whereas a join or a value that
 * cannot be bound throws only once the query is run or its select is built.
 */
#include <gtest/gtest.h>

#include <cstdint>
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

// The text holds a ? for each compared value, so a test that cares about the values must also
// check ArgumentsOf. The string is returned by value and outlives the temporary statement.
std::string SqlOf(const RecordQueryBase& query) { return query.BuildSelect("*")->Text(); }

// Values come back in placeholder order: a filter on Count > 1 followed by Name == "Ann" gives 1,
// then "Ann".
std::vector<Value> ArgumentsOf(const RecordQueryBase& query) {
    std::vector<Value> values;
    // Held in a local because the loop reads the statement's arguments; calling BuildSelect inside
    // the range expression would destroy the statement before the first pass.
    const auto statement = query.BuildSelect("*");
    for (const auto& argument : statement->Arguments()) values.push_back(argument.Value);
    return values;
}

// Expected tails are appended straight to this prefix, so each must begin with a space.
const std::string SelectAll = R"(SELECT * FROM "Entries")";

// Two members, each read by two properties: one declared with the member itself and one through
// accessors listed before it, and one member that only accessors reach.
struct Aliased {
    std::int32_t Shown = 0;
    std::int32_t Hidden = 0;

    static const RecordDescription& Describe() {
        // Mirror is listed ahead of Shown so that a lookup taking the first property able to read
        // the member would answer "Mirror" and fail the test. Moving it below Shown would hide
        // that mistake.
        static const RecordDescription description =
            RecordDescription::For<Aliased>("Aliased")
                .Accessor("Mirror", [](const Aliased& r) { return r.Shown; },
                          [](Aliased& r, std::int32_t v) { r.Shown = v; })
                .Property(QUILLMERE_MEMBER(Aliased, Shown))
                .Accessor("Secret", [](const Aliased& r) { return r.Hidden; },
                          [](Aliased& r, std::int32_t v) { r.Hidden = v; })
                .Build();
        return description;
    }
};

class RecordQueryComposition : public ::testing::Test {
  protected:
    // Must stay declared before entries_, which is constructed from it; members are initialised in
    // declaration order.
    RecordDatabase database_{":memory:", false};
    RecordQuery<Entry> entries_{database_};
};

TEST_F(RecordQueryComposition, MatchingTwiceJoinsBothBodiesFirstOnTheLeft) {
    // Kept in a variable so that its body can later be compared by identity with the left side of
    // the joined filter.
    const auto first = Where<Entry>(Column(&Entry::Count) > 1);
    const auto query = entries_.Matching(first).Matching(Where<Entry>(Column(&Entry::Name) == "Ann"));

    EXPECT_EQ(SqlOf(query), SelectAll + R"( WHERE (("Count" > ?) AND ("Name" = ?)))");
    EXPECT_EQ(ArgumentsOf(query), (std::vector<Value>{1, std::string("Ann")}));
    ASSERT_EQ(query.Filter()->Kind(), ExpressionKind::ConditionalAnd);
    // Compares the nodes themselves, not their text: the first body is reused in the joined tree
    // instead of being rebuilt.
    EXPECT_EQ(query.Filter()->Left(), first->Body());
}

TEST_F(RecordQueryComposition, ColumnOfAMemberIsThePropertyDeclaredWithItElseOneReachingIt) {
    const RecordQuery<Aliased> aliased(database_);
    EXPECT_EQ(SqlOf(aliased.Matching(Where<Aliased>(Column(&Aliased::Shown) == 1))),
              R"(SELECT * FROM "Aliased" WHERE ("Shown" = ?))");
    // Hidden has no property declared with the member, so the column name has to come from the
    // accessor property Secret.
    EXPECT_EQ(SqlOf(aliased.Matching(Where<Aliased>(Column(&Aliased::Hidden) == 1))),
              R"(SELECT * FROM "Aliased" WHERE ("Secret" = ?))");
}

// The last expectation also covers quoting: a double quote inside a column name is doubled, so
// "Day""Key" denotes the column Day"Key.
TEST_F(RecordQueryComposition, SortTermsAreAppendedInOrder) {
    const auto sorted = entries_.SortBy(By(&Entry::Name)).ThenSortByDescending(By(&Entry::Count));
    EXPECT_EQ(SqlOf(sorted), SelectAll + R"( ORDER BY "Name", "Count" DESC)");
    // A later SortBy adds a term; it does not start over.
    EXPECT_EQ(SqlOf(sorted.SortBy(By(&Entry::DayKey))),
              SelectAll + R"( ORDER BY "Name", "Count" DESC, "Day""Key")");
}

// The conversion wrapped around the member is looked through: ORDER BY gets the bare column, with
// no cast in the text.
TEST_F(RecordQueryComposition, SortKeyInsideAConversionSortsByTheMember) {
    const auto query =
        entries_.SortBy(FunctionOf<Entry>(Convert<std::int64_t>(Column(&Entry::Tone))))
            .ThenSortByDescending(FunctionOf<Entry>(Convert<std::int32_t>(Column(&Entry::Rank))));
    EXPECT_EQ(SqlOf(query), SelectAll + R"( ORDER BY "Tone", "Rank" DESC)");
}

TEST_F(RecordQueryComposition, RefusedKeysAndPredicatesLeaveTheSourceAsItWas) {
    const std::int32_t captured = 3;
    const auto source = entries_.Matching(Where<Entry>(Column(&Entry::Count) > 1)).SortBy(By(&Entry::Name));
    const std::string sourceSql = SqlOf(source);
    // This is a well-formed function, but its body is a captured variable and names no column, so
    // it is refused as a sort key and not as a missing function.
    const auto capturedKey = FunctionOf<Entry>(Ref(captured, "captured"));

    struct Refusal {
        std::function<void()> Compose;
        std::string Message;
    };
    // Two kinds of refusal are covered. The first two keys are functions that lead to no sortable
    // column, and their message ends with the key's own text. The other three are not functions at
    // all: a bare column node, a bare comparison and a null pointer.
    const Refusal refusals[] = {
        {[&] { source.SortBy(capturedKey); }, std::string(querysql::SortKeyMessage) + capturedKey->ToText()},
        {[&] { source.ThenSortBy(By(&Entry::Scratch)); },
         std::string(querysql::SortKeyMessage) + By(&Entry::Scratch)->ToText()},
        {[&] { source.SortBy(Column(&Entry::Name).Node()); }, std::string(querysql::FunctionRequiredMessage)},
        {[&] { source.Matching((Column(&Entry::Count) == 2).Node()); },
         std::string(querysql::FunctionRequiredMessage)},
        {[&] { source.CountRows(ExpressionPtr()); }, std::string(querysql::FunctionRequiredMessage)},
    };
    for (const auto& refusal : refusals) {
        // If the call returns normally, the failure is recorded and the loop goes on to the next
        // case. An exception of another type is not caught here and ends the test as failed.
        try {
            refusal.Compose();
            ADD_FAILURE() << "composed: " << refusal.Message;
        } catch (const NotSupportedError& error) {
            EXPECT_EQ(std::string(error.what()), refusal.Message);
        }
    }
    EXPECT_EQ(SqlOf(source), sourceSql);
    EXPECT_EQ(source.SortKeys().size(), 1u);
}

TEST_F(RecordQueryComposition, LimitAndOffsetAreWrittenAsNumbersAndLaterValuesWin) {
    struct Case {
        std::function<RecordQuery<Entry>(const RecordQuery<Entry>&)> Compose;
        std::string Tail;
    };
    // SQLite accepts OFFSET only after a LIMIT, so a lone offset is written with LIMIT -1, which
    // means no bound. The order of the calls does not matter, a repeated call replaces the earlier
    // number, and a negative offset is written unchanged.
    const Case cases[] = {
        {[](const auto& q) { return q.SkipOver(5); }, " LIMIT -1 OFFSET 5"},
        {[](const auto& q) { return q.LimitTo(10).SkipOver(5); }, " LIMIT 10 OFFSET 5"},
        {[](const auto& q) { return q.SkipOver(5).LimitTo(10); }, " LIMIT 10 OFFSET 5"},
        {[](const auto& q) { return q.LimitTo(3).LimitTo(7); }, " LIMIT 7"},
        {[](const auto& q) { return q.SkipOver(2).SkipOver(-4); }, " LIMIT -1 OFFSET -4"},
        {[](const auto& q) { return q.SortBy(By(&Entry::Id)).LimitTo(1); }, R"( ORDER BY "Id" LIMIT 1)"},
    };
    for (const auto& c : cases) {
        const auto query = c.Compose(entries_);
        EXPECT_EQ(SqlOf(query), SelectAll + c.Tail);
        // The numbers are part of the text, so neither clause may add a bound argument.
        EXPECT_TRUE(ArgumentsOf(query).empty());
    }
}

TEST_F(RecordQueryComposition, CompositionNeverChangesTheQueryItStartsFrom) {
    const auto base = entries_.Matching(Where<Entry>(Column(&Entry::Done) == true)).SortBy(By(&Entry::Name));
    const std::string baseSql = SqlOf(base);

    // The chain touches every setting checked below: filter, sort keys, limit, offset and
    // laziness. Any state shared with base would show up there.
    const auto derived = base.Matching(Where<Entry>(Column(&Entry::Count) < 4))
                             .ThenSortBy(By(&Entry::Count))
                             .LimitTo(2)
                             .SkipOver(1)
                             .AsLazy();

    EXPECT_EQ(SqlOf(base), baseSql);
    EXPECT_EQ(base.SortKeys().size(), 1u);
    EXPECT_FALSE(base.RowLimit().has_value());
    EXPECT_FALSE(base.RowOffset().has_value());
    EXPECT_FALSE(base.IsLazy());
    // A leaked second predicate would have turned this root node into ConditionalAnd.
    EXPECT_EQ(base.Filter()->Kind(), ExpressionKind::Equal);
    EXPECT_EQ(
        SqlOf(derived),
        SelectAll + R"( WHERE (("Done" = ?) AND ("Count" < ?)) ORDER BY "Name", "Count" LIMIT 2 OFFSET 1)");
    EXPECT_TRUE(derived.IsLazy());
}

TEST_F(RecordQueryComposition, ProjectionAndCloneRunTheSameSelectAsTheirSource) {
    const auto source =
        entries_.Matching(Where<Entry>(Column(&Entry::Count) > 2)).SortBy(By(&Entry::Name)).LimitTo(4);
    const auto selector = FunctionOf<Entry>(Column(&Entry::Name));
    const auto projected = source.Project<EntrySummary>(selector);
    const auto cloned = source.AsLazy().CloneAs<EntrySummary>();

    EXPECT_EQ(SqlOf(projected), SqlOf(source));
    EXPECT_EQ(ArgumentsOf(projected), ArgumentsOf(source));
    EXPECT_EQ(projected.Projection(), selector);
    // Compares addresses: the projection keeps using the source's own map, which is why its select
    // still names the Entries table although its rows are of another type.
    EXPECT_EQ(&projected.Map(), &source.Map());
    EXPECT_EQ(SqlOf(cloned), SqlOf(source));
    // The laziness comes from the AsLazy call made before cloning, so CloneAs has to carry it
    // over.
    EXPECT_TRUE(cloned.IsLazy());
}

TEST_F(RecordQueryComposition, JoinedQueryComposesButRefusesToRun) {
    RecordQuery<EntrySummary> summaries(database_);
    const auto joined = entries_
                            .JoinWith<EntrySummary>(summaries, By(&Entry::Id), By(&EntrySummary::Id),
                                                    FunctionOf<Entry>(Column(&Entry::Name)))
                            .LimitTo(3);
    EXPECT_NE(joined.JoinInner(), nullptr);
    EXPECT_NE(joined.JoinOuter(), nullptr);
    EXPECT_EQ(joined.Filter(), nullptr);

    // Each entry point is called separately because each must refuse by itself; begin() has to
    // throw before any row is asked for.
    const std::function<void()> runs[] = {
        [&] { joined.begin(); },    [&] { joined.CountRows(); },
        [&] { joined.FirstRow(); }, [&] { joined.FirstRowOrDefault(); },
        [&] { joined.RowAt(1); },
    };
    for (const auto& run : runs) {
        try {
            run();
            ADD_FAILURE() << "ran";
        } catch (const NotSupportedError& error) {
            EXPECT_EQ(std::string(error.what()), querysql::JoinMessage);
        }
    }
}

TEST_F(RecordQueryComposition, FilterThatCannotBeBoundIsRefused) {
    // A constant container stands for one placeholder; SQLite has no binding for a list.
    const auto body = QueryExpression::Binary(
        ExpressionKind::Equal, Column(&Entry::Count).Node(),
        QueryExpression::Constant(QueryValue::Sequence{1, 2}, ExpressionTypeOf<std::vector<std::int32_t>>()),
        ExpressionTypeOf<bool>());
    // Composing succeeds, since the predicate is a proper function; the list is turned down only
    // when BuildSelect has to bind it.
    const auto query = entries_.Matching(QueryExpression::Function(body, ExpressionTypeOf<bool>()));
    EXPECT_THROW(query.BuildSelect("*"), NotSupportedError);
}

}  // namespace
}  // namespace quillmere::mapping
