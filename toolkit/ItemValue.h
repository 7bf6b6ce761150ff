#pragma once

// One item of a picker or a list view: a record of any described type, without its static type.
// Bindings by property path read it through the record's description (mapping/RecordDescription.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "mapping/RecordDescription.h"

namespace quillmere::toolkit {

class ItemValue {
public:
    // No item.
    ItemValue() = default;

    // Shares the caller's record: changes made through As<T>() are seen by every holder.
    template <mapping::DescribedRecord T>
    static ItemValue Of(std::shared_ptr<T> record) {
        if (!record) return {};
        const auto& description = T::Describe();
        T* const address = record.get();
        return ItemValue(std::move(record), mapping::RecordRef(description, address), typeid(T));
    }
    // A copy of the record, owned by the item.
    template <mapping::DescribedRecord T>
    static ItemValue Copy(const T& record) {
        return Of(std::make_shared<T>(record));
    }
    // A list of items from records (copied) or from shared records (shared).
    template <mapping::DescribedRecord T>
    static std::vector<ItemValue> ListOf(const std::vector<T>& records) {
        std::vector<ItemValue> items;
        items.reserve(records.size());
        for (const auto& record : records) items.push_back(Copy(record));
        return items;
    }
    template <mapping::DescribedRecord T>
    static std::vector<ItemValue> ListOf(const std::vector<std::shared_ptr<T>>& records) {
        std::vector<ItemValue> items;
        items.reserve(records.size());
        for (const auto& record : records) items.push_back(Of(record));
        return items;
    }

    bool HasValue() const { return owner_ != nullptr; }
    explicit operator bool() const { return HasValue(); }

    // The record as a T, or null when there is no item or it holds another type.
    template <class T>
    T* As() const {
        if (!owner_ || type_ != std::type_index(typeid(T))) return nullptr;
        return static_cast<T*>(record_.Pointer);
    }

    mapping::ConstRecordRef Record() const { return record_; }

    // The text of the property at `path` (a property name), as a binding shows it: text as it is,
    // numbers in decimal, no value as missing. Missing also when there is no item or no such property.
    std::optional<std::string> PropertyText(std::string_view path) const;

    // Whether both refer to the same record object.
    bool SameRecord(const ItemValue& other) const { return owner_ == other.owner_; }

private:
    ItemValue(std::shared_ptr<void> owner, mapping::RecordRef record, std::type_index type)
        : owner_(std::move(owner)), record_(record), type_(type) {}

    std::shared_ptr<void> owner_;
    mapping::RecordRef record_;
    std::type_index type_ = typeid(void);
};

}  // namespace quillmere::toolkit
