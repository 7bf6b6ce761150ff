#pragma once

#include <exception>
#include <string>

namespace quillmere::data {

// A failure of the local database in a few words for the user: SQLite's result codes that say
// something the user can act on (a full disk, a read-only or damaged file, a read-only database
// folder in which the journal beside the file cannot be created, a file in use), a damaged file that
// could not be kept aside and a lack of memory in plain words; any other failure of the database in
// general words, never by SQLite's text or code, and any other failure by its own text.
std::string StoreFailureText(const std::exception& failure);

}  // namespace quillmere::data
