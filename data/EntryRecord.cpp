/*
 * Gives the twelve answer slots of an entry access by number and describes the entry's fields to
 * the mapping layer. GetSlot and SetSlot both turn their 1-based index into a member pointer
 * through SlotAt, so they agree on which field a number means and which numbers are refused. The
 * slots stay separate named members because the description registers each one by name.
 */
#include "data/EntryRecord.h"

#include <array>
#include <utility>

namespace quillmere::data {
namespace {

using SlotMember = std::optional<std::string> EntryRecord::*;

// The order is the numbering: element k - 1 must be Slot k, or answers are read from and written
// to the wrong field. If SlotCount grew without a new element here, the added places would hold
// null pointers and act like an index out of range.
constexpr std::array<SlotMember, EntryRecord::SlotCount> Slots = {
    &EntryRecord::Slot1, &EntryRecord::Slot2, &EntryRecord::Slot3,  &EntryRecord::Slot4,
    &EntryRecord::Slot5, &EntryRecord::Slot6, &EntryRecord::Slot7,  &EntryRecord::Slot8,
    &EntryRecord::Slot9, &EntryRecord::Slot10, &EntryRecord::Slot11, &EntryRecord::Slot12,
};

// The slot of a 1-based index, or null outside 1 to 12.
SlotMember SlotAt(std::int32_t index) {
    // Unsigned arithmetic lets one comparison refuse both sides: 1 gives 0 and 12 gives 11, while
    // 0 wraps to 4294967295 and 13 gives 12, neither of which is below 12.
    const auto offset = static_cast<std::uint32_t>(index) - 1U;
    return offset < Slots.size() ? Slots[offset] : nullptr;
}

}  // namespace

std::optional<std::string> EntryRecord::GetSlot(std::int32_t index) const {
    const SlotMember slot = SlotAt(index);
    // A slot without a value comes back as no value, distinct from the empty text:
    // BuildHistoryRows skips the first but ends the answers at the second.
    return slot ? this->*slot : std::string();
}

void EntryRecord::SetSlot(std::int32_t index, std::optional<std::string> value) {
    // The null test has to come first, since going through a null member pointer is undefined.
    if (const SlotMember slot = SlotAt(index)) this->*slot = std::move(value);
}

const mapping::RecordDescription& EntryRecord::Describe() {
    // Built once, on the first call, and shared afterwards, so callers may keep the reference. A
    // field added to the struct stays out of the description until it is listed here.
    static const mapping::RecordDescription description = mapping::RecordDescription::For<EntryRecord>("EntryRecord")
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, ItemName))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, ItemCode))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, DayKey))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, TimeStamp))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, StartTime))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, StopTime))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Spare1))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Spare2))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Spare3))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Amount1))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Amount2))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Amount3))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Number))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot1))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot2))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot3))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot4))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot5))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot6))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot7))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot8))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot9))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot10))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot11))
                                                              .Property(QUILLMERE_MEMBER(EntryRecord, Slot12))
                                                              .Build();
    return description;
}

}  // namespace quillmere::data
