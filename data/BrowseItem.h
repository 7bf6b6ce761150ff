#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::data {

// One item of the record list page; never stored. Described so that views can bind to its
// properties by name.
struct BrowseItem {
    // The caption shown for the entry.
    std::optional<std::string> Text1;
    // The entry's start time as shown (TextFormats::FormatSixDigits).
    std::optional<std::string> Text2;
    // The entry's stop time as shown.
    std::optional<std::string> Text3;
    // Index (0-based) of the entry it shows in the data-entry page's list of the day (newest first).
    std::int32_t Number = 0;

    static const mapping::RecordDescription& Describe();
};

}  // namespace quillmere::data
