/*
 * Checks how expression trees become SQL text plus a list of values to bind. Tables of cases feed
 * parameterized tests: one for trees that translate, one for trees that are refused, one for
 * conversions between value types. Each tree case holds a function that builds its tree inside the
 * running test, and the translator then appends the bound values to a list the caller owns.
 * Separate tests cover what a table cannot show: when captured variables are read, which fragments
 * know their value, and whether the translated conditions pick the right rows in SQLite.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "mapping/MappingErrors.h"
#include "mapping/QueryExpressionBuilder.h"
#include "mapping/QueryTranslation.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordTableMap.h"
#include "tests/mapping/RecordQueryTestRecords.h"

namespace quillmere::mapping {
namespace {

using querytest::Entry;

// Variables captured by reference in the cases below; read when a case is translated.
struct Captured {
    // Text and bytes are sequences in C++ too, yet the cases expect each to be bound as one value,
    // unlike the integer lists, which spread to one placeholder per element.
    std::string Day = "20240101";
    std::optional<std::string> Missing;
    std::vector<std::int32_t> Ids{3, 1, 2};
    std::vector<std::int32_t> NoIds;
    Bytes Blob{1, 2, 3};
};
// Trees refer to these variables instead of copying them, and the object lives until the program
// ends, so a tree can still be translated after the body that built it has returned.
const Captured& Capture() {
    static const Captured captured;
    return captured;
}

// Sql is compared character for character, including case and parentheses, and Arguments must
// match in the order of the placeholders.
struct TranslationCase {
    const char* Name;
    std::function<ExpressionPtr()> Body;
    std::string Sql;
    std::vector<Value> Arguments;
};

// Lets the test framework print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const TranslationCase& c) { return out << c.Name; }

// An argument that holds no plain value is reported as a failure, and an empty value takes its
// place so that the later ones keep their positions in the comparison.
std::vector<Value> Values(const QueryArguments& arguments) {
    std::vector<Value> values;
    for (const auto& argument : arguments) {
        EXPECT_NE(argument.AsValue(), nullptr) << argument.ToText();
        values.push_back(argument.AsValue() ? *argument.AsValue() : Value());
    }
    return values;
}

// Counts every question mark, also one inside quotes, so it is right only as long as no column
// name or literal in the expected text contains one.
std::size_t PlaceholderCount(const std::string& sql) {
    std::size_t count = 0;
    for (char c : sql) count += c == '?';
    return count;
}

// Built on first use and shared, so the tests do not rebuild the map for every case.
const RecordTableMap& EntryMap() {
    static const RecordTableMap map(Entry::Describe(), MappingOptions::None);
    return map;
}

class TranslationTest : public ::testing::TestWithParam<TranslationCase> {};

// The placeholder count is checked against the list as well, because text and values are only
// usable together: one value too many or too few shifts or breaks the binding.
TEST_P(TranslationTest, GivesTextAndOneValuePerPlaceholderInOrder) {
    const TranslationCase& c = GetParam();
    QueryArguments arguments;
    const SqlFragment fragment = QueryTranslator(EntryMap()).TranslateExpression(c.Body(), arguments);
    EXPECT_EQ(fragment.Text, c.Sql);
    EXPECT_EQ(Values(arguments), c.Arguments);
    EXPECT_EQ(PlaceholderCount(fragment.Text), arguments.size());
}

// Functions instead of ready-made columns, so each case gets a fresh node and none is built while
// the tables are initialized.
auto Count = [] { return Column(&Entry::Count); };
auto Name = [] { return Column(&Entry::Name); };

// Values are bound in the order their placeholders appear in the text, not in the order of the
// call: asking whether the list 3, 1, 2 contains 7 gives one placeholder before IN and three after
// it, bound as 7, 3, 1, 2. A null operand, literal or captured, turns equality into IS NULL and
// binds nothing. The conditional connectives are written in capitals and the non-conditional ones
// in lower case. Method names without a form of their own become a lower-case function call over
// the arguments, and the object they were called on is dropped.
const TranslationCase Cases[] = {
    {"Equal", [] { return (Count() == 5).Node(); }, R"(("Count" = ?))", {5}},
    {"NotEqual", [] { return (Count() != 5).Node(); }, R"(("Count" <> ?))", {5}},
    {"LessThan", [] { return (Count() < 5).Node(); }, R"(("Count" < ?))", {5}},
    {"LessOrEqual", [] { return (Count() <= 5).Node(); }, R"(("Count" <= ?))", {5}},
    {"GreaterThan", [] { return (Count() > 5).Node(); }, R"(("Count" > ?))", {5}},
    {"GreaterOrEqual", [] { return (Count() >= 5).Node(); }, R"(("Count" >= ?))", {5}},
    {"ConstantOnTheLeft", [] { return (5 < Count()).Node(); }, R"((? < "Count"))", {5}},
    {"TextConstant", [] { return (Name() == "Ann").Node(); }, R"(("Name" = ?))", {std::string("Ann")}},
    {"ConditionalAndKeepsLeftValuesFirst",
     [] { return (Count() > 1 && Name() == "Ann").Node(); },
     R"((("Count" > ?) AND ("Name" = ?)))",
     {1, std::string("Ann")}},
    {"ConditionalOr",
     [] { return (Count() > 1 || Count() < -1).Node(); },
     R"((("Count" > ?) OR ("Count" < ?)))",
     {1, -1}},
    {"AndEvaluatesBoth",
     [] { return ((Count() > 1) & Column(&Entry::Done)).Node(); },
     R"((("Count" > ?) and "Done"))",
     {1}},
    {"OrEvaluatesBoth",
     [] { return (Column(&Entry::Done) | (Count() > 1)).Node(); },
     R"(("Done" or ("Count" > ?)))",
     {1}},
    {"ColumnAgainstColumn",
     [] { return (Count() < Column(&Entry::Rank)).Node(); },
     R"(("Count" < "Rank"))",
     {}},
    {"QuotedColumnName",
     [] { return (Column(&Entry::DayKey) == "x").Node(); },
     R"(("Day""Key" = ?))",
     {std::string("x")}},
    {"BooleanColumnAlone", [] { return Column(&Entry::Done).Node(); }, R"("Done")", {}},
    {"NullOnTheRight", [] { return (Name() == std::nullopt).Node(); }, R"(("Name" IS NULL))", {}},
    {"NullOnTheLeft", [] { return (std::nullopt == Name()).Node(); }, R"(("Name" IS NULL))", {}},
    {"NotNullEitherOrder", [] { return (std::nullopt != Name()).Node(); }, R"(("Name" IS NOT NULL))", {}},
    {"CapturedNull", [] { return (Name() == Ref(Capture().Missing)).Node(); }, R"(("Name" IS NULL))", {}},
    {"NullTestThenComparison",
     [] { return (Name() != std::nullopt && Count() == 3).Node(); },
     R"((("Name" IS NOT NULL) AND ("Count" = ?)))",
     {3}},
    {"ConvertedConstantBindsItsOwnValue",
     [] { return (Column(&Entry::Rank) == Convert<std::optional<std::int32_t>>(std::int16_t{4})).Node(); },
     R"(("Rank" = ?))",
     {std::int16_t{4}}},
    {"ConvertedNull",
     [] { return (Column(&Entry::Rank) == Convert<std::optional<std::int32_t>>(std::nullopt)).Node(); },
     R"(("Rank" IS NULL))",
     {}},
    {"CapturedValueBoundNotItsOwner",
     [] { return (Column(&Entry::DayKey) == Ref(Capture().Day)).Node(); },
     R"(("Day""Key" = ?))",
     {std::string("20240101")}},
    {"StaticMemberReadWithoutOwner",
     [] {
         // Answers 42 only when it is given a null owner. With any other owner it gives null, and
         // the comparison would come out as IS NULL, so the case fails unless the translator
         // really passes no owner.
         QueryMember answer{"Answer", MemberKind::Property, [](const QueryValue& owner) {
                                return owner.IsNull() ? QueryValue(Value(42)) : QueryValue();
                            }};
         // The null first argument makes this a static member: there is no owner expression to
         // evaluate before the getter is called.
         auto read = QueryExpression::MemberAccess(nullptr, answer, ExpressionTypeOf<std::int32_t>());
         return (Count() == Expr<void, std::int32_t>(read)).Node();
     },
     R"(("Count" = ?))",
     {42}},
    {"CapturedTextIsOneValue",
     [] { return (Name() != Ref(Capture().Day)).Node(); },
     R"(("Name" <> ?))",
     {std::string("20240101")}},
    {"CapturedBytesAreOneValue",
     [] { return (Column(&Entry::Data) == Ref(Capture().Blob)).Node(); },
     R"(("Data" = ?))",
     {Bytes{1, 2, 3}}},
    {"CapturedListInMembershipCall",
     [] { return Ref(Capture().Ids).Contains(Count()).Node(); },
     R"(("Count" IN (?, ?, ?)))",
     {3, 1, 2}},
    {"StaticMembershipCall",
     [] { return Contains(Ref(Capture().Ids), Count()).Node(); },
     R"(("Count" IN (?, ?, ?)))",
     {3, 1, 2}},
    {"MembershipItemValuesComeFirst",
     [] { return Contains(Ref(Capture().Ids), Const(7)).Node(); },
     R"((? IN (?, ?, ?)))",
     {7, 3, 1, 2}},
    {"MembershipOnObjectItemValuesComeFirst",
     [] { return Ref(Capture().Ids).Contains(Const(7)).Node(); },
     R"((? IN (?, ?, ?)))",
     {7, 3, 1, 2}},
    {"EmptyCapturedList",
     [] { return Ref(Capture().NoIds).Contains(Count()).Node(); },
     R"(("Count" IN ()))",
     {}},
    {"LikePattern", [] { return Like(Name(), "A%").Node(); }, R"(("Name" LIKE ?))", {std::string("A%")}},
    {"TextLikeContains",
     [] { return Name().LikeContains("nn").Node(); },
     R"(("Name" LIKE ('%' || ? || '%')))",
     {std::string("nn")}},
    {"TextLikeStartsWith",
     [] { return Name().LikeStartsWith("A").Node(); },
     R"(("Name" LIKE (? || '%')))",
     {std::string("A")}},
    {"TextLikeEndsWith",
     [] { return Name().LikeEndsWith("n").Node(); },
     R"(("Name" LIKE ('%' || ?)))",
     {std::string("n")}},
    {"ObjectEquals",
     [] { return Name().Equals(Column(&Entry::DayKey)).Node(); },
     R"(("Name" = ("Day""Key")))",
     {}},
    {"AsciiLower",
     [] { return (Name().AsciiLower() == "ann").Node(); },
     R"(((LOWER("Name")) = ?))",
     {std::string("ann")}},
    {"AsciiUpperDropsItsArguments",
     [] { return (Name().Call<std::optional<std::string>>("AsciiUpper", 9) == "ANN").Node(); },
     R"(((UPPER("Name")) = ?))",
     {std::string("ANN")}},
    {"UnknownMethodBecomesFunction",
     [] { return (Call<std::int32_t>("Max", Count(), 7) > 3).Node(); },
     R"((max("Count", ?) > ?))",
     {7, 3}},
    {"UnknownMethodDropsItsObject",
     [] { return (Const(9).Call<std::int32_t>("Abs", Count()) == 1).Node(); },
     R"((abs("Count") = ?))",
     {1}},
    {"PairMethodWithThreeArgumentsFallsThrough",
     [] { return Call<bool>("Like", Name(), "a!%", "!").Node(); },
     R"(like("Name", ?, ?))",
     {std::string("a!%"), std::string("!")}},
};

// The case name becomes part of the test name, so it must be unique within its table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Forms, TranslationTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Message is the whole expected text, usually a shared prefix followed by the name of the kind,
// member or method that was refused.
struct RefusalCase {
    const char* Name;
    std::function<ExpressionPtr()> Body;
    std::string Message;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.Name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Only NotSupportedError is caught; an error of another type leaves the body and fails the test,
// so the type is checked along with the message.
TEST_P(RefusalTest, FailsWithNotSupportedAndItsMessage) {
    const RefusalCase& c = GetParam();
    QueryArguments arguments;
    try {
        QueryTranslator(EntryMap()).TranslateExpression(c.Body(), arguments);
        // Reached only when no error was thrown, and ends the test with a failure.
        FAIL() << "translated";
    } catch (const NotSupportedError& error) {
        EXPECT_EQ(std::string(error.what()), c.Message);
    }
}

// An owner that does have a value, so the case using it is refused for the kind of the member and
// not for a missing owner. The integer is static because the node keeps only its address.
ExpressionPtr ConstantOwner() {
    static const int owner = 0;
    return QueryExpression::Constant(QueryValue::Object(&owner), ExpressionType::OfObject("int"));
}

// A refusal inside an operand surfaces from the whole tree: comparing a negated count with 1
// reports Negate, not the comparison. Unary minus is refused by its expression kind, while the sum
// is refused as an operator, hence the different prefixes. Null has a SQL form here only for equal
// and not equal, so greater than null is an error.
const RefusalCase Refusals[] = {
    {"NoExpression", [] { return ExpressionPtr(); }, std::string(querysql::NullExpressionMessage)},
    {"NegatedBoolean", [] { return (!Column(&Entry::Done)).Node(); },
     std::string(querysql::ExpressionKindMessage) + "Not"},
    {"ArithmeticNegation", [] { return (-Count() == 1).Node(); },
     std::string(querysql::ExpressionKindMessage) + "Negate"},
    {"ArithmeticSum", [] { return (Count() + 1 > 3).Node(); },
     std::string(querysql::OperatorMessage) + "Add"},
    {"ParameterAlone", [] { return detail::ParameterOf<Entry>(); },
     std::string(querysql::ExpressionKindMessage) + "Parameter"},
    {"FunctionAlone", [] { return Where<Entry>(Count() == 1); },
     std::string(querysql::ExpressionKindMessage) + "Function"},
    {"NullComparedByGreaterThan", [] { return (Name() > std::nullopt).Node(); },
     std::string(querysql::NullComparisonMessage) + "GreaterThan"},
    {"MemberOfAColumn",
     [] {
         // The getter would return 3, but it must not matter: the owner is a column, whose value
         // exists only per row and not during translation.
         QueryMember length{"Length", MemberKind::Property,
                            [](const QueryValue&) { return QueryValue(Value(3)); }};
         return QueryExpression::MemberAccess(Name().Node(), length, ExpressionTypeOf<std::int32_t>());
     },
     std::string(querysql::OwnerWithoutValueMessage)},
    {"MemberOfAMethodKind",
     [] {
         // The same getter on an owner with a value; only the Method kind is left as the reason to
         // refuse.
         QueryMember method{"Size", MemberKind::Method,
                            [](const QueryValue&) { return QueryValue(Value(3)); }};
         return QueryExpression::MemberAccess(ConstantOwner(), method, ExpressionTypeOf<std::int32_t>());
     },
     std::string(querysql::MemberKindMessage) + "Method"},
    {"UnmappedMember", [] { return (Column(&Entry::Scratch) == "x").Node(); },
     std::string(querysql::MissingColumnMessage) + "Scratch"},
    {"MembershipWithoutObject",
     [] { return QueryExpression::Call(nullptr, "Contains", {Count().Node()}, ExpressionTypeOf<bool>()); },
     std::string(querysql::MissingObjectMessage) + "Contains"},
    {"TextFunctionWithoutObject", [] { return Call<std::string>("AsciiLower", Name()).Node(); },
     std::string(querysql::MissingObjectMessage) + "AsciiLower"},
};

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.Name); });

// Builds the member access by hand so that the getter can count its calls, which a captured
// reference would hide.
TEST(TranslationCapture, ReadsTheVariableOncePerTranslationAndAtTranslationTime) {
    std::int32_t limit = 4;
    int reads = 0;
    // The inner cast yields a pointer to the stored pointer, so the first star gives the address
    // of the variable and the second its present value. The cast matches exact types and gives
    // null otherwise.
    QueryMember member{"limit", MemberKind::Field, [&](const QueryValue& owner) {
                           ++reads;
                           return QueryValue(Value(**std::any_cast<const std::int32_t*>(owner.AsObject())));
                       }};
    // The cast to a pointer to const makes the stored type the one the getter asks for; a plain
    // pointer to the variable would be a different type.
    auto owner = QueryExpression::Constant(QueryValue::Object(static_cast<const std::int32_t*>(&limit)),
                                           ExpressionType::OfObject("int"));
    auto read = QueryExpression::MemberAccess(owner, member, ExpressionTypeOf<std::int32_t>());
    auto body =
        QueryExpression::Binary(ExpressionKind::LessThan, Count().Node(), read, ExpressionTypeOf<bool>());

    // Changed after the tree is complete: binding 4 would mean the variable was read while
    // building, binding 9 shows it is read on translation.
    limit = 9;
    QueryArguments arguments;
    EXPECT_EQ(QueryTranslator(EntryMap()).TranslateExpression(body, arguments).Text, R"(("Count" < ?))");
    EXPECT_EQ(Values(arguments), std::vector<Value>{9});
    // One read per translation also means that the null test and the bound value cannot see two
    // different states of the variable.
    EXPECT_EQ(reads, 1);
}

// The same tree gives different text as the variable changes: an equality with one value at first,
// then IS NULL with none. The SQL of a tree with captured variables therefore cannot be kept and
// reused with new values.
TEST(TranslationCapture, RefReadsTheVariableWhenTranslated) {
    std::optional<std::string> day = "20240101";
    const auto body = (Column(&Entry::DayKey) == Ref(day)).Node();
    QueryTranslator translator(EntryMap());

    QueryArguments first;
    translator.TranslateExpression(body, first);
    day = std::nullopt;
    // A list of its own, because translating appends to the list it is given and does not clear
    // it.
    QueryArguments second;
    const auto text = translator.TranslateExpression(body, second).Text;

    EXPECT_EQ(Values(first), std::vector<Value>{std::string("20240101")});
    EXPECT_EQ(text, R"(("Day""Key" IS NULL))");
    EXPECT_TRUE(second.empty());
}

// A fragment carries a value only if it is known without a row. All four translations share one
// list, so the final check also shows what each added: 7 for the constant, 7 for the conversion,
// nothing for the column alone and 1 for the comparison.
TEST(TranslationFragments, KnowTheValueOfConstantsAndConversionsOnly) {
    QueryTranslator translator(EntryMap());
    QueryArguments arguments;
    EXPECT_EQ(*translator.TranslateExpression(Const(7).Node(), arguments).Value.AsValue(), Value(7));
    EXPECT_EQ(*translator.TranslateExpression(Convert<double>(7).Node(), arguments).Value.AsValue(),
              Value(7.0));
    EXPECT_TRUE(translator.TranslateExpression(Count().Node(), arguments).Value.IsNull());
    EXPECT_TRUE(translator.TranslateExpression((Count() == 1).Node(), arguments).Value.IsNull());
    // The conversion's value is the fragment's; the list keeps the constant's own.
    EXPECT_EQ(Values(arguments), (std::vector<Value>{7, 7, 1}));
}

// Each operator selects the rows its C++ counterpart holds for: the translated condition runs in
// SQLite over rows whose Count is 0, 1 and 2.
TEST(TranslationOperators, SelectTheRowsTheirCounterpartsHoldFor) {
    // An in-memory database is enough, and its table needs only the Count column because the
    // conditions below use no other.
    RecordDatabase db(":memory:", false);
    db.ExecuteSql(R"(create table "Entries" ("Count" integer))");
    db.ExecuteSql(R"(insert into "Entries" values (0), (1), (2))");
    // Translates one binary condition and returns the matching counts as text, such as "0 2". The
    // inner query sorts the rows before they are joined, which gives the text a fixed order. The
    // condition holds the only placeholders in the statement, so its values can be passed on as
    // they are.
    const auto selected = [&](ExpressionKind kind, ExpressionPtr left, ExpressionPtr right) {
        QueryArguments arguments;
        const auto node = QueryExpression::Binary(kind, std::move(left), std::move(right), ExpressionTypeOf<bool>());
        const SqlFragment condition = QueryTranslator(EntryMap()).TranslateExpression(node, arguments);
        return db.ExecuteSqlScalar<std::string>(
            R"(select group_concat("Count", ' ') from (select "Count" from "Entries" where )" + condition.Text +
                R"( order by "Count"))",
            Values(arguments));
    };
    const std::pair<ExpressionKind, std::string> comparisons[] = {
        {ExpressionKind::GreaterThan, "2"}, {ExpressionKind::GreaterOrEqual, "1 2"},
        {ExpressionKind::LessThan, "0"},    {ExpressionKind::LessOrEqual, "0 1"},
        {ExpressionKind::Equal, "1"},       {ExpressionKind::NotEqual, "0 2"},
    };
    // Each operator is tried as Count against 1, with one row below, one equal and one above.
    // Swapped operands would show: greater than would pick 0 instead of 2.
    for (const auto& [kind, rows] : comparisons)
        EXPECT_EQ(selected(kind, Count().Node(), Const(1).Node()), rows) << static_cast<int>(kind);
    // Of Count > 0 (1 2) and Count < 2 (0 1).
    const std::pair<ExpressionKind, std::string> connectives[] = {
        {ExpressionKind::And, "1"},
        {ExpressionKind::ConditionalAnd, "1"},
        {ExpressionKind::Or, "0 1 2"},
        {ExpressionKind::ConditionalOr, "0 1 2"},
    };
    // Only row 1 meets both conditions, while every row meets at least one, so a mixed-up "and"
    // and "or" cannot give the same result.
    for (const auto& [kind, rows] : connectives)
        EXPECT_EQ(selected(kind, (Count() > 0).Node(), (Count() < 2).Node()), rows) << static_cast<int>(kind);
}

// To carries the target type as data, so a single test body can cover every pair of types.
struct ConversionCase {
    const char* Name;
    Value From;
    ExpressionType To;
    Value Expected;
};

std::ostream& operator<<(std::ostream& out, const ConversionCase& c) { return out << c.Name; }

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ConvertsBetweenNumbersAndText) {
    const auto& c = GetParam();
    const QueryValue converted = QueryTranslator::ConvertValue(QueryValue(c.From), c.To);
    // Stops before the dereference below. For the null case the pointer itself must still be set
    // and lead to an empty value.
    ASSERT_NE(converted.AsValue(), nullptr);
    EXPECT_EQ(*converted.AsValue(), c.Expected);
}

// Halves go to the nearest even number: 2.5 becomes 2, but 3.5 becomes 4. Text with a leading
// space still parses as a number.
const ConversionCase Conversions[] = {
    {"IntToDouble", 5, ExpressionTypeOf<double>(), 5.0},
    {"IntToNullableLong", 5, ExpressionTypeOf<std::optional<std::int64_t>>(), std::int64_t{5}},
    {"DoubleToIntRoundsHalfToEven", 2.5, ExpressionTypeOf<std::int32_t>(), 2},
    {"DoubleToIntRoundsUp", 3.5, ExpressionTypeOf<std::int32_t>(), 4},
    {"TextToLong", std::string(" 42"), ExpressionTypeOf<std::int64_t>(), std::int64_t{42}},
    {"TextToDouble", std::string("-1.25"), ExpressionTypeOf<double>(), -1.25},
    {"IntToText", -7, ExpressionTypeOf<std::string>(), std::string("-7")},
    {"BoolToInt", true, ExpressionTypeOf<std::int32_t>(), 1},
    {"EnumToInt", EnumValue{2, "Shade"}, ExpressionTypeOf<std::int32_t>(), 2},
    {"NullStaysNull", Value(), ExpressionTypeOf<std::optional<std::int32_t>>(), Value()},
    {"SameTypeUnchanged", DateTime(2024, 1, 2), ExpressionTypeOf<DateTime>(), DateTime(2024, 1, 2)},
};

INSTANTIATE_TEST_SUITE_P(Values, ConversionTest, ::testing::ValuesIn(Conversions),
                         [](const auto& info) { return std::string(info.param.Name); });

// 300 does not fit the range of -128 to 127, and -1 has no unsigned form; both are refused rather
// than wrapped. Text with a trailing letter is a bad argument too, whereas a Guid has no
// conversion to a number at all and gives the other error type.
TEST(ConversionRefusals, OutOfRangeAndNonNumbersAreArgumentErrorsOtherPairsNotSupported) {
    EXPECT_THROW(QueryTranslator::ConvertValue(QueryValue(Value(300)), ExpressionTypeOf<std::int8_t>()),
                 ArgumentError);
    EXPECT_THROW(QueryTranslator::ConvertValue(QueryValue(Value(-1)), ExpressionTypeOf<std::uint32_t>()),
                 ArgumentError);
    EXPECT_THROW(
        QueryTranslator::ConvertValue(QueryValue(Value(std::string("4x"))), ExpressionTypeOf<std::int32_t>()),
        ArgumentError);
    EXPECT_THROW(
        QueryTranslator::ConvertValue(QueryValue(Value(Guid::NewGuid())), ExpressionTypeOf<std::int32_t>()),
        NotSupportedError);
    // An object or a sequence converted to an object type passes unchanged.
    const QueryValue list(QueryValue::Sequence{1, 2});
    EXPECT_TRUE(QueryTranslator::ConvertValue(list, ExpressionType::OfObject("list")).IsSequence());
}

}  // namespace
}  // namespace quillmere::mapping
