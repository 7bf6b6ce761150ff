#pragma once

// The typed builder of query expressions: predicates and sort keys written as C++ expressions over
// member pointers, for example
//
//     Where<EntryRecord>(Column(&EntryRecord::DayKey) == day && Column(&EntryRecord::StopTime) ==
//     std::nullopt) By(&EntryRecord::TimeStamp)
//
// Expr<R, V> is a node yielding a V; R is the record type its columns belong to, or void for a node
// that reads no column (constants, captured variables). Plain values on either side of an operator
// become Constant nodes; Ref(variable) captures a variable by reference, so that its value is read
// when the query is translated, not when the predicate is written.

#include <any>
#include <concepts>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "mapping/MappingErrors.h"
#include "mapping/QueryExpression.h"
#include "mapping/QueryTranslation.h"
#include "mapping/RecordDescription.h"
#include "mapping/Value.h"

namespace quillmere::mapping {

// A container whose elements are single values; captured, it translates to a placeholder list.
// Texts and byte arrays are single values, not containers.
template <class C>
concept ValueContainer = std::ranges::input_range<const C> && !MappableValueType<C> &&
                         MappableValueType<std::ranges::range_value_t<const C>>;

// The static type of a node yielding a V.
template <class V>
ExpressionType ExpressionTypeOf() {
    if constexpr (MappableValueType<V>)
        return ExpressionType::OfValue(ValueTypeOf<V>());
    else if constexpr (ValueContainer<V>)
        return ExpressionType::OfSequence(ValueTypeOf<std::ranges::range_value_t<const V>>());
    else if constexpr (DescribedRecord<V>)
        return ExpressionType::OfRecord(V::Describe().SimpleName());
    else
        return ExpressionType::OfObject(DemangledName(typeid(V)));
}

// A single value or a container as a query value.
template <class V>
requires MappableValueType<V> || ValueContainer<V> QueryValue ToQueryValue(const V& value) {
    if constexpr (MappableValueType<V>) {
        return ToValue<V>(value);
    } else {
        QueryValue::Sequence sequence;
        for (const auto& element : value)
            sequence.push_back(ToValue<std::ranges::range_value_t<const V>>(element));
        return sequence;
    }
}

template <class R, class V>
class Expr;

namespace detail {

template <class X>
struct ExprTraits : std::false_type {
    using Record = void;
};
template <class R, class V>
struct ExprTraits<Expr<R, V>> : std::true_type {
    using Record = R;
    using Type = V;
};

template <class X>
concept ExprLike = ExprTraits<std::remove_cvref_t<X>>::value;

// What may stand beside an Expr in an operator or as a call argument.
template <class X>
concept PlainOperand = !ExprLike<X> && (MappableValueType<X> || std::is_same_v<X, std::nullopt_t> ||
                                        std::is_convertible_v<const X&, std::string_view>);

template <class X>
concept Operand = ExprLike<X> || PlainOperand<X>;

template <class A, class B>
struct CombinedRecord {
    static_assert(std::is_same_v<A, B>, "an expression can read the columns of one record type only");
    using Type = A;
};
template <class B>
struct CombinedRecord<void, B> {
    using Type = B;
};
template <class A>
struct CombinedRecord<A, void> {
    using Type = A;
};
template <>
struct CombinedRecord<void, void> {
    using Type = void;
};

template <class... Xs>
struct RecordOfAll {
    using Type = void;
};
template <class X, class... Xs>
struct RecordOfAll<X, Xs...> {
    using Type =
        typename CombinedRecord<typename ExprTraits<X>::Record, typename RecordOfAll<Xs...>::Type>::Type;
};
template <class... Xs>
using RecordOf = typename RecordOfAll<std::remove_cvref_t<Xs>...>::Type;

// The node of an operand; a null (std::nullopt) takes the type of the node it is compared with.
template <class X>
ExpressionPtr NodeOf(const X& operand, const ExpressionType& nullType = ExpressionType::OfObject("null")) {
    if constexpr (ExprLike<X>)
        return operand.Node();
    else if constexpr (std::is_same_v<X, std::nullopt_t>)
        return QueryExpression::Constant(QueryValue(), nullType);
    else if constexpr (MappableValueType<X>)
        return QueryExpression::Constant(ToValue<X>(operand), ExpressionTypeOf<X>());
    else
        return QueryExpression::Constant(Value(std::string(std::string_view(operand))),
                                         ExpressionTypeOf<std::string>());
}

template <class Result, class A, class B>
Expr<RecordOf<A, B>, Result> MakeBinary(ExpressionKind kind, const A& a, const B& b) {
    ExpressionPtr left, right;
    if constexpr (ExprLike<A>) {
        left = a.Node();
        right = NodeOf(b, left->ValueType());
    } else {
        right = b.Node();
        left = NodeOf(a, right->ValueType());
    }
    return Expr<RecordOf<A, B>, Result>(
        QueryExpression::Binary(kind, std::move(left), std::move(right), ExpressionTypeOf<Result>()));
}

template <class A, class B>
using ArithmeticResult = typename std::conditional_t<ExprLike<A>, ExprTraits<std::remove_cvref_t<A>>,
                                                     ExprTraits<std::remove_cvref_t<B>>>::Type;

template <class Result, class... Args>
Expr<RecordOf<Args...>, Result> MakeStaticCall(std::string_view name, const Args&... args) {
    return Expr<RecordOf<Args...>, Result>(
        QueryExpression::Call(nullptr, std::string(name), {NodeOf(args)...}, ExpressionTypeOf<Result>()));
}

// The parameter node of functions over records of T: the record under test.
template <DescribedRecord T>
const ExpressionPtr& ParameterOf() {
    static const ExpressionPtr parameter = QueryExpression::Parameter(ExpressionTypeOf<T>());
    return parameter;
}

// A value different from `value`, so that the property reading the member can be told apart.
template <class M>
void Perturb(M& value) {
    if constexpr (detail::IsOptional<M>::value) {
        if (value)
            value.reset();
        else
            value.emplace();
    } else if constexpr (std::is_same_v<M, bool>) {
        value = !value;
    } else if constexpr (std::is_enum_v<M>) {
        value = static_cast<M>(static_cast<std::underlying_type_t<M>>(value) + 1);
    } else if constexpr (std::is_arithmetic_v<M>) {
        value = static_cast<M>(value + 1);
    } else if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, Bytes>) {
        value.push_back(1);
    } else if constexpr (std::is_same_v<M, Decimal>) {
        value = Decimal(value.ToDouble() + 1);
    } else if constexpr (std::is_same_v<M, TimeSpan>) {
        value = TimeSpan(value.Ticks() + 1);
    } else if constexpr (std::is_same_v<M, DateTime>) {
        value = value.Ticks() < DateTime::MaxTicks ? value.AddTicks(1) : value.AddTicks(-1);
    } else if constexpr (std::is_same_v<M, DateTimeOffset>) {
        DateTime wallClock = value.WallClock();
        Perturb(wallClock);
        value = DateTimeOffset(wallClock, value.Offset());
    } else if constexpr (std::is_same_v<M, Guid>) {
        auto bytes = value.ToBytes();
        bytes[0] ^= 1;
        value = Guid(bytes);
    }
}

// The property that reads `member` through accessor functions, which do not name the member: the
// member is changed on a copy of a default record and the property whose value follows the change
// is the one (preferring a property of the member's own type).
template <DescribedRecord T, MappableValueType M>
const PropertyDescriptor& AccessorPropertyOfMember(M T::*member) {
    const T original{};
    T changed = original;
    Perturb(changed.*member);
    const PropertyDescriptor* found = nullptr;
    for (const auto& property : T::Describe().Properties()) {
        if (property.GetValue(ConstRecordRef(original)) == property.GetValue(ConstRecordRef(changed)))
            continue;
        if (property.Type() == ValueTypeOf<M>()) return property;
        if (!found) found = &property;
    }
    if (!found)
        throw ArgumentError("The member is not a described property of " + T::Describe().SimpleName(),
                            "member");
    return *found;
}

// The described property that reads `member`: the one declared with that member pointer, else one
// whose accessors reach it.
template <DescribedRecord T, MappableValueType M>
const PropertyDescriptor& PropertyOfMember(M T::*member) {
    for (const auto& property : T::Describe().Properties())
        if (property.Member().Is(member)) return property;
    return AccessorPropertyOfMember(member);
}

}  // namespace detail

