#pragma once

#include <cstdint>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::mapping {

// One row of SQLite's table_info listing, read as a record: the column's name and its not-null flag.
struct ExistingColumn {
    std::string Name;
    std::int32_t NotNull = 0;

    static const RecordDescription& Describe();
    const std::string& ToText() const { return Name; }
};

}  // namespace quillmere::mapping
