/*
 * Builds the nodes of a query's expression tree and turns trees, values and types into text for
 * messages. Each factory checks what its kind cannot do without, makes a node through NewNode,
 * fills in the fields of that kind and returns it as a pointer to const, so a finished node is
 * only read. Children must exist before their parent, so a tree grows from its leaves up. Its text
 * is made from the root down: a node's ToText calls the free ToText for its children, which
 * accepts a null pointer too.
 */
#include "mapping/QueryExpression.h"

#include <fmt/format.h>

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

// The views point at string literals, so they stay valid for the whole run and callers may keep
// them.
std::string_view KindName(ExpressionKind kind) {
    switch (kind) {
        case ExpressionKind::Add:
            return "Add";
        case ExpressionKind::And:
            return "And";
        case ExpressionKind::ConditionalAnd:
            return "ConditionalAnd";
        case ExpressionKind::Call:
            return "Call";
        case ExpressionKind::Constant:
            return "Constant";
        case ExpressionKind::Convert:
            return "Convert";
        case ExpressionKind::Divide:
            return "Divide";
        case ExpressionKind::Equal:
            return "Equal";
        case ExpressionKind::GreaterThan:
            return "GreaterThan";
        case ExpressionKind::GreaterOrEqual:
            return "GreaterOrEqual";
        case ExpressionKind::Function:
            return "Function";
        case ExpressionKind::LessThan:
            return "LessThan";
        case ExpressionKind::LessOrEqual:
            return "LessOrEqual";
        case ExpressionKind::MemberAccess:
            return "MemberAccess";
        case ExpressionKind::Modulo:
            return "Modulo";
        case ExpressionKind::Multiply:
            return "Multiply";
        case ExpressionKind::Negate:
            return "Negate";
        case ExpressionKind::Not:
            return "Not";
        case ExpressionKind::NotEqual:
            return "NotEqual";
        case ExpressionKind::Or:
            return "Or";
        case ExpressionKind::ConditionalOr:
            return "ConditionalOr";
        case ExpressionKind::Parameter:
            return "Parameter";
        case ExpressionKind::Subtract:
            return "Subtract";
    }
    // Reached only by a number cast to the enum that names no kind, such as 1, which the fixed
    // codes skip.
    return "Unknown";
}

std::string_view KindName(MemberKind kind) {
    switch (kind) {
        case MemberKind::Field:
            return "Field";
        case MemberKind::Method:
            return "Method";
        case MemberKind::Property:
            return "Property";
    }
    return "Unknown";
}

// A sequence is described by its element type, since Scalar holds the element there; records and
// objects leave Scalar unused and go by Name.
std::string ExpressionType::ToText() const {
    switch (Kind) {
        case Category::Value:
            return Scalar.FullName();
        case Category::Sequence:
            return "sequence of " + Scalar.FullName();
        case Category::Record:
        case Category::Object:
            return Name;
    }
    return Name;
}

bool QueryValue::IsNull() const {
    const auto* value = AsValue();
    // A sequence or an object gives no value pointer and so is not null, even when the sequence is
    // empty. The namespace must be spelled out because this member hides the free IsNull.
    return value && mapping::IsNull(*value);
}

namespace {

std::string SingleValueText(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            // The order of the tests matters: bool, char and the 8-bit integers are arithmetic
            // types as well, so they must come before the general arithmetic branch. Behind it,
            // the character x would print without its quotes. The last branch takes what is left,
            // the byte arrays, and gives only their length, so three bytes read "3 bytes".
            if constexpr (std::is_same_v<V, Null>)
                return "null";
            else if constexpr (std::is_same_v<V, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<V, char>)
                return fmt::format("'{}'", v);
            else if constexpr (std::is_same_v<V, std::int8_t> || std::is_same_v<V, std::uint8_t>)
                return std::to_string(static_cast<int>(v));
            else if constexpr (std::is_arithmetic_v<V>)
                return fmt::format("{}", v);
            else if constexpr (std::is_same_v<V, std::string>)
                return fmt::format("\"{}\"", v);
            else if constexpr (std::is_same_v<V, Decimal>)
                return fmt::format("{}", v.ToDouble());
            else if constexpr (std::is_same_v<V, TimeSpan>)
                return fmt::format("{} ticks", v.Ticks());
            else if constexpr (std::is_same_v<V, DateTime> || std::is_same_v<V, Guid>)
                return v.ToText();
            else if constexpr (std::is_same_v<V, DateTimeOffset>)
                return v.WallClock().ToText();
            else if constexpr (std::is_same_v<V, EnumValue>)
                return fmt::format("{}({})", v.TypeName, v.Number);
            else
                return fmt::format("{} bytes", v.size());
        },
        value);
}

