#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The oracle of a take-over: the rows that SQLite itself reads, row id by row id, from a copy of the
// damaged file are the rows the fresh database must hold, each once, value for value and storage
// class for storage class; no other row may be there.
namespace quillmere::fuzz {

// What the store told of the take-over.
struct TakeOverTold {
    std::int64_t Carried = 0;
    std::int64_t PassedOver = 0;
    bool SettingsLost = false;
};

// Holds the fresh database at `fresh` against the damaged bytes (a copy is made in `scratch`) and
// the sound database they were made from (whose row ids are looked up too, so that a row the fresh
// database lacks is found even where no scan of the damaged file reaches it). Fails on any difference.
void CheckTakenOver(const std::filesystem::path& fresh, const std::string& damaged, const std::string& sound,
                    const std::filesystem::path& scratch, const TakeOverTold& told);

}  // namespace quillmere::fuzz