// A typed handle on an expression node.
template <class R, class V>
class Expr {
  public:
    using Record = R;
    using Type = V;

    explicit Expr(ExpressionPtr node) : node_(std::move(node)) {}
    const ExpressionPtr& Node() const { return node_; }

    // Membership of `item` in this captured container: (item IN (?, ...)).
    template <detail::Operand I>
    requires ValueContainer<V> Expr < detail::RecordOf<Expr, I>,
    bool > Contains(const I& item) const { return ObjectCall<bool>(querysql::MembershipMethodName, item); }
    // A LIKE test for `part` anywhere in this text: (text LIKE ('%' || part || '%')).
    template <detail::Operand P>
    Expr<detail::RecordOf<Expr, P>, bool> LikeContains(const P& part) const {
        static_assert(IsText(), "LikeContains needs a text");
        return ObjectCall<bool>(querysql::MembershipMethodName, part);
    }
    // A LIKE test for this text starting with `start`: (text LIKE (start || '%')).
    template <detail::Operand P>
    Expr<detail::RecordOf<Expr, P>, bool> LikeStartsWith(const P& start) const {
        static_assert(IsText(), "LikeStartsWith needs a text");
        return ObjectCall<bool>(querysql::ObjectMethodOneName, start);
    }
    // A LIKE test for this text ending with `end`: (text LIKE ('%' || end)).
    template <detail::Operand P>
    Expr<detail::RecordOf<Expr, P>, bool> LikeEndsWith(const P& end) const {
        static_assert(IsText(), "LikeEndsWith needs a text");
        return ObjectCall<bool>(querysql::ObjectMethodTwoName, end);
    }
    // SQL equality of this value with `other`: (value = (other)).
    template <detail::Operand O>
    Expr<detail::RecordOf<Expr, O>, bool> Equals(const O& other) const {
        return ObjectCall<bool>(querysql::ObjectMethodThreeName, other);
    }
    // SQLite's LOWER and UPPER, which change ASCII letters only.
    Expr<R, V> AsciiLower() const { return ObjectCall<V>(querysql::ObjectFunctionOneName); }
    Expr<R, V> AsciiUpper() const { return ObjectCall<V>(querysql::ObjectFunctionTwoName); }

