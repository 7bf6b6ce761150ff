#pragma once

// How a record class describes itself to the mapping layer. C++ has no reflection, so every record
// class lists its properties once, in declaration order, with member pointers or accessors:
//
//     struct CatalogItem {
//         std::optional<std::string> Code, Name, Title;
//         std::int64_t Id = 0;
//         static const RecordDescription& Describe();
//     };
//
//     const RecordDescription& CatalogItem::Describe() {
//         static const RecordDescription description =
//             RecordDescription::For<CatalogItem>("CatalogItem")
//                 .Mark(StoreInTableAttribute("Catalog"))
//                 .Property(QUILLMERE_MEMBER(CatalogItem, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
//                 .Property(QUILLMERE_MEMBER(CatalogItem, Code), TextLimitAttribute(6))
//                 .Property(QUILLMERE_MEMBER(CatalogItem, Name))
//                 .Property(QUILLMERE_MEMBER(CatalogItem, Title))
//                 .ReadOnly("Caption", [](const CatalogItem& r) { return r.Title; })
//                 .Build();
//         return description;
//     }
//
// A description lives as long as the program (a function-local static); maps and columns refer to it.
// Reading a property by name: `CatalogItem::Describe().FindProperty("Title")->GetValue(item)`.

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "mapping/MappingMarks.h"
#include "mapping/Value.h"

// Expands to the member's name as text and its member pointer: .Property(QUILLMERE_MEMBER(Type, Member), marks...)
#define QUILLMERE_MEMBER(Class, Member) #Member, &Class::Member

namespace quillmere::mapping {

class RecordDescription;

// A record class that describes itself.
template <class T>
concept DescribedRecord = requires {
    { T::Describe() } -> std::same_as<const RecordDescription&>;
};

// A record of a described type, without its static type. The pointer is null for "no record".
struct RecordRef {
    const RecordDescription* Description = nullptr;
    void* Pointer = nullptr;

    RecordRef() = default;
    RecordRef(const RecordDescription& description, void* pointer) : Description(&description), Pointer(pointer) {}
    template <DescribedRecord T>
    RecordRef(T& record) : Description(&T::Describe()), Pointer(&record) {}  // NOLINT: implicit on purpose

    explicit operator bool() const { return Pointer != nullptr; }
};

// The read-only form of RecordRef.
struct ConstRecordRef {
    const RecordDescription* Description = nullptr;
    const void* Pointer = nullptr;

    ConstRecordRef() = default;
    ConstRecordRef(const RecordDescription& description, const void* pointer)
        : Description(&description), Pointer(pointer) {}
    ConstRecordRef(RecordRef record) : Description(record.Description), Pointer(record.Pointer) {}  // NOLINT
    template <DescribedRecord T>
    ConstRecordRef(const T& record) : Description(&T::Describe()), Pointer(&record) {}  // NOLINT

    explicit operator bool() const { return Pointer != nullptr; }
};

// The data member a property stands for, so that a member pointer finds its property without
// reading any record. Empty for a property made of accessor functions.
class MemberIdentity {
public:
    MemberIdentity() = default;
    // `member`, a member of the record type T (one of a base class is given converted to T's).
    template <class T, class M>
    explicit MemberIdentity(M T::*member) : member_(member) {}

    // Whether this is `member`, seen as a member of the same record type.
    template <class T, class M>
    bool Is(M T::*member) const {
        const auto* own = std::any_cast<M T::*>(&member_);
        return own != nullptr && *own == member;
    }

private:
    std::any member_;
};

// One public property of a record class: name, declared value type, writability, marks, the data
// member it stands for (if any), and type-erased get and set. Get and set refuse (ArgumentError) a
// record of another type.
class PropertyDescriptor {
public:
    using Getter = std::function<Value(const void*)>;
    // Takes the value over, so that a text read from a column is moved into the record, not copied.
    using Setter = std::function<void(void*, Value&&)>;
    // The value where the record holds it (see ValueView), so that an insert binds a text in place.
    using Viewer = std::function<ValueView(const void*)>;

    // Where a data member lies in its record and how it is stored, so that an insert binds it where
    // it lies, without a call or a Value: its offset in the record, the kind of its type (one of
    // Value's alternatives, not an enumeration) and whether std::optional wraps it.
    struct MemberLayout {
        std::size_t Offset = 0;
        ValueKind Kind = ValueKind::Null;
        bool IsOptional = false;
    };