// Covers the same kinds as IsTwoOperandKind. A kind added there but not here would still print,
// with its name standing between the operands instead of a symbol.
std::string OperatorSymbol(ExpressionKind kind) {
    switch (kind) {
        case ExpressionKind::Add:
            return "+";
        case ExpressionKind::And:
            return "&";
        case ExpressionKind::ConditionalAnd:
            return "&&";
        case ExpressionKind::Divide:
            return "/";
        case ExpressionKind::Equal:
            return "==";
        case ExpressionKind::GreaterThan:
            return ">";
        case ExpressionKind::GreaterOrEqual:
            return ">=";
        case ExpressionKind::LessThan:
            return "<";
        case ExpressionKind::LessOrEqual:
            return "<=";
        case ExpressionKind::Modulo:
            return "%";
        case ExpressionKind::Multiply:
            return "*";
        case ExpressionKind::NotEqual:
            return "!=";
        case ExpressionKind::Or:
            return "|";
        case ExpressionKind::ConditionalOr:
            return "||";
        case ExpressionKind::Subtract:
            return "-";
        default:
            return std::string(KindName(kind));
    }
}

// Decides what Binary accepts, so a new two-operand kind has to be listed here before a node of it
// can be made.
bool IsTwoOperandKind(ExpressionKind kind) {
    switch (kind) {
        case ExpressionKind::Add:
        case ExpressionKind::And:
        case ExpressionKind::ConditionalAnd:
        case ExpressionKind::Divide:
        case ExpressionKind::Equal:
        case ExpressionKind::GreaterThan:
        case ExpressionKind::GreaterOrEqual:
        case ExpressionKind::LessThan:
        case ExpressionKind::LessOrEqual:
        case ExpressionKind::Modulo:
        case ExpressionKind::Multiply:
        case ExpressionKind::NotEqual:
        case ExpressionKind::Or:
        case ExpressionKind::ConditionalOr:
        case ExpressionKind::Subtract:
            return true;
        default:
            return false;
    }
}

// Returns a pointer to a node that is not yet const, which lets the factories set the private
// fields before the conversion to ExpressionPtr closes it to changes.
std::shared_ptr<QueryExpression> NewNode(ExpressionKind kind, ExpressionType type) {
    return std::make_shared<QueryExpression>(QueryExpression::Token{}, kind, std::move(type));
}

// The parameter name ends up in the error, telling the caller which operand was null.
void Require(const ExpressionPtr& operand, std::string_view parameter) {
    if (!operand) throw ArgumentError("An expression node needs this operand", std::string(parameter));
}

}  // namespace

std::string QueryValue::ToText() const {
    if (const auto* value = AsValue()) return SingleValueText(*value);
    // Elements are joined with commas inside brackets: the integers 1, 2 and 3 give "[1, 2, 3]",
    // and an empty sequence gives "[]".
    if (const auto* sequence = AsSequence()) {
        std::string text = "[";
        for (std::size_t i = 0; i < sequence->size(); ++i) {
            if (i > 0) text += ", ";
            text += SingleValueText((*sequence)[i]);
        }
        return text + "]";
    }
    // The held object is never looked into; its type is known only to the reader that casts it
    // back.
    return "<object>";
}

// The type is the one the body yields, not a function type: a predicate passes bool, a sort key
// its member's type.
ExpressionPtr QueryExpression::Function(ExpressionPtr body, ExpressionType type) {
    Require(body, "body");
    auto node = NewNode(ExpressionKind::Function, std::move(type));
    node->body_ = std::move(body);
    return node;
}

ExpressionPtr QueryExpression::Parameter(ExpressionType recordType) {
    return NewNode(ExpressionKind::Parameter, std::move(recordType));
}

// The owner is not checked, because a null one is the valid form of a static member.
ExpressionPtr QueryExpression::MemberAccess(ExpressionPtr owner, QueryMember member, ExpressionType type) {
    auto node = NewNode(ExpressionKind::MemberAccess, std::move(type));
    node->owner_ = std::move(owner);
    node->member_ = std::move(member);
    return node;
}