    // Any method called on this value, by name; see the free Call for its SQL form.
    template <class Result, detail::Operand... Args>
    Expr<detail::RecordOf<Expr, Args...>, Result> Call(std::string_view methodName,
                                                       const Args&... args) const {
        return ObjectCall<Result>(methodName, args...);
    }

  private:
    static constexpr bool IsText() {
        if constexpr (MappableValueType<V>)
            return std::is_same_v<V, std::string> || std::is_same_v<V, std::optional<std::string>>;
        else
            return false;
    }

    template <class Result, class... Args>
    Expr<detail::RecordOf<Expr, Args...>, Result> ObjectCall(std::string_view name,
                                                             const Args&... args) const {
        return Expr<detail::RecordOf<Expr, Args...>, Result>(QueryExpression::Call(
            node_, std::string(name), {detail::NodeOf(args)...}, ExpressionTypeOf<Result>()));
    }

    ExpressionPtr node_;
};

// The column that stores `member` of the record under test.
template <DescribedRecord T, MappableValueType M>
Expr<T, M> Column(M T::*member) {
    const PropertyDescriptor& property = detail::PropertyOfMember(member);
    QueryMember queryMember{
        property.Name(), MemberKind::Property, [&property](const QueryValue& owner) -> QueryValue {
            const std::any* object = owner.AsObject();
            const T* const* record = object ? std::any_cast<const T*>(object) : nullptr;
            if (!record) throw ArgumentError("The owner is not a record of the member's type", "owner");
            return property.GetValue(ConstRecordRef(**record));
        }};
    return Expr<T, M>(QueryExpression::MemberAccess(detail::ParameterOf<T>(), std::move(queryMember),
                                                    ExpressionTypeOf<M>()));
}

// A value fixed in the tree.
template <MappableValueType V>
Expr<void, V> Const(const V& value) {
    return Expr<void, V>(QueryExpression::Constant(ToValue<V>(value), ExpressionTypeOf<V>()));
}
inline Expr<void, std::string> Const(const char* text) { return Const(std::string(text)); }

// A variable read when the query is translated: a member read on a constant owner that holds the
// variable's address. The variable must outlive every translation of the query. A captured
// container becomes a placeholder list.
template <class V>
requires MappableValueType<V> || ValueContainer<V> Expr<void, V> Ref(const V& variable,
                                                                     std::string name = "Value") {
    auto owner =
        QueryExpression::Constant(QueryValue::Object(std::any(&variable)), ExpressionType::OfObject(name));
    QueryMember member{std::move(name), MemberKind::Field, [](const QueryValue& holder) -> QueryValue {
                           const std::any* object = holder.AsObject();
                           const V* const* address = object ? std::any_cast<const V*>(object) : nullptr;
                           if (!address)
                               throw ArgumentError("The owner is not the captured variable", "owner");
                           return ToQueryValue(**address);
                       }};
    return Expr<void, V>(
        QueryExpression::MemberAccess(std::move(owner), std::move(member), ExpressionTypeOf<V>()));
}
template <class V>
void Ref(const V&&, std::string = {}) = delete;  // a temporary would be gone before the query runs

// The operand's value converted to U.
template <class U, detail::Operand X>
Expr<detail::RecordOf<X>, U> Convert(const X& operand) {
    return Expr<detail::RecordOf<X>, U>(
        QueryExpression::Convert(detail::NodeOf(operand), ExpressionTypeOf<U>()));
}

