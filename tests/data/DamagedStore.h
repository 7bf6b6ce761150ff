#pragma once

// The store's database file as a user leaves it, to be damaged by hand (tests/support/DamagedFile.h):
// pages overwritten in the middle of a file, a settings row whose record no longer parses, a file in
// WAL mode whose -wal still holds committed rows.

#include "data/LocalStore.h"
#include "tests/support/DamagedFile.h"

#include <string>
#include <vector>

namespace quillmere::data::testing {

namespace fs = std::filesystem;
using quillmere::testing::BreakRecordsOnLeaf;
using quillmere::testing::LeafPagesOf;
using quillmere::testing::NamesIn;
using quillmere::testing::OverwritePages;
using quillmere::testing::OverwritePagesUnderConnection;
using quillmere::testing::PageSize;
using quillmere::testing::PageStart;
using quillmere::testing::RawConnection;
using quillmere::testing::ReadWhole;
using quillmere::testing::RowidsOnLeaf;
using quillmere::testing::SameBytes;
using quillmere::testing::CopyPage;
using quillmere::testing::WriteWhole;

// The store as a user leaves it after days of work: `entriesADay` entries a day from 20240220 on (ten
// days at most), a catalogue and a lookup list of 40 items each, settings and 30 history lines. Opens
// the store in the current documents folder and closes it again.
inline void StoreDaysOfWork(int days, std::size_t entriesADay) {
    LocalStore::CloseForTesting();
    LocalStore::Open();
    for (int day = 20; day < 20 + days; ++day) {
        const std::string dayKey = "202402" + std::to_string(day);
        std::vector<EntryRecord> entries(entriesADay);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EntryRecord& entry = entries[i];
            entry.ItemName = "item " + std::to_string(i % 17) + " of " + dayKey;
            entry.ItemCode = "C" + std::to_string(100000 + i);
            entry.DayKey = dayKey;
            entry.TimeStamp = dayKey + "080000";
            entry.StartTime = "08" + std::to_string(1000 + i).substr(1) + "0";
            entry.StopTime = "09" + std::to_string(1000 + i).substr(1) + "0";
            for (std::int32_t slot = 1; slot <= 6; ++slot)
                entry.SetSlot(slot, "answer " + std::to_string(slot * i));
        }
        LocalStore::SaveEntriesOfDay(entries, dayKey);
    }
    std::vector<CatalogItem> catalog(40);
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        catalog[i].Code = "K" + std::to_string(10000 + i);
        catalog[i].Name = "catalogue item " + std::to_string(i);
    }
    LocalStore::ReplaceTableA(catalog);
    std::vector<LookupItem> lookups(40);
    for (std::size_t i = 0; i < lookups.size(); ++i) lookups[i].Text = "lookup " + std::to_string(i);
    LocalStore::ReplaceTableB(lookups);
    AppSettings settings;
    settings.Setting1 = "device 7";
    settings.Setting5 = "20240229170000";
    LocalStore::SaveSettings(settings);
    for (int i = 0; i < 30; ++i)
        LocalStore::AddHistoryRow(mapping::DateTime(2024, 2, 29, 17, 0, i), "line " + std::to_string(i));
    LocalStore::CloseForTesting();
}

// Ten days of 200 entries: 2 000 entries, 20240220 to 20240229.
inline void StoreTenDaysOfWork() { StoreDaysOfWork(10, 200); }

}  // namespace quillmere::data::testing
