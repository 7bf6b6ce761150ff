#pragma once

// Entries of days, as the data-entry page stores them, and the day operations written on the raw
// SQLite C API the way a user of it would: the day's rows selected by their key, one savepoint per
// save, the insert statement prepared once and kept (as the local store keeps its own), the select
// and the delete prepared per call (as the local store prepares them), every column read by its
// position in the table.

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/RawSqlite.h"
#include "data/EntryRecord.h"

namespace quillmere::bench {

using data::EntryRecord;

// The day whose entries the benchmarks reload and save; every other stored entry is of an earlier day.
inline constexpr std::string_view MeasuredDay = "20240315";
inline constexpr int EntriesPerOtherDay = 100;

// `count` entries of `day`, numbered from `first`: texts as the data-entry page writes them.
inline std::vector<EntryRecord> MakeDayEntries(std::string_view day, int count, int first = 0) {
    std::vector<EntryRecord> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EntryRecord& entry = entries[static_cast<std::size_t>(i)];
        const int n = first + i;
        char code[16], time[16];
        std::snprintf(code, sizeof code, "A%05d", n % 100'000);
        std::snprintf(time, sizeof time, "%02d%02d%02d", 8 + i / 60 % 10, i % 60, n % 60);
        entry.ItemName = "Catalogue item " + std::to_string(n % 5000);
        entry.ItemCode = code;
        entry.DayKey = std::string(day);
        entry.TimeStamp = std::string(day) + time;
        entry.StartTime = time;
        entry.StopTime = time;
        for (int slot = 1; slot <= EntryRecord::SlotCount; ++slot) {
            char answer[16] = {};
            if (slot <= 6) std::snprintf(answer, sizeof answer, "B%05d", 10'000 + n % 997 + slot);
            entry.SetSlot(slot, std::string(answer));
        }
    }
    return entries;
}

// The day key ("yyyyMMdd") of the k-th day before the measured one: one per calendar day of 2020 to
// 2023, counted the simple way (28 days a month), which is enough for distinct keys.
inline std::string OtherDayKey(int k) {
    char key[16];
    std::snprintf(key, sizeof key, "%04d%02d%02d", 2020 + k / 336 % 4, 1 + k / 28 % 12, 1 + k % 28);
    return key;
}

inline constexpr const char* EntryInsertSql =
    R"(INSERT INTO "EntryRecord" ("ItemName", "ItemCode", "DayKey", "TimeStamp", "StartTime", "StopTime", )"
    R"("Spare1", "Spare2", "Spare3", "Amount1", "Amount2", "Amount3", "Number", "Slot1", "Slot2", "Slot3", )"
    R"("Slot4", "Slot5", "Slot6", "Slot7", "Slot8", "Slot9", "Slot10", "Slot11", "Slot12") )"
    R"(VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
inline constexpr const char* SelectDaySql = R"(SELECT * FROM "EntryRecord" WHERE "DayKey" = ? ORDER BY rowid)";
inline constexpr const char* DeleteDaySql = R"(DELETE FROM "EntryRecord" WHERE "DayKey" = ?)";
inline constexpr const char* DayKeyIndexSql = R"(CREATE INDEX "EntryRecord_DayKey" ON "EntryRecord" ("DayKey"))";

inline void BindEntry(sqlite3_stmt* statement, const EntryRecord& entry) {
    const std::optional<std::string>* texts[] = {&entry.ItemName, &entry.ItemCode,  &entry.DayKey,
                                                 &entry.TimeStamp, &entry.StartTime, &entry.StopTime,
                                                 &entry.Spare1,    &entry.Spare2,    &entry.Spare3};
    for (int i = 0; i < 9; ++i) BindText(statement, i + 1, *texts[i]);
    sqlite3_bind_double(statement, 10, entry.Amount1);
    sqlite3_bind_double(statement, 11, entry.Amount2);
    sqlite3_bind_double(statement, 12, entry.Amount3);
    sqlite3_bind_int(statement, 13, entry.Number);
    const std::optional<std::string>* slots[] = {&entry.Slot1, &entry.Slot2, &entry.Slot3,  &entry.Slot4,
                                                 &entry.Slot5, &entry.Slot6, &entry.Slot7,  &entry.Slot8,
                                                 &entry.Slot9, &entry.Slot10, &entry.Slot11, &entry.Slot12};
    for (int i = 0; i < 12; ++i) BindText(statement, 14 + i, *slots[i]);
}

inline EntryRecord ReadRawEntry(sqlite3_stmt* statement) {
    EntryRecord entry;
    entry.ItemName = ColumnText(statement, 0);
    entry.ItemCode = ColumnText(statement, 1);
    entry.DayKey = ColumnText(statement, 2);
    entry.TimeStamp = ColumnText(statement, 3);
    entry.StartTime = ColumnText(statement, 4);
    entry.StopTime = ColumnText(statement, 5);
    entry.Spare1 = ColumnText(statement, 6);
    entry.Spare2 = ColumnText(statement, 7);
    entry.Spare3 = ColumnText(statement, 8);
    entry.Amount1 = sqlite3_column_double(statement, 9);
    entry.Amount2 = sqlite3_column_double(statement, 10);
    entry.Amount3 = sqlite3_column_double(statement, 11);
    entry.Number = sqlite3_column_int(statement, 12);
    for (int slot = 1; slot <= EntryRecord::SlotCount; ++slot) entry.SetSlot(slot, ColumnText(statement, 12 + slot));
    return entry;
}

// Inserts the entries through the prepared insert statement (EntryInsertSql).
inline void InsertEach(sqlite3* db, sqlite3_stmt* insert, const std::vector<EntryRecord>& entries) {
    for (const EntryRecord& entry : entries) {
        BindEntry(insert, entry);
        Check(db, sqlite3_step(insert));
        sqlite3_reset(insert);
    }
}

// Stores the entries in one savepoint.
inline void RawInsertEntries(sqlite3* db, const std::vector<EntryRecord>& entries) {
    KeptStatement insert(EntryInsertSql);
    Exec(db, "SAVEPOINT store");
    InsertEach(db, insert.On(db), entries);
    Exec(db, "RELEASE store");
}

// Stores `others` entries of earlier days (EntriesPerOtherDay a day), then `dayEntries` of the
// measured day: the history of a device in use.
inline void StoreHistory(sqlite3* db, int others, int dayEntries) {
    std::vector<EntryRecord> entries;
    entries.reserve(static_cast<std::size_t>(others + dayEntries));
    for (int first = 0; first < others; first += EntriesPerOtherDay) {
        for (EntryRecord& entry : MakeDayEntries(OtherDayKey(first / EntriesPerOtherDay), EntriesPerOtherDay, first))
            entries.push_back(std::move(entry));
    }
    for (EntryRecord& entry : MakeDayEntries(MeasuredDay, dayEntries, others)) entries.push_back(std::move(entry));
    RawInsertEntries(db, entries);
}

// The stored entries of the day, in the order they were stored.
inline std::vector<EntryRecord> RawLoadDay(sqlite3* db, std::string_view day) {
    std::vector<EntryRecord> entries;
    sqlite3_stmt* select = Prepare(db, SelectDaySql);
    sqlite3_bind_text(select, 1, day.data(), static_cast<int>(day.size()), SQLITE_STATIC);
    while (sqlite3_step(select) == SQLITE_ROW) entries.push_back(ReadRawEntry(select));
    sqlite3_finalize(select);
    return entries;
}

// Replaces the stored entries of the day by the list's (all of that day), in one savepoint, through
// the insert statement kept by the caller.
inline void RawSaveDay(sqlite3* db, KeptStatement& insert, const std::vector<EntryRecord>& entries,
                       std::string_view day) {
    Exec(db, "SAVEPOINT save");
    sqlite3_stmt* remove = Prepare(db, DeleteDaySql);
    sqlite3_bind_text(remove, 1, day.data(), static_cast<int>(day.size()), SQLITE_STATIC);
    Check(db, sqlite3_step(remove));
    sqlite3_finalize(remove);
    InsertEach(db, insert.On(db), entries);
    Exec(db, "RELEASE save");
}

}  // namespace quillmere::bench
