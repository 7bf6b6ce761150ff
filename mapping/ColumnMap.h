#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapping/MappingMarks.h"
#include "mapping/RecordDescription.h"
#include "mapping/Value.h"

namespace quillmere::mapping {

// One mapped property: its column name, value type, key and auto-number flags, collation, index
// marks, nullability and text limit. Refers to the property of a (program-long) record description.
class ColumnMap {
public:
    ColumnMap(const PropertyDescriptor& property, MappingOptions options);

    const PropertyDescriptor& Property() const { return *property_; }
    const std::string& PropertyName() const { return property_->Name(); }
    const std::string& Name() const { return name_; }
    // The property's type with the optional wrapper removed.
    const ValueTypeInfo& ValueType() const { return valueType_; }
    // Empty when the column has no collation.
    const std::string& Collation() const { return collation_; }
    const std::vector<IndexMemberAttribute>& IndexMarks() const { return indexMarks_; }
    bool IsAutoNumber() const { return isAutoNumber_; }
    bool IsAutoGuid() const { return isAutoGuid_; }
    bool IsKey() const { return isKey_; }
    bool IsNullable() const { return isNullable_; }
    const std::optional<std::int32_t>& TextLimit() const { return textLimit_; }

    // The property's value on the record, unconverted.
    Value GetValue(ConstRecordRef record) const { return property_->GetValue(record); }
    // The property's value, a text or byte array seen in place (PropertyDescriptor::ViewValue).
    ValueView ViewValue(ConstRecordRef record) const { return property_->ViewValue(record); }
    // Sets the property, unconverted (null gives the property's default).
    void SetValue(RecordRef record, const Value& value) const { property_->SetValue(record, value); }
    void SetValue(RecordRef record, Value&& value) const { property_->SetValue(record, std::move(value)); }

private:
    const PropertyDescriptor* property_;
    std::string name_;
    ValueTypeInfo valueType_;
    std::string collation_;
    std::vector<IndexMemberAttribute> indexMarks_;
    bool isAutoNumber_ = false;
    bool isAutoGuid_ = false;
    bool isKey_ = false;
    bool isNullable_ = true;
    std::optional<std::int32_t> textLimit_;
};

}  // namespace quillmere::mapping
