#pragma once

#include <optional>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::data {

// One row of the catalogue list: an item that can be looked up by its code, or picked as the answer
// of a question step. Stored in the table "CatalogItem". All fields start without a value.
struct CatalogItem {
    // The six-character item code; the codes of picked answers fill the entry slots.
    std::optional<std::string> Code;
    // The item's name; for an answer item, the text of the question it answers.
    std::optional<std::string> Name;
    // The text shown for the item.
    std::optional<std::string> Title;
    // Compared with fixed kind texts by the data-entry page.
    std::optional<std::string> Kind;
    // Compared with a fixed text by the answer filter.
    std::optional<std::string> Status;
    // Filled by the list import, never read.
    std::optional<std::string> Extra;
    // The empty text after the list import, never read.
    std::optional<std::string> Spare;

    static const mapping::RecordDescription& Describe();
};

}  // namespace quillmere::data
