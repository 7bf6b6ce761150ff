/*
 * Settles at construction how one property becomes a column: its marks are read, and the mapping
 * options can add a key, auto-numbering or an index that no mark asks for.
 */
#include "mapping/ColumnMap.h"

#include "mapping/SchemaRules.h"
#include "mapping/TextCompare.h"

namespace quillmere::mapping {

ColumnMap::ColumnMap(const PropertyDescriptor& property, MappingOptions options) : property_(&property) {
    name_ = SchemaRules::ColumnNameOf(property).value_or(property.Name());
    valueType_ = property.Type().Unwrapped();
    collation_ = SchemaRules::CollationOf(property);
    isKey_ = SchemaRules::HasKeyMark(property) ||
             (HasOption(options, MappingOptions::ImplicitKey) &&
              EqualsIgnoringCase(property.Name(), SchemaRules::ImplicitKeyName));
    // Needs isKey_ settled first: the option reaches keys only, the mark any column.
    const bool autoRequested = SchemaRules::HasAutoNumberMark(property) ||
                               (isKey_ && HasOption(options, MappingOptions::AutoNumberKey));
    // At most one of the two flags is set, the value type deciding which.
    isAutoGuid_ = autoRequested && valueType_.Kind == ValueKind::Guid;
    isAutoNumber_ = autoRequested && !isAutoGuid_;
    indexMarks_ = SchemaRules::IndexMarksOf(property);
    // Tests the column's name, whereas the implicit key goes by the property's.
    if (indexMarks_.empty() && !isKey_ && HasOption(options, MappingOptions::ImplicitIndex) &&
        SchemaRules::PassesImplicitIndexTest(name_))
        indexMarks_.emplace_back();
    isNullable_ = !isKey_ && !SchemaRules::HasRequiredMark(property);
    textLimit_ = SchemaRules::TextLimitOf(property);
}

}  // namespace quillmere::mapping
