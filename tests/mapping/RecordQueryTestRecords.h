/*
 * Gives the query tests two record shapes to read rows into: one mapped to a table of its own with
 * members of many value kinds, and a narrower one that shares two of its member names.
 * Descriptions are built on first use and then shared, so a reference to one stays valid for later
 * callers.
 */
#pragma once

// Record types shared by the query tests.

#include <cstdint>
#include <optional>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::mapping::querytest {

// Neither value is 0, so a zero or empty cell read as a Shade equals no named value.
enum class Shade { Light = 1, Dark = 2 };

struct Entry {
    std::int64_t Id = 0;
    std::optional<std::string> Name;
    std::optional<std::string> DayKey;  // stored in a column whose name holds a quote character
    std::int32_t Count = 0;
    std::optional<std::int32_t> Rank;
    double Weight = 0;
    bool Done = false;
    Shade Tone = Shade::Light;
    Bytes Data;
    std::optional<std::string> Scratch;  // not stored

    static const RecordDescription& Describe() {
        // Id is both key and auto-number, so a plain insert leaves its value to the table.
        // Properties without a column mark keep the member's name as column name.
        static const RecordDescription description =
            RecordDescription::For<Entry>("Entry")
                .Mark(StoreInTableAttribute("Entries"))
                .Property(QUILLMERE_MEMBER(Entry, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Entry, Name))
                .Property(QUILLMERE_MEMBER(Entry, DayKey), StoreAsColumnAttribute("Day\"Key"))
                .Property(QUILLMERE_MEMBER(Entry, Count))
                .Property(QUILLMERE_MEMBER(Entry, Rank))
                .Property(QUILLMERE_MEMBER(Entry, Weight))
                .Property(QUILLMERE_MEMBER(Entry, Done))
                .Property(QUILLMERE_MEMBER(Entry, Tone))
                .Property(QUILLMERE_MEMBER(Entry, Data))
                .Property(QUILLMERE_MEMBER(Entry, Scratch), NotStoredAttribute{})
                .Build();
        return description;
    }
};

// Another view of the rows of Entry's table: projected queries read rows as this type.
struct EntrySummary {
    std::int64_t Id = 0;
    std::optional<std::string> Name;

    static const RecordDescription& Describe() {
        // No table or key mark is given, so this type adds nothing about storage; its two names
        // are what ties it to the result columns.
        static const RecordDescription description = RecordDescription::For<EntrySummary>("EntrySummary")
                                                         .Property(QUILLMERE_MEMBER(EntrySummary, Id))
                                                         .Property(QUILLMERE_MEMBER(EntrySummary, Name))
                                                         .Build();
        return description;
    }
};

}  // namespace quillmere::mapping::querytest
