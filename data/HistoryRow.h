#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mapping/RecordDescription.h"
#include "mapping/ValueTypes.h"

namespace quillmere::data {

// A time-stamped history line (table "HistoryRow"): logged on every save, and computed from the
// entries for the upload. The system always writes Note as the empty text and both numbers as 0.
struct HistoryRow {
    std::int32_t Number = 0;
    // The moment the line stands for (local wall-clock time).
    mapping::DateTime Time;
    // The event text.
    std::optional<std::string> Text;
    std::optional<std::string> Note;
    std::int32_t Flag = 0;

    static const mapping::RecordDescription& Describe();
};

}  // namespace quillmere::data
