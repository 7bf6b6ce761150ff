/*
 * Builds the mapping description that lists Text and Position as the properties of a LookupItem.
 */
#include "data/LookupItem.h"

namespace quillmere::data {

const mapping::RecordDescription& LookupItem::Describe() {
    // Built on the first call, with thread-safe initialisation, and shared by later ones.
    static const mapping::RecordDescription description = mapping::RecordDescription::For<LookupItem>("LookupItem")
                                                              .Property(QUILLMERE_MEMBER(LookupItem, Text))
                                                              .Property(QUILLMERE_MEMBER(LookupItem, Position))
                                                              .Build();
    return description;
}

}  // namespace quillmere::data
