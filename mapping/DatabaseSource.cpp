/*
 * Builds a source whose key and file path hold the same text.
 */
#include "mapping/DatabaseSource.h"

#include <utility>

namespace quillmere::mapping {

// Key is declared before FilePath, so it copies the path before the move empties it.
DatabaseSource::DatabaseSource(std::string path, bool datesAsTicks)
    : Key(path), FilePath(std::move(path)), DatesAsTicks(datesAsTicks) {}

}  // namespace quillmere::mapping
