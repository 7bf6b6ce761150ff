#pragma once

// The marks a record class puts on itself and on its properties to choose how it is stored, and the
// options given when a record type is mapped.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillmere::mapping {

// On the record class: the table name (used unchanged, even when empty).
struct StoreInTableAttribute {
    explicit StoreInTableAttribute(std::string name) : Name(std::move(name)) {}
    std::string Name;
};

// The column name of a property (used unchanged).
struct StoreAsColumnAttribute {
    explicit StoreAsColumnAttribute(std::string name) : Name(std::move(name)) {}
    std::string Name;
};

// The column is the primary key.
struct KeyColumnAttribute {};

// The key is numbered by the database; on a GUID property, a fresh GUID is generated on insert.
struct AutoNumberAttribute {};

// The column belongs to an index. Without a name the index is named after its table and column.
// Unique behaves like an overridable property: a UniqueIndexMemberAttribute always answers true and
// ignores SetUnique, also after it has been copied into an IndexMemberAttribute.
class IndexMemberAttribute {
public:
    IndexMemberAttribute() = default;
    IndexMemberAttribute(std::string name, std::int32_t order) : name_(std::move(name)), order_(order) {}

    const std::optional<std::string>& Name() const { return name_; }
    IndexMemberAttribute& SetName(std::optional<std::string> name) {
        name_ = std::move(name);
        return *this;
    }
    std::int32_t Order() const { return order_; }
    IndexMemberAttribute& SetOrder(std::int32_t order) {
        order_ = order;
        return *this;
    }
    bool Unique() const { return alwaysUnique_ || unique_; }
    IndexMemberAttribute& SetUnique(bool unique) {
        if (!alwaysUnique_) unique_ = unique;
        return *this;
    }

protected:
    struct AlwaysUniqueTag {};
    explicit IndexMemberAttribute(AlwaysUniqueTag) : alwaysUnique_(true) {}

private:
    std::optional<std::string> name_;
    std::int32_t order_ = 0;
    bool unique_ = false;
    bool alwaysUnique_ = false;
};

// The column belongs to a unique index; name and order come only through the setters.
class UniqueIndexMemberAttribute : public IndexMemberAttribute {
public:
    UniqueIndexMemberAttribute() : IndexMemberAttribute(AlwaysUniqueTag{}) {}
};

// The property is not mapped.
struct NotStoredAttribute {};

// The maximum length of a text column (declared only; the layer enforces nothing).
struct TextLimitAttribute {
    explicit TextLimitAttribute(std::int32_t value) : Value(value) {}
    std::int32_t Value;
};

// The collation name of the column.
struct CollateWithAttribute {
    explicit CollateWithAttribute(std::string value) : Value(std::move(value)) {}
    std::string Value;
};

// The column is declared NOT NULL.
struct RequiredColumnAttribute {};

// One mark on a property.
using PropertyMark = std::variant<StoreAsColumnAttribute, KeyColumnAttribute, AutoNumberAttribute, IndexMemberAttribute,
                                  NotStoredAttribute, TextLimitAttribute, CollateWithAttribute, RequiredColumnAttribute>;

// Flags given when a record type is mapped; the program always uses None.
enum class MappingOptions : std::int32_t {
    None = 0,
    ImplicitKey = 1,    // a property named like ImplicitKeyName (case ignored) is the key
    ImplicitIndex = 2,  // a non-key column whose name passes the implicit-index test gets an unnamed index
    AutoNumberKey = 4,  // a key column is auto-numbered without AutoNumberAttribute
};

constexpr MappingOptions operator|(MappingOptions a, MappingOptions b) {
    return static_cast<MappingOptions>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr bool HasOption(MappingOptions options, MappingOptions bit) {
    return (static_cast<std::int32_t>(options) & static_cast<std::int32_t>(bit)) != 0;
}

}  // namespace quillmere::mapping
