/*
 * Holds the fixed table that maps each target's name to its function; both lookups hand out views
 * or pointers into this static storage, valid for the whole run.
 */
#include "tests/fuzz/support/FuzzTargets.h"

#include <array>

namespace quillmere::fuzz {
namespace {

// With fewer entries than the stated size, the rest would have a null Run.
constexpr std::array<FuzzTarget, 9> Targets = {{
    {"lookup_list", &FuzzLookupList},
    {"catalog_list", &FuzzCatalogList},
    {"time_stamps", &FuzzTimeStamps},
    {"upload_block", &FuzzUploadBlock},
    {"edit_value", &FuzzEditValue},
    {"reply_decoding", &FuzzReplyDecoding},
    {"value_round_trip", &FuzzValueRoundTrip},
    {"stored_rows", &FuzzStoredRows},
    {"store_take_over", &FuzzStoreTakeOver},
}};

}  // namespace

std::span<const FuzzTarget> AllTargets() { return Targets; }

const FuzzTarget* FindTarget(std::string_view name) {
    for (const FuzzTarget& target : Targets) {
        if (target.Name == name) return &target;
    }
    return nullptr;
}

}  // namespace quillmere::fuzz
