#pragma once

#include <string>

namespace quillmere::mapping {

// Which database file the pool opens, and how its date-times are stored. The key is the path text
// exactly as given: paths are never normalised, so two texts for one file are two keys.
class DatabaseSource {
  public:
    DatabaseSource(std::string path, bool datesAsTicks);

    // The pool's key.
    std::string Key;
    // The path the file is opened with; the same text as Key.
    std::string FilePath;
    // Date-times stored as 64-bit ticks rather than as text.
    bool DatesAsTicks;
};

}  // namespace quillmere::mapping
