/*
 * Turns an expression tree into SQL text by recursion: TranslateExpression picks a route by node
 * kind, and the two-operand, call and member routes call it again for their children. Values
 * travel beside the text. Where operands may be reordered or dropped, each gets its own value
 * list, merged into the caller's list as its text is used, which keeps placeholders and values in
 * step. A fragment's Value also goes up the tree, so that a parent can spot a null or read a
 * member from it. Unsupported input ends in Refuse, which throws.
 */
#include "mapping/QueryTranslation.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "mapping/MappingErrors.h"
#include "mapping/SqlLiterals.h"

namespace quillmere::mapping {

namespace {

// One translated operand with the values it appended, kept apart until the enclosing form knows
// whether and where it writes the operand.
struct Translated {
    SqlFragment Fragment;
    QueryArguments Values;
};

// Moves the elements out, so `from` must not be read or appended again afterwards.
void Append(QueryArguments& to, QueryArguments& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Being noreturn, it lets the switches below end in a default that returns nothing.
[[noreturn]] void Refuse(std::string_view message, std::string_view appended = {}) {
    std::string text(message);
    text += appended;
    throw NotSupportedError(text);
}

// Both tests are needed: a column, a comparison and a call carry a null Value too, and only the
// text tells them from a bound null.
bool IsNullPlaceholder(const SqlFragment& fragment) {
    return fragment.Text == sql::PlaceholderText && fragment.Value.IsNull();
}

std::string Lowered(std::string_view name) {
    std::string text(name);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

SqlFragment QueryTranslator::TranslateExpression(const ExpressionPtr& expression,
                                                 QueryArguments& arguments) const {
    if (!expression) Refuse(querysql::NullExpressionMessage);
    const QueryExpression& node = *expression;
    // Two-operand nodes leave here whatever their kind; a kind without an SQL operator is refused
    // further down, in SqlOperatorFor or TranslateNullComparison.
    if (node.HasTwoOperands()) return TranslateTwoOperands(node, arguments);
    switch (node.Kind()) {
        case ExpressionKind::Call:
            return TranslateCall(node, arguments);
        case ExpressionKind::Constant:
            arguments.push_back(node.Value());
            return {std::string(sql::PlaceholderText), node.Value()};
        case ExpressionKind::Convert: {
            // The bound value stays the operand's own; only the fragment's value is converted.
            SqlFragment operand = TranslateExpression(node.Operand(), arguments);
            // A column has a null Value as well, so a converted column passes through as its plain
            // name, with no SQL cast. A converted null constant stays a null placeholder and still
            // leads to a null test.
            QueryValue converted =
                operand.Value.IsNull() ? QueryValue() : ConvertValue(operand.Value, node.ValueType());
            return {std::move(operand.Text), std::move(converted)};
        }
        case ExpressionKind::MemberAccess:
            return TranslateMember(node, arguments);
        default:
            Refuse(querysql::ExpressionKindMessage, KindName(node.Kind()));
    }
}

SqlFragment QueryTranslator::TranslateTwoOperands(const QueryExpression& node,
                                                  QueryArguments& arguments) const {
    Translated left, right;
    left.Fragment = TranslateExpression(node.Left(), left.Values);
    right.Fragment = TranslateExpression(node.Right(), right.Values);
    // A comparison with null becomes a null test; the null's own placeholder value is dropped.
    if (IsNullPlaceholder(left.Fragment)) {
        // The sides may swap because only Equal and NotEqual get through: null = column gives
        // (column IS NULL). With null on both sides this branch wins, and the right null stays
        // bound as the operand of the test.
        std::string text = TranslateNullComparison(node, right.Fragment);
        Append(arguments, right.Values);
        return {std::move(text), {}};
    }
    if (IsNullPlaceholder(right.Fragment)) {
        std::string text = TranslateNullComparison(node, left.Fragment);
        Append(arguments, left.Values);
        return {std::move(text), {}};
    }
    std::string text(sql::OpenParenText);
    text += left.Fragment.Text;
    text += sql::SpaceText;
    text += SqlOperatorFor(node);
    text += sql::SpaceText;
    text += right.Fragment.Text;
    text += sql::CloseParenText;
    // Nothing reaches the caller's list until both operands and the operator have been accepted,
    // so a refusal in this method leaves it unchanged.
    Append(arguments, left.Values);
    Append(arguments, right.Values);
    return {std::move(text), {}};
}

SqlFragment QueryTranslator::TranslateCall(const QueryExpression& node, QueryArguments& arguments) const {
    std::optional<Translated> object;
    if (node.Object()) {
        object.emplace();
        object->Fragment = TranslateExpression(node.Object(), object->Values);
    }
    // Every argument is translated before a form is chosen, so one that cannot be translated
    // refuses the call even if the form would not write it.
    std::vector<Translated> args(node.Arguments().size());
    for (std::size_t i = 0; i < args.size(); ++i)
        args[i].Fragment = TranslateExpression(node.Arguments()[i], args[i].Values);

    const std::string& name = node.MethodName();
    std::string text;
    // Writes the pieces in order; an operand piece brings its values along, so that the argument
    // list follows the text. Operands never written leave nothing behind.
    auto write = [&](auto&&... pieces) {
        auto one = [&](auto&& piece) {
            if constexpr (std::is_same_v<std::decay_t<decltype(piece)>, Translated*>) {
                text += piece->Fragment.Text;
                Append(arguments, piece->Values);
            } else {
                text += piece;
            }
        };
        (one(pieces), ...);
    };
    // Runs while the arguments of write are being evaluated, so a missing object is refused before
    // that write adds any text or values.
    auto requireObject = [&]() -> Translated* {
        if (!object) Refuse(querysql::MissingObjectMessage, name);
        return &*object;
    };
    const std::size_t count = args.size();
    using namespace querysql;

    if (name == PairMethodName && count == 2) {
        write(sql::OpenParenText, &args[0], PairInfixText, &args[1], sql::CloseParenText);
    } else if (name == MembershipMethodName && count == 2) {
        // The item comes first in SQL though it is the second argument. With a member read as the
        // sequence 4, 7 and the constant 5 as item, the values are bound as 5, 4, 7.
        write(sql::OpenParenText, &args[1], MembershipInfixText, &args[0], sql::CloseParenText);
    } else if (name == MembershipMethodName && count == 1 && object && node.Object()->ValueType().IsText()) {
        // Must be tested before the general one-argument case below, which would turn a text
        // search into an IN test. The tail closes both open parentheses.
        write(sql::OpenParenText, &*object, TextMembershipInfixText, &args[0], TextMembershipTail);
    } else if (name == MembershipMethodName && count == 1) {
        Translated* collection = requireObject();
        write(sql::OpenParenText, &args[0], MembershipInfixText, collection, sql::CloseParenText);
    } else if (name == ObjectMethodOneName && count == 1) {
        write(sql::OpenParenText, requireObject(), ObjectInfixOneText, &args[0], TextMembershipTail);
    } else if (name == ObjectMethodTwoName && count == 1) {
        write(sql::OpenParenText, requireObject(), TextMembershipInfixText, &args[0], CallCloseText);
    } else if (name == ObjectMethodThreeName && count == 1) {
        write(sql::OpenParenText, requireObject(), ObjectInfixThreeText, &args[0], CallCloseText);
    } else if (name == ObjectFunctionOneName) {
        write(ObjectFunctionOneHead, requireObject(), CallCloseText);
    } else if (name == ObjectFunctionTwoName) {
        write(ObjectFunctionTwoHead, requireObject(), CallCloseText);
    } else {
        // Any other method becomes the SQL function of the same name; the object is not written.
        write(Lowered(name), sql::OpenParenText);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) write(sql::ListSeparator);
            write(&args[i]);
        }
        write(sql::CloseParenText);
    }
    return {std::move(text), {}};
}

SqlFragment QueryTranslator::TranslateMember(const QueryExpression& node, QueryArguments& arguments) const {
    const QueryMember& member = node.Member();
    const ExpressionPtr& owner = node.Owner();
    // Only a member directly on the parameter is a column. For a member of such a member, the
    // owner is a column without a known value, so it is refused below.
    if (owner && owner->Kind() == ExpressionKind::Parameter) {
        const ColumnMap* column = map_->FindColumnByProperty(member.Name);
        if (!column) Refuse(querysql::MissingColumnMessage, member.Name);
        return {sql::QuoteIdentifier(column->Name()), {}};
    }

    // The member is read now, from an owner whose value the translation knows; the owner is read,
    // not bound, so whatever its translation appended is dropped.
    QueryValue ownerValue;
    // Without an owner, ReadValue receives a null value.
    if (owner) {
        QueryArguments ownerValues;
        SqlFragment ownerFragment = TranslateExpression(owner, ownerValues);
        if (ownerFragment.Value.IsNull()) Refuse(querysql::OwnerWithoutValueMessage);
        ownerValue = std::move(ownerFragment.Value);
    }
    if (member.Kind != MemberKind::Property && member.Kind != MemberKind::Field)
        Refuse(querysql::MemberKindMessage, KindName(member.Kind));
    if (!member.ReadValue) Refuse(querysql::MemberKindMessage, KindName(member.Kind));
    QueryValue value = member.ReadValue(ownerValue);

    // A sequence takes one placeholder per element, so three elements give three placeholders in
    // parentheses; an empty one gives bare parentheses and binds nothing. The fragment keeps the
    // whole sequence as its Value, so an enclosing member access can still read from it.
    if (const auto* sequence = value.AsSequence()) {
        std::string text(sql::OpenParenText);
        for (std::size_t i = 0; i < sequence->size(); ++i) {
            if (i > 0) text += sql::ListSeparator;
            text += sql::PlaceholderText;
            arguments.emplace_back((*sequence)[i]);
        }
        text += sql::CloseParenText;
        return {std::move(text), std::move(value)};
    }
    // Copied before the next line moves it away. A null read here is bound like any other value,
    // but an enclosing comparison recognises it and makes a null test instead.
    arguments.push_back(value);
    return {std::string(sql::PlaceholderText), std::move(value)};
}

std::string QueryTranslator::TranslateNullComparison(const QueryExpression& node,
                                                     const SqlFragment& nonNullSide) {
    // The parenthesis opened here is closed by either tail. The values of the operand's
    // placeholders are left to the caller to append.
    std::string text(sql::OpenParenText);
    text += nonNullSide.Text;
    switch (node.Kind()) {
        case ExpressionKind::Equal:
            return text += querysql::IsNullTail;
        case ExpressionKind::NotEqual:
            return text += querysql::IsNotNullTail;
        default:
            Refuse(querysql::NullComparisonMessage, KindName(node.Kind()));
    }
}

// The returned views refer to constants with static storage, so they stay valid after the call.
std::string_view QueryTranslator::SqlOperatorFor(const QueryExpression& node) {
    using namespace querysql;
    switch (node.Kind()) {
        case ExpressionKind::GreaterThan:
            return GreaterThanText;
        case ExpressionKind::GreaterOrEqual:
            return GreaterOrEqualText;
        case ExpressionKind::LessThan:
            return LessThanText;
        case ExpressionKind::LessOrEqual:
            return LessOrEqualText;
        case ExpressionKind::And:
            return AndText;
        case ExpressionKind::ConditionalAnd:
            return ConditionalAndText;
        case ExpressionKind::Or:
            return OrText;
        case ExpressionKind::ConditionalOr:
            return ConditionalOrText;
        case ExpressionKind::Equal:
            return EqualText;
        case ExpressionKind::NotEqual:
            return NotEqualText;
        default:
            Refuse(OperatorMessage, KindName(node.Kind()));
    }
}

}  // namespace quillmere::mapping
