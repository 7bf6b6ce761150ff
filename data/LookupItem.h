#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::data {

// One accepted line of the lookup list: question step n of the data-entry page uses the item whose
// Position is n. Stored in the table "LookupItem".
struct LookupItem {
    // The question, and the value that selects the catalogue items offered at that step
    // (CatalogItem::Name equals it).
    std::optional<std::string> Text;
    // 1-based count of the accepted lines, in file order.
    std::int32_t Position = 0;

    static const mapping::RecordDescription& Describe();
};

}  // namespace quillmere::data
