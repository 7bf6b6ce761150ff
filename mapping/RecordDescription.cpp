#include "mapping/RecordDescription.h"

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

PropertyDescriptor::PropertyDescriptor(std::type_index recordType, std::string name, ValueTypeInfo type,
                                       std::vector<PropertyMark> marks, Getter getter, Setter setter)
    : recordType_(recordType),
      name_(std::move(name)),
      type_(std::move(type)),
      marks_(std::move(marks)),
      getter_(std::move(getter)),
      setter_(std::move(setter)) {}

void PropertyDescriptor::CheckRecord(const RecordDescription* description, const void* pointer) const {
    if (pointer == nullptr) throw ArgumentError("No record was given for property " + name_ + ".", "record");
    // Records are reached through void pointers; a record of another type would be read as garbage.
    if (description == nullptr || description->Type() != recordType_)
        throw ArgumentError("The record is not of the type that declares property " + name_ + ".", "record");
}

Value PropertyDescriptor::GetValue(ConstRecordRef record) const {
    CheckRecord(record.Description, record.Pointer);
    return getter_(record.Pointer);
}

void PropertyDescriptor::SetValue(RecordRef record, const Value& value) const {
    CheckRecord(record.Description, record.Pointer);
    if (!setter_) throw InvalidOperationError("Property " + name_ + " has no setter.");
    setter_(record.Pointer, value);
}

const PropertyDescriptor* RecordDescription::FindProperty(std::string_view name) const {
    for (const auto& property : properties_)
        if (property.Name() == name) return &property;
    return nullptr;
}

RecordRef RecordDescription::RefTo(std::any& record) const {
    void* pointer = address_(record);
    if (pointer == nullptr) throw ArgumentError("The object is not a " + simpleName_ + " record.", "record");
    return RecordRef(*this, pointer);
}

ConstRecordRef RecordDescription::RefTo(const std::any& record) const {
    return ConstRecordRef(RefTo(const_cast<std::any&>(record)));
}

}  // namespace quillmere::mapping