    // Without a viewer, ViewValue holds what the getter gives.
    PropertyDescriptor(std::type_index recordType, std::string name, ValueTypeInfo type,
                       std::vector<PropertyMark> marks, Getter getter, Setter setter,
                       MemberIdentity member = {}, Viewer viewer = {},
                       std::optional<MemberLayout> layout = std::nullopt);

    const std::string& Name() const { return name_; }
    // The declared type, optional wrapper included.
    const ValueTypeInfo& Type() const { return type_; }
    bool IsWritable() const { return static_cast<bool>(setter_); }
    const std::vector<PropertyMark>& Marks() const { return marks_; }
    const MemberIdentity& Member() const { return member_; }

    // The member's layout, or null for a property made of accessor functions or of an enumeration.
    const MemberLayout* Layout() const { return layout_ ? &*layout_ : nullptr; }
    // ArgumentError unless `record` is a record of the property's record type.
    void CheckRecord(ConstRecordRef record) const { CheckRecord(record.Description, record.Pointer); }

    Value GetValue(ConstRecordRef record) const;
    // The value without a copy of its text or byte array when the property is a data member; valid
    // while the record is alive and unchanged.
    ValueView ViewValue(ConstRecordRef record) const;
    // A null value gives the property's default (no value, zero, empty text). Throws
    // InvalidOperationError for a read-only property, ArgumentError for a value of another type.
    void SetValue(RecordRef record, const Value& value) const;
    // The same, taking over what `value` holds (a text's buffer) instead of copying it.
    void SetValue(RecordRef record, Value&& value) const;

private:
    // Records are reached through void pointers; a record of another type would be read as garbage.
    void CheckRecord(const RecordDescription* description, const void* pointer) const;
    [[noreturn]] void RefuseRecord(const void* pointer) const;
    [[noreturn]] void RefuseWrite() const;

    std::type_index recordType_;
    std::string name_;
    ValueTypeInfo type_;
    std::vector<PropertyMark> marks_;
    Getter getter_;
    Setter setter_;
    MemberIdentity member_;
    Viewer viewer_;
    std::optional<MemberLayout> layout_;
};

// What the mapping layer reads about a record class: its simple name, its class marks and its
// properties in declaration order; it also makes new default records.
class RecordDescription {
public:
    template <class T>
    class Builder;

    // Starts the description of record type T (default-constructible and copyable).
    template <class T>
    static Builder<T> For(std::string simpleName);

    const std::string& SimpleName() const { return simpleName_; }
    std::type_index Type() const { return type_; }
    const std::vector<StoreInTableAttribute>& Marks() const { return marks_; }
    const std::vector<PropertyDescriptor>& Properties() const { return properties_; }
    // The first property with exactly this name, or null.
    const PropertyDescriptor* FindProperty(std::string_view name) const;

    // A new record made with its constructor without arguments, held in a std::any.
    std::any NewRecord() const { return newRecord_(); }
    // The record inside `record`; throws ArgumentError when it holds another type.
    RecordRef RefTo(std::any& record) const;
    ConstRecordRef RefTo(const std::any& record) const;

private:
    RecordDescription(std::string simpleName, std::type_index type, std::any (*newRecord)(),
                      void* (*address)(std::any&))
        : simpleName_(std::move(simpleName)), type_(type), newRecord_(newRecord), address_(address) {}

    std::string simpleName_;
    std::type_index type_;
    std::vector<StoreInTableAttribute> marks_;
    std::vector<PropertyDescriptor> properties_;
    std::any (*newRecord_)();
    void* (*address_)(std::any&);
};

template <class T>
class RecordDescription::Builder {
public:
    explicit Builder(std::string simpleName)
        : description_(std::move(simpleName), std::type_index(typeid(T)), [] { return std::any(T{}); },
                       [](std::any& a) -> void* { return std::any_cast<T>(&a); }) {}

    Builder& Mark(StoreInTableAttribute mark) {
        description_.marks_.push_back(std::move(mark));
        return *this;
    }