ExpressionPtr QueryExpression::Constant(QueryValue value, ExpressionType type) {
    auto node = NewNode(ExpressionKind::Constant, std::move(type));
    node->value_ = std::move(value);
    return node;
}

ExpressionPtr QueryExpression::Convert(ExpressionPtr operand, ExpressionType type) {
    Require(operand, "operand");
    auto node = NewNode(ExpressionKind::Convert, std::move(type));
    node->operand_ = std::move(operand);
    return node;
}

ExpressionPtr QueryExpression::Call(ExpressionPtr object, std::string methodName,
                                    std::vector<ExpressionPtr> arguments, ExpressionType type) {
    // A null object means a static method and an empty list a call without arguments, but no
    // single argument may be null. The check runs before anything is moved into a node.
    for (const auto& argument : arguments) Require(argument, "arguments");
    auto node = NewNode(ExpressionKind::Call, std::move(type));
    node->object_ = std::move(object);
    node->methodName_ = std::move(methodName);
    node->arguments_ = std::move(arguments);
    return node;
}

ExpressionPtr QueryExpression::Unary(ExpressionKind kind, ExpressionPtr operand, ExpressionType type) {
    // The kind is tested before the operand, so a wrong kind is what gets reported when both are
    // wrong.
    if (kind != ExpressionKind::Negate && kind != ExpressionKind::Not)
        throw ArgumentError(fmt::format("{} is not a one-operand kind", KindName(kind)), "kind");
    Require(operand, "operand");
    auto node = NewNode(kind, std::move(type));
    node->operand_ = std::move(operand);
    return node;
}

// The only factory that sets left_ and right_, and it demands both; HasTwoOperands relies on this
// to recognise its nodes by their operands alone.
ExpressionPtr QueryExpression::Binary(ExpressionKind kind, ExpressionPtr left, ExpressionPtr right,
                                      ExpressionType type) {
    if (!IsTwoOperandKind(kind))
        throw ArgumentError(fmt::format("{} is not a two-operand kind", KindName(kind)), "kind");
    Require(left, "left");
    Require(right, "right");
    auto node = NewNode(kind, std::move(type));
    node->left_ = std::move(left);
    node->right_ = std::move(right);
    return node;
}

// For a comparison of DayKey with a text, Function writes "r => ", the two-operand branch adds the
// parentheses and " == ", and its children supply "r.DayKey" and the quoted text. The calls name
// the namespace because this member hides the free ToText.
std::string QueryExpression::ToText() const {
    switch (kind_) {
        case ExpressionKind::Function:
            return "r => " + mapping::ToText(body_);
        case ExpressionKind::Parameter:
            // Must stay the same letter that the Function case puts before the arrow.
            return "r";
        case ExpressionKind::MemberAccess:
            // A variable captured by Ref has a constant object as its owner and so prints as
            // "<object>.Value" under its default name; the variable itself is not read for the
            // text.
            return owner_ ? mapping::ToText(owner_) + "." + member_.Name : member_.Name;
        case ExpressionKind::Constant:
            return value_.ToText();
        case ExpressionKind::Convert:
            return fmt::format("Convert({}, {})", mapping::ToText(operand_), type_.ToText());
        case ExpressionKind::Call: {
            // A static call starts directly with the method name, as in "Abs(r.Delta)"; an object
            // call puts the object and a dot before it.
            std::string text = object_ ? mapping::ToText(object_) + "." + methodName_ : methodName_;
            text += "(";
            for (std::size_t i = 0; i < arguments_.size(); ++i) {
                if (i > 0) text += ", ";
                text += mapping::ToText(arguments_[i]);
            }
            return text + ")";
        }
        case ExpressionKind::Negate:
            return fmt::format("-{}", mapping::ToText(operand_));
        case ExpressionKind::Not:
            return fmt::format("!{}", mapping::ToText(operand_));
        default:
            // Every two-operand node brings its own parentheses, so nesting shows the grouping
            // without precedence rules: "((r.A == 1) && (r.B == 2))". Negate and Not therefore
            // need none around such an operand.
            if (HasTwoOperands())
                return fmt::format("({} {} {})", mapping::ToText(left_), OperatorSymbol(kind_),
                                   mapping::ToText(right_));
            // Nodes made by Binary never get here, as both their operands are set.
            return std::string(KindName(kind_));
    }
}

std::string ToText(const ExpressionPtr& expression) { return expression ? expression->ToText() : "<none>"; }

}  // namespace quillmere::mapping
