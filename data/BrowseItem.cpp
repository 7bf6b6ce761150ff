/*
 * Ties the four fields of a list page item to one shared description, built on demand and handed
 * out by reference.
 */
#include "data/BrowseItem.h"

namespace quillmere::data {

const mapping::RecordDescription& BrowseItem::Describe() {
    // The static is initialised on the first call only, even when several threads make that call
    // at once.
    static const mapping::RecordDescription description = mapping::RecordDescription::For<BrowseItem>("BrowseItem")
                                                              .Property(QUILLMERE_MEMBER(BrowseItem, Text1))
                                                              .Property(QUILLMERE_MEMBER(BrowseItem, Text2))
                                                              .Property(QUILLMERE_MEMBER(BrowseItem, Text3))
                                                              .Property(QUILLMERE_MEMBER(BrowseItem, Number))
                                                              .Build();
    return description;
}

}  // namespace quillmere::data