    // A data member (of T or of a base of T), readable and writable.
    template <MappableValueType M, class C, class... Marks>
        requires std::is_base_of_v<C, T>
    Builder& Property(std::string name, M C::*member, Marks&&... marks) {
        return Add<M>(std::move(name), {PropertyMark(std::forward<Marks>(marks))...},
                      [member](const void* r) { return ToValue<M>(static_cast<const T*>(r)->*member); },
                      [member](void* r, Value&& v) { AssignFromValue(static_cast<T*>(r)->*member, std::move(v)); },
                      MemberIdentity(static_cast<M T::*>(member)),
                      [member](const void* r) { return ViewOf<M>(static_cast<const T*>(r)->*member); },
                      LayoutOf(member));
    }

    // A property with a getter `M (const T&)` and a setter `void (T&, M)`.
    template <class G, class S, class... Marks>
    Builder& Accessor(std::string name, G getter, S setter, Marks&&... marks) {
        using M = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        return Add<M>(std::move(name), {PropertyMark(std::forward<Marks>(marks))...},
                      [getter](const void* r) { return ToValue<M>(getter(*static_cast<const T*>(r))); },
                      [setter](void* r, Value&& v) { setter(*static_cast<T*>(r), FromValue<M>(std::move(v))); });
    }

    // A property with a getter only: described, but never given a column.
    template <class G, class... Marks>
    Builder& ReadOnly(std::string name, G getter, Marks&&... marks) {
        using M = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        return Add<M>(std::move(name), {PropertyMark(std::forward<Marks>(marks))...},
                      [getter](const void* r) { return ToValue<M>(getter(*static_cast<const T*>(r))); },
                      PropertyDescriptor::Setter{});
    }

    RecordDescription Build() { return std::move(description_); }

private:
    template <MappableValueType M>
    Builder& Add(std::string name, std::vector<PropertyMark> marks, PropertyDescriptor::Getter getter,
                 PropertyDescriptor::Setter setter, MemberIdentity member = {},
                 PropertyDescriptor::Viewer viewer = {},
                 std::optional<PropertyDescriptor::MemberLayout> layout = std::nullopt) {
        description_.properties_.emplace_back(description_.type_, std::move(name), ValueTypeOf<M>(),
                                              std::move(marks), std::move(getter), std::move(setter),
                                              std::move(member), std::move(viewer), layout);
        return *this;
    }

    // Where `member` lies in every T (found in one made for the purpose), when its type is stored as
    // one of Value's alternatives and a T can be made without arguments.
    template <MappableValueType M, class C>
    static std::optional<PropertyDescriptor::MemberLayout> LayoutOf(M C::*member) {
        if constexpr (PlainValueType<typename detail::WithoutOptional<M>::Type> &&
                      std::is_default_constructible_v<T>) {
            const T sample{};
            const auto offset = reinterpret_cast<const char*>(std::addressof(sample.*member)) -
                                reinterpret_cast<const char*>(std::addressof(sample));
            return PropertyDescriptor::MemberLayout{static_cast<std::size_t>(offset), ValueTypeOf<M>().Kind,
                                                    detail::IsOptional<M>::value};
        } else {
            return std::nullopt;
        }
    }

    RecordDescription description_;
};

template <class T>
RecordDescription::Builder<T> RecordDescription::For(std::string simpleName) {
    return Builder<T>(std::move(simpleName));
}

// Reads and writes run for every column of every row, so they and the passing check are inline.

inline void PropertyDescriptor::CheckRecord(const RecordDescription* description, const void* pointer) const {
    if (pointer == nullptr || description == nullptr || description->Type() != recordType_) RefuseRecord(pointer);
}

inline Value PropertyDescriptor::GetValue(ConstRecordRef record) const {
    CheckRecord(record.Description, record.Pointer);
    return getter_(record.Pointer);
}

inline ValueView PropertyDescriptor::ViewValue(ConstRecordRef record) const {
    CheckRecord(record.Description, record.Pointer);
    return viewer_ ? viewer_(record.Pointer) : ValueView(getter_(record.Pointer));
}

inline void PropertyDescriptor::SetValue(RecordRef record, const Value& value) const { SetValue(record, Value(value)); }

inline void PropertyDescriptor::SetValue(RecordRef record, Value&& value) const {
    CheckRecord(record.Description, record.Pointer);
    if (!setter_) RefuseWrite();
    setter_(record.Pointer, std::move(value));
}

}  // namespace quillmere::mapping
