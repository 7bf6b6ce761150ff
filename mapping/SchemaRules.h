#pragma once

// Column declarations and SQL types for table creation, and the look-ups of the mapping marks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/ColumnMap.h"
#include "mapping/MappingMarks.h"
#include "mapping/RecordDescription.h"

namespace quillmere::mapping::SchemaRules {

// The name of the implicit key property (MappingOptions::ImplicitKey; compared ignoring case).
inline constexpr std::string_view ImplicitKeyName = "Id";

// The column's declaration: quoted name, SQL type, then primary key, auto-increment, NOT NULL and
// collation clauses as the column asks. Throws NotSupportedError for a type without SQL type.
std::string ColumnDeclaration(const ColumnMap& column, bool datesAsTicks);
// The SQL type of the column's value type. Throws NotSupportedError for an unmappable type.
std::string SqlTypeFor(const ColumnMap& column, bool datesAsTicks);

bool HasKeyMark(const PropertyDescriptor& property);
bool HasAutoNumberMark(const PropertyDescriptor& property);
bool HasRequiredMark(const PropertyDescriptor& property);
bool HasNotStoredMark(const PropertyDescriptor& property);
// The name of the first StoreAsColumnAttribute, if any.
std::optional<std::string> ColumnNameOf(const PropertyDescriptor& property);
// The value of the first collation mark, else the empty text.
std::string CollationOf(const PropertyDescriptor& property);
// The value of the first text-limit mark, else none.
std::optional<std::int32_t> TextLimitOf(const PropertyDescriptor& property);
// All index marks, unique ones included, in mark order.
std::vector<IndexMemberAttribute> IndexMarksOf(const PropertyDescriptor& property);
// The implicit-index test of a column name (MappingOptions::ImplicitIndex).
bool PassesImplicitIndexTest(std::string_view columnName);

}  // namespace quillmere::mapping::SchemaRules
