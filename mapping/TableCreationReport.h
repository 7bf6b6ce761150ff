#pragma once

#include <cstdint>
#include <typeindex>
#include <unordered_map>

namespace quillmere::mapping {

// What an asynchronous table creation did: for each record type handled, the value that
// RecordDatabase::EnsureTable returned for it. A type handled twice keeps its second result.
class TableCreationReport {
  public:
    std::unordered_map<std::type_index, std::int32_t> Results;
};

}  // namespace quillmere::mapping
