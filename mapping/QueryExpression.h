#pragma once

// The expression trees that typed queries take as predicates and sort keys: typed, inspectable
// expressions over one record of the queried table. Trees are immutable and shared: a node is made
// once by one of QueryExpression's factories and then only read.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mapping/Value.h"

namespace quillmere::mapping {

// The kind of a node. The codes are fixed: they identify the kinds wherever a kind is stored or shown.
enum class ExpressionKind : std::int32_t {
    Add = 0,
    And = 2,             // both operands always evaluated
    ConditionalAnd = 3,  // short-circuit
    Call = 6,
    Constant = 9,
    Convert = 10,
    Divide = 12,
    Equal = 13,
    GreaterThan = 15,
    GreaterOrEqual = 16,
    Function = 18,
    LessThan = 20,
    LessOrEqual = 21,
    MemberAccess = 23,
    Modulo = 25,
    Multiply = 26,
    Negate = 28,
    Not = 34,
    NotEqual = 35,
    Or = 36,             // both operands always evaluated
    ConditionalOr = 37,  // short-circuit
    Parameter = 38,
    Subtract = 42,
};

// The kind's name, as error messages show it ("GreaterThan", "Add" ...).
std::string_view KindName(ExpressionKind kind);

// What kind of member a member access reads.
enum class MemberKind : std::int32_t {
    Field = 4,
    Method = 8,
    Property = 16,
};

std::string_view KindName(MemberKind kind);

// The static type of the value a node yields: one mappable value type, a sequence of them (a
// captured container), a record type, or any other object (a captured variable's owner).
struct ExpressionType {
    enum class Category { Value, Sequence, Record, Object };

    Category Kind = Category::Object;
    // The value type (Value) or the element type (Sequence); unused otherwise.
    ValueTypeInfo Scalar;
    // The record's or object's type name; unused for values and sequences.
    std::string Name;

    static ExpressionType OfValue(ValueTypeInfo type) { return {Category::Value, std::move(type), {}}; }
    static ExpressionType OfSequence(ValueTypeInfo element) {
        return {Category::Sequence, std::move(element), {}};
    }
    static ExpressionType OfRecord(std::string name) { return {Category::Record, {}, std::move(name)}; }
    static ExpressionType OfObject(std::string name) { return {Category::Object, {}, std::move(name)}; }

    // A text, with or without std::optional.
    bool IsText() const { return Kind == Category::Value && Scalar.Kind == ValueKind::Text; }
    // "std::optional<std::int32_t>", "sequence of std::int32_t", a record's or object's name.
    std::string ToText() const;

    friend bool operator==(const ExpressionType&, const ExpressionType&) = default;
};

// Any value met while a tree is read: one bindable value (null included), a sequence of them (never
// text or bytes: those are single values), or an object that is only read from, never bound (held
// in std::any, typically as a pointer to a captured variable).
class QueryValue {
  public:
    using Sequence = std::vector<Value>;

    QueryValue() = default;                                  // null
    QueryValue(Value value) : content_(std::move(value)) {}  // NOLINT: implicit
    QueryValue(Sequence sequence)
        : content_(std::in_place_index<1>, std::move(sequence)) {}  // NOLINT: implicit
    static QueryValue Object(std::any object) {
        QueryValue value;
        value.content_.emplace<2>(std::move(object));
        return value;
    }

    // Only a null single value is null; a sequence or an object never is.
    bool IsNull() const;
    bool IsSequence() const { return content_.index() == 1; }
    bool IsObject() const { return content_.index() == 2; }

    // Null unless the value is of that form.
    const Value* AsValue() const { return std::get_if<0>(&content_); }
    const Sequence* AsSequence() const { return std::get_if<1>(&content_); }
    const std::any* AsObject() const { return std::get_if<2>(&content_); }

    // A short text form for messages and expression texts.
    std::string ToText() const;

  private:
    std::variant<Value, Sequence, std::any> content_;
};

// The member that a member access reads: its name, its kind, and how its current value is read
// from the owner's value (a null QueryValue for a static member).
struct QueryMember {
    using Reader = std::function<QueryValue(const QueryValue& owner)>;

    std::string Name;
    MemberKind Kind = MemberKind::Property;
    Reader ReadValue;
};

class QueryExpression;
// A node, or none (null).
using ExpressionPtr = std::shared_ptr<const QueryExpression>;

// One node of an expression tree. Which fields a node has depends on its kind:
//   Function      Body (a function of one record; its parameter is a Parameter node)
//   Parameter     nothing: the record under test
//   MemberAccess  Owner (none for a static member), Member
//   Constant      Value
//   Convert       Operand, converted to the node's ValueType
//   Call          Object (none for a static method), MethodName, Arguments
//   Negate, Not   Operand
//   every two-operand kind (comparisons, logic, arithmetic): Left and Right
class QueryExpression {
  public:
    static ExpressionPtr Function(ExpressionPtr body, ExpressionType type);
    static ExpressionPtr Parameter(ExpressionType recordType);
    static ExpressionPtr MemberAccess(ExpressionPtr owner, QueryMember member, ExpressionType type);
    static ExpressionPtr Constant(QueryValue value, ExpressionType type);
    static ExpressionPtr Convert(ExpressionPtr operand, ExpressionType type);
    static ExpressionPtr Call(ExpressionPtr object, std::string methodName,
                              std::vector<ExpressionPtr> arguments, ExpressionType type);
    // Negate or Not; ArgumentError for another kind or a missing operand.
    static ExpressionPtr Unary(ExpressionKind kind, ExpressionPtr operand, ExpressionType type);
    // A node of a two-operand kind; ArgumentError for another kind or a missing operand.
    static ExpressionPtr Binary(ExpressionKind kind, ExpressionPtr left, ExpressionPtr right,
                                ExpressionType type);

    ExpressionKind Kind() const { return kind_; }
    const ExpressionType& ValueType() const { return type_; }

    const ExpressionPtr& Body() const { return body_; }
    const ExpressionPtr& Owner() const { return owner_; }
    const QueryMember& Member() const { return member_; }
    const QueryValue& Value() const { return value_; }
    const ExpressionPtr& Operand() const { return operand_; }
    const ExpressionPtr& Object() const { return object_; }
    const std::string& MethodName() const { return methodName_; }
    const std::vector<ExpressionPtr>& Arguments() const { return arguments_; }
    const ExpressionPtr& Left() const { return left_; }
    const ExpressionPtr& Right() const { return right_; }

    // True for every node with Left and Right, whatever its kind.
    bool HasTwoOperands() const { return left_ && right_; }

    // A readable form such as "r => (r.DayKey == \"20240101\")", used in messages.
    std::string ToText() const;

    // Nodes are made only by the factories above.
    struct Token {
        explicit Token() = default;
    };
    QueryExpression(Token, ExpressionKind kind, ExpressionType type) : kind_(kind), type_(std::move(type)) {}

  private:
    ExpressionKind kind_;
    ExpressionType type_;
    ExpressionPtr body_, owner_, operand_, object_, left_, right_;
    QueryMember member_;
    QueryValue value_;
    std::string methodName_;
    std::vector<ExpressionPtr> arguments_;
};

// The text form of a node or of none ("<none>").
std::string ToText(const ExpressionPtr& expression);

}  // namespace quillmere::mapping