// A LIKE test of `text` against `pattern`: (text LIKE pattern).
template <detail::Operand A, detail::Operand B>
Expr<detail::RecordOf<A, B>, bool> Like(const A& text, const B& pattern) {
    return detail::MakeStaticCall<bool>(querysql::PairMethodName, text, pattern);
}

// Membership of `item` in a captured container: (item IN (?, ...)).
template <detail::Operand C, detail::Operand I>
Expr<detail::RecordOf<C, I>, bool> Contains(const C& collection, const I& item) {
    return detail::MakeStaticCall<bool>(querysql::MembershipMethodName, collection, item);
}

// A static method by name. A name without an SQL form of its own becomes the SQL function of that
// name in lower case over the arguments, e.g. Call<std::int64_t>("Abs", Column(&R::Delta)) -> abs("Delta").
template <class Result, detail::Operand... Args>
Expr<detail::RecordOf<Args...>, Result> Call(std::string_view methodName, const Args&... args) {
    return detail::MakeStaticCall<Result>(methodName, args...);
}

// Comparisons; a std::nullopt operand gives a null test.
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator==(const A& a, const B& b) { return detail::MakeBinary<bool>(ExpressionKind::Equal, a, b); }
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator!=(const A& a, const B& b) { return detail::MakeBinary<bool>(ExpressionKind::NotEqual, a, b); }
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator<(const A& a, const B& b) { return detail::MakeBinary<bool>(ExpressionKind::LessThan, a, b); }
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator<=(const A& a, const B& b) {
    return detail::MakeBinary<bool>(ExpressionKind::LessOrEqual, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator>(const A& a, const B& b) {
    return detail::MakeBinary<bool>(ExpressionKind::GreaterThan, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator>=(const A& a, const B& b) {
    return detail::MakeBinary<bool>(ExpressionKind::GreaterOrEqual, a, b);
}

// Logic: && and || short-circuit, & and | evaluate both operands.
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator&&(const A& a, const B& b) {
    return detail::MakeBinary<bool>(ExpressionKind::ConditionalAnd, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator||(const A& a, const B& b) {
    return detail::MakeBinary<bool>(ExpressionKind::ConditionalOr, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator&(const A& a, const B& b) { return detail::MakeBinary<bool>(ExpressionKind::And, a, b); }
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) Expr < detail::RecordOf<A, B>,
bool > operator|(const A& a, const B& b) { return detail::MakeBinary<bool>(ExpressionKind::Or, a, b); }

// Arithmetic and negation build nodes that the SQL translation refuses.
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) auto operator+(const A& a, const B& b) {
    return detail::MakeBinary<detail::ArithmeticResult<A, B>>(ExpressionKind::Add, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) auto operator-(const A& a, const B& b) {
    return detail::MakeBinary<detail::ArithmeticResult<A, B>>(ExpressionKind::Subtract, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) auto operator*(const A& a, const B& b) {
    return detail::MakeBinary<detail::ArithmeticResult<A, B>>(ExpressionKind::Multiply, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) auto operator/(const A& a, const B& b) {
    return detail::MakeBinary<detail::ArithmeticResult<A, B>>(ExpressionKind::Divide, a, b);
}
template <detail::Operand A, detail::Operand B>
requires(detail::ExprLike<A> || detail::ExprLike<B>) auto operator%(const A& a, const B& b) {
    return detail::MakeBinary<detail::ArithmeticResult<A, B>>(ExpressionKind::Modulo, a, b);
}
template <class R, class V>
Expr<R, V> operator-(const Expr<R, V>& operand) {
    return Expr<R, V>(QueryExpression::Unary(ExpressionKind::Negate, operand.Node(), ExpressionTypeOf<V>()));
}
template <class R, class V>
Expr<R, bool> operator!(const Expr<R, V>& operand) {
    return Expr<R, bool>(
        QueryExpression::Unary(ExpressionKind::Not, operand.Node(), ExpressionTypeOf<bool>()));
}

// A function of one record of T: the form of every predicate and sort key.
template <DescribedRecord T, class R, class V>
requires(std::is_same_v<R, T> || std::is_void_v<R>) ExpressionPtr FunctionOf(const Expr<R, V>& body) {
    return QueryExpression::Function(body.Node(), ExpressionTypeOf<V>());
}

// A predicate over the records of T.
template <DescribedRecord T, class R, class V>
requires(std::is_same_v<R, T> || std::is_void_v<R>) &&
    (std::is_same_v<V, bool> || std::is_same_v<V, std::optional<bool>>)ExpressionPtr
    Where(const Expr<R, V>& predicate) {
    return FunctionOf<T>(predicate);
}

// A sort key on one member of T.
template <DescribedRecord T, MappableValueType M>
ExpressionPtr By(M T::*member) {
    return FunctionOf<T>(Column(member));
}

}  // namespace quillmere::mapping
