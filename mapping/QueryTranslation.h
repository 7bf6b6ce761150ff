#pragma once

// Translation of a predicate's body into an SQL condition and the values to bind for its
// placeholders. Column names come from the queried table's map; nothing here touches the database.

#include <string>
#include <string_view>
#include <vector>

#include "mapping/QueryExpression.h"
#include "mapping/RecordTableMap.h"

namespace quillmere::mapping {

// The result of translating one node.
struct SqlFragment {
    // The SQL for the node.
    std::string Text;
    // The node's value where the translation knows one (a constant, a converted constant, a member
    // read during translation); null for a column, a comparison, a null test and a call.
    QueryValue Value;
};

// The values bound to a translated condition: exactly one per placeholder, in text order.
using QueryArguments = std::vector<QueryValue>;

namespace querysql {

inline constexpr std::string_view IsNullTail = " IS NULL)";
inline constexpr std::string_view IsNotNullTail = " IS NOT NULL)";

inline constexpr std::string_view GreaterThanText = ">";
inline constexpr std::string_view GreaterOrEqualText = ">=";
inline constexpr std::string_view LessThanText = "<";
inline constexpr std::string_view LessOrEqualText = "<=";
// And/Or evaluate both operands, ConditionalAnd/ConditionalOr short-circuit; SQL has one logical AND
// and one OR for both, so the texts differ in case only. (Bitwise & and | would turn a NULL operand
// into NULL where the logical operators give a truth value.)
inline constexpr std::string_view AndText = "and";
inline constexpr std::string_view ConditionalAndText = "AND";
inline constexpr std::string_view OrText = "or";
inline constexpr std::string_view ConditionalOrText = "OR";
inline constexpr std::string_view EqualText = "=";
inline constexpr std::string_view NotEqualText = "<>";

// The method names that the translation gives an SQL form, and the pieces of those forms. The text
// tests are SQL LIKE tests: '%' and '_' in the argument are wildcards, and ASCII letters match
// regardless of case.
//   Like(text, pattern)              (text LIKE pattern)
//   Contains(collection, item)       (item IN collection)
//   collection.Contains(item)        (item IN collection)
//   text.Contains(part)              (text LIKE ('%' || part || '%'))
//   text.LikeStartsWith(start)       (text LIKE (start || '%'))
//   text.LikeEndsWith(end)           (text LIKE ('%' || end))
//   value.Equals(other)              (value = (other))
//   text.AsciiLower()                (LOWER(text))
//   text.AsciiUpper()                (UPPER(text))
inline constexpr std::string_view PairMethodName = "Like";
inline constexpr std::string_view MembershipMethodName = "Contains";
inline constexpr std::string_view ObjectMethodOneName = "LikeStartsWith";
inline constexpr std::string_view ObjectMethodTwoName = "LikeEndsWith";
inline constexpr std::string_view ObjectMethodThreeName = "Equals";
inline constexpr std::string_view ObjectFunctionOneName = "AsciiLower";
inline constexpr std::string_view ObjectFunctionTwoName = "AsciiUpper";

inline constexpr std::string_view PairInfixText = " LIKE ";
inline constexpr std::string_view MembershipInfixText = " IN ";
inline constexpr std::string_view TextMembershipInfixText = " LIKE ('%' || ";
inline constexpr std::string_view TextMembershipTail = " || '%'))";
inline constexpr std::string_view ObjectInfixOneText = " LIKE (";
inline constexpr std::string_view ObjectInfixThreeText = " = (";
inline constexpr std::string_view CallCloseText = "))";
inline constexpr std::string_view ObjectFunctionOneHead = "(LOWER(";
inline constexpr std::string_view ObjectFunctionTwoHead = "(UPPER(";

inline constexpr std::string_view NullExpressionMessage = "There is no expression to translate";
inline constexpr std::string_view OwnerWithoutValueMessage =
    "A member can be read only from a value known before the query runs";
inline constexpr std::string_view MemberKindMessage = "Cannot read a member of kind ";
inline constexpr std::string_view ExpressionKindMessage = "Cannot translate an expression of kind ";
inline constexpr std::string_view NullComparisonMessage = "Cannot compare with null by ";
inline constexpr std::string_view OperatorMessage = "There is no SQL operator for ";
inline constexpr std::string_view MissingColumnMessage = "The table has no column for the record member ";
inline constexpr std::string_view MissingObjectMessage = "This method needs an object to be called on: ";

}  // namespace querysql

// Translates expressions over the records of one table map. Reads the map and the trees, writes only
// the argument list it is given; two translators may run at the same time.
class QueryTranslator {
  public:
    explicit QueryTranslator(const RecordTableMap& map) : map_(&map) {}

    // The SQL for `expression`; appends one value per placeholder of the result's text to
    // `arguments`, in text order. NotSupportedError for what cannot be translated.
    SqlFragment TranslateExpression(const ExpressionPtr& expression, QueryArguments& arguments) const;

    // The null test of a comparison with null: Equal gives IS NULL, NotEqual IS NOT NULL, any other
    // kind NotSupportedError.
    static std::string TranslateNullComparison(const QueryExpression& node, const SqlFragment& nonNullSide);

    // The SQL operator of a two-operand node; NotSupportedError for a kind without one.
    static std::string_view SqlOperatorFor(const QueryExpression& node);

    // `value` converted to `target`: between the numeric types (bool counting as 0 and 1,
    // enumerations as their number) and between numbers and text. A null value stays null; a
    // sequence or object target takes the value unchanged. NotSupportedError for another pair of
    // types, ArgumentError for a number out of the target's range or a text that is not a number.
    static QueryValue ConvertValue(const QueryValue& value, const ExpressionType& target);

  private:
    SqlFragment TranslateTwoOperands(const QueryExpression& node, QueryArguments& arguments) const;
    SqlFragment TranslateCall(const QueryExpression& node, QueryArguments& arguments) const;
    SqlFragment TranslateMember(const QueryExpression& node, QueryArguments& arguments) const;

    const RecordTableMap* map_;
};

}  // namespace quillmere::mapping
