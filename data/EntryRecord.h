#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::data {

// One timed entry of the data-entry page (table "EntryRecord"). Text fields start without a value;
// the amounts and the number start at 0 and stay so.
struct EntryRecord {
    // CatalogItem::Name of the item the entry was made for; groups the history with DayKey.
    std::optional<std::string> ItemName;
    // CatalogItem::Code of that item.
    std::optional<std::string> ItemCode;
    // The day of the entry: the first 8 digits of its 14-digit time stamp.
    std::optional<std::string> DayKey;
    // The 14-digit time stamp of the moment the entry was made; stored, never read.
    std::optional<std::string> TimeStamp;
    // Six digits HHmmss: when the timed activity started.
    std::optional<std::string> StartTime;
    // Six digits HHmmss: when it stopped; no value while it runs.
    std::optional<std::string> StopTime;
    // Never written or read.
    std::optional<std::string> Spare1;
    std::optional<std::string> Spare2;
    std::optional<std::string> Spare3;
    double Amount1 = 0.0;
    double Amount2 = 0.0;
    double Amount3 = 0.0;
    std::int32_t Number = 0;
    // Answer slots 1 to 12: the codes picked at question steps 1 to 12 (or the empty text); for an
    // interruption entry Slot1 holds PaneTwoMarker or PaneThreeMarker and the others no value.
    std::optional<std::string> Slot1, Slot2, Slot3, Slot4, Slot5, Slot6;
    std::optional<std::string> Slot7, Slot8, Slot9, Slot10, Slot11, Slot12;

    static constexpr std::int32_t SlotCount = 12;

    // Slot1 to Slot12 for index 1 to 12 (no value included); the empty text for any other index.
    std::optional<std::string> GetSlot(std::int32_t index) const;
    // Sets Slot1 to Slot12 for index 1 to 12; does nothing for any other index.
    void SetSlot(std::int32_t index, std::optional<std::string> value);

    static const mapping::RecordDescription& Describe();
};

}  // namespace quillmere::data
