#pragma once

#include <exception>
#include <string>

namespace quillmere::data {

// A failure of the local database in a few words for the user: SQLite's result codes that say
// something the user can act on (a full disk, a read-only or damaged file, a file in use) in plain
// words, any other failure by its own text.
std::string StoreFailureText(const std::exception& failure);

}  // namespace quillmere::data
