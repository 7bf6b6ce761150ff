/*
 * Describes the fields of a history line to the mapping layer, in the order the struct declares
 * them.
 */
#include "data/HistoryRow.h"

namespace quillmere::data {

const mapping::RecordDescription& HistoryRow::Describe() {
    // Made on the first call and reused by later ones, so the returned reference outlives the
    // call; a new field needs its own Property line to be described.
    static const mapping::RecordDescription description = mapping::RecordDescription::For<HistoryRow>("HistoryRow")
                                                              .Property(QUILLMERE_MEMBER(HistoryRow, Number))
                                                              .Property(QUILLMERE_MEMBER(HistoryRow, Time))
                                                              .Property(QUILLMERE_MEMBER(HistoryRow, Text))
                                                              .Property(QUILLMERE_MEMBER(HistoryRow, Note))
                                                              .Property(QUILLMERE_MEMBER(HistoryRow, Flag))
                                                              .Build();
    return description;
}

}  // namespace quillmere::data
