/*
 * Supplies the field list of a catalogue row as one object, built on first use and shared by all
 * callers.
 */
#include "data/CatalogItem.h"

namespace quillmere::data {

const mapping::RecordDescription& CatalogItem::Describe() {
    // Nothing here derives the list from the struct, so a field added to CatalogItem stays
    // undescribed until it gets its own Property line.
    static const mapping::RecordDescription description = mapping::RecordDescription::For<CatalogItem>("CatalogItem")
                                                              .Property(QUILLMERE_MEMBER(CatalogItem, Code))
                                                              .Property(QUILLMERE_MEMBER(CatalogItem, Name))
                                                              .Property(QUILLMERE_MEMBER(CatalogItem, Title))
                                                              .Property(QUILLMERE_MEMBER(CatalogItem, Kind))
                                                              .Property(QUILLMERE_MEMBER(CatalogItem, Status))
                                                              .Property(QUILLMERE_MEMBER(CatalogItem, Extra))
                                                              .Property(QUILLMERE_MEMBER(CatalogItem, Spare))
                                                              .Build();
    // The reference stays valid until static objects are destroyed at program exit.
    return description;
}

}  // namespace quillmere::data
