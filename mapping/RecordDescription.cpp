/*
 * Backs the header's inline property access with its throwing paths, finds properties by name, and
 * turns a std::any into a reference that carries its description.
 */
#include "mapping/RecordDescription.h"

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

PropertyDescriptor::PropertyDescriptor(std::type_index recordType, std::string name, ValueTypeInfo type,
                                       std::vector<PropertyMark> marks, Getter getter, Setter setter,
                                       MemberIdentity member, Viewer viewer,
                                       std::optional<MemberLayout> layout)
    : recordType_(recordType),
      name_(std::move(name)),
      type_(std::move(type)),
      marks_(std::move(marks)),
      getter_(std::move(getter)),
      setter_(std::move(setter)),
      member_(std::move(member)),
      viewer_(std::move(viewer)),
      layout_(layout) {}

void PropertyDescriptor::RefuseRecord(const void* pointer) const {
    // CheckRecord also lands here for a null description; with a non-null pointer that gets the
    // wrong-type message below.
    if (pointer == nullptr) throw ArgumentError("No record was given for property " + name_ + ".", "record");
    throw ArgumentError("The record is not of the type that declares property " + name_ + ".", "record");
}

void PropertyDescriptor::RefuseWrite() const { throw InvalidOperationError("Property " + name_ + " has no setter."); }

const PropertyDescriptor* RecordDescription::FindProperty(std::string_view name) const {
    // A linear, case-sensitive scan; the result points into properties_, so it lives no longer
    // than that list.
    for (const auto& property : properties_)
        if (property.Name() == name) return &property;
    return nullptr;
}

RecordRef RecordDescription::RefTo(std::any& record) const {
    // The std::any_cast behind address_ yields null for an empty std::any as well as for another
    // type, so both throw.
    void* pointer = address_(record);
    if (pointer == nullptr) throw ArgumentError("The object is not a " + simpleName_ + " record.", "record");
    return RecordRef(*this, pointer);
}

ConstRecordRef RecordDescription::RefTo(const std::any& record) const {
    // The cast selects the non-const overload; without it this call would recurse endlessly. The
    // result is read-only again.
    return ConstRecordRef(RefTo(const_cast<std::any&>(record)));
}

}  // namespace quillmere::mapping
