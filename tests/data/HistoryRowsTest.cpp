/*
 * Saves small sets of entries in the local store, builds the history rows from them and compares
 * those rows, flattened to short texts, with what the start and end rules should give. The entries
 * come from two small builders, go through SaveEntriesOfDay into the EntryRecord table and come
 * back through BuildHistoryRows. An entry still running takes its end from the clock, so a fixed
 * clock has to live while the rows are built. A second test checks that building leaves the stored
 * data as it was.
 */
#include "data/LocalStore.h"

#include "data/SharedTexts.h"
#include "data/TextFormats.h"
#include "tests/data/FixedClock.h"
#include "tests/data/LocalStoreFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace quillmere::data {
namespace {

using mapping::DateTime;
using Slots = std::initializer_list<std::optional<std::string>>;

const std::string Two(PaneTwoMarker), Three(PaneThreeMarker);
// Read as 3 November 2031, 17:45:12. It lies years after every entry used here, so a row bearing
// it can only have got it from the clock.
constexpr const char* Now = "20311103174512";

// An entry of item `name` on 29 February 2024 (unless another day is given).
EntryRecord E(std::string name, std::string start, std::optional<std::string> stop, Slots slots,
              std::string day = "20240229") {
    EntryRecord entry = testing::Entry(std::move(name), std::move(day), std::move(start), std::move(stop));
    std::int32_t k = 1;
    // The count goes on for a slot without value too: {"A", nullopt, "B"} puts B in the third slot
    // and leaves a gap in the second.
    for (const auto& slot : slots) entry.SetSlot(k++, slot);
    return entry;
}

// A marked entry: Slot1 holds the marker, the other slots no value.
EntryRecord M(const std::string& marker, std::string name, std::string start, std::optional<std::string> stop) {
    return E(std::move(name), std::move(start), std::move(stop), {marker});
}

struct Case {
    const char* name;
    std::vector<EntryRecord> entries;  // in stored order
    std::vector<std::string> rows;     // "text@time stamp", "<none>" for a text without value
};

// Besides turning rows into text, this checks that Note, Number and Flag stay empty or zero on
// each built row. It uses EXPECT because the ASSERT macros return void and cannot stand in a
// function that returns a value.
std::vector<std::string> Shown(const std::vector<HistoryRow>& rows) {
    std::vector<std::string> shown;
    for (const HistoryRow& row : rows) {
        EXPECT_EQ(row.Note, std::string());
        EXPECT_EQ(row.Number, 0);
        EXPECT_EQ(row.Flag, 0);
        shown.push_back(row.Text.value_or("<none>") + "@" + TextFormats::ToTimestamp(row.Time));
    }
    return shown;
}

class HistoryRowsTest : public testing::LocalStoreFixture {};

TEST_F(HistoryRowsTest, RowsFollowTheStartAndEndRules) {
    // Answers are stamped two seconds before their entry's start, and the last entry has no start
    // row. Take the case of new answers inside the group: the first entry gives A at 07:59:58 and
    // its start at 08:00:00; the second brings B, at 08:09:58, and a start at 08:10:00; the third
    // repeats B and is last, so only its end at 08:30:00 is added. The first two give no end
    // because the next entry is of the same item and day.
    const Case cases[] = {
        {"no entries", {}, {}},
        {"a single entry gives its answers and, being last, only its end",
         {E("x", "080000", "090000", {"A", "B", ""})},
         {"A@20240229075958", "B@20240229075958", "C-x@20240229090000"}},
        {"first unmarked then a marked last entry of the same group",
         {E("x", "080000", "081000", {"A", ""}), M(Two, "x", "081000", "082000")},
         {"A@20240229075958", "C-x@20240229080000", "PAUSE2 END@20240229082000", "C-x@20240229082000"}},
        {"a marked entry inside its group gives both pairs and no answers",
         {E("x", "080000", "081000", {"A", ""}), M(Three, "x", "081000", "082000"),
          E("x", "082000", "083000", {"A", ""})},
         {"A@20240229075958", "C-x@20240229080000", "PAUSE3 START@20240229081000", "C-x@20240229081000",
          "PAUSE3 END@20240229082000", "C-x@20240229082000", "C-x@20240229083000"}},
        {"the same answers inside the group give nothing",
         {E("x", "080000", "081000", {"A", ""}), E("x", "081000", "082000", {"A", ""}),
          E("x", "082000", "083000", {"A", ""})},
         {"A@20240229075958", "C-x@20240229080000", "C-x@20240229083000"}},
        {"new answers inside the group give answer rows and a start",
         {E("x", "080000", "081000", {"A", ""}), E("x", "081000", "082000", {"B", ""}),
          E("x", "082000", "083000", {"B", ""})},
         {"A@20240229075958", "C-x@20240229080000", "B@20240229080958", "C-x@20240229081000",
          "C-x@20240229083000"}},
        {"a following entry of another item ends the entry",
         {E("x", "080000", "081000", {"A", ""}), E("x", "081000", "082000", {"A", ""}),
          E("y", "082000", "083000", {"A", ""})},
         {"A@20240229075958", "C-x@20240229080000", "C-x@20240229082000", "A@20240229081958",
          "C-y@20240229083000"}},
        {"a following entry of another day ends the entry",
         {E("x", "235000", "235500", {""}), E("x", "235500", "235900", {""}),
          E("x", "000100", "000200", {""}, "20240301")},
         {"C-x@20240229235000", "C-x@20240229235900", "C-x@20240301000200"}},
        {"an entry after another item starts even with the same (empty) answers",
         {E("y", "070000", "075000", {""}), E("x", "080000", "081000", {""}), E("x", "081000", "082000", {""}),
          E("x", "082000", "083000", {""})},
         {"C-y@20240229070000", "C-x@20240229080000", "C-x@20240229083000"}},
        {"a running last entry ends at the current time",
         {E("x", "080000", "081000", {""}), E("x", "081000", std::nullopt, {""})},
         {"C-x@20240229080000", std::string("C-x@") + Now}},
        {"a marked entry alone gives its end pair and never its marker as an answer",
         {M(Three, "x", "080000", std::nullopt)},
         {std::string("PAUSE3 END@") + Now, std::string("C-x@") + Now}},
        {"twelve answers", {E("x", "080000", "090000", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"})},
         {"1@20240229075958", "2@20240229075958", "3@20240229075958", "4@20240229075958", "5@20240229075958",
          "6@20240229075958", "7@20240229075958", "8@20240229075958", "9@20240229075958", "10@20240229075958",
          "11@20240229075958", "12@20240229075958", "C-x@20240229090000"}},
        {"an empty slot ends the answers; a slot without value is skipped",
         {E("x", "080000", "090000", {"A", std::nullopt, "B", "", "C", "D"})},
         {"A@20240229075958", "B@20240229075958", "C-x@20240229090000"}},
        {"the answers lie two seconds before a start at midnight",
         {E("x", "000001", "000100", {"A", ""})},
         {"A@20240228235959", "C-x@20240229000100"}},
    };
    testing::FixedClock clock(TextFormats::ParseTimestamp(Now));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store. One of them also saves an entry of 1 March, so the whole
        // table is emptied, not just 29 February, to keep that entry out of the next case.
        LocalStore::Database()->ExecuteSql(R"(DELETE FROM "EntryRecord")");
        LocalStore::SaveEntriesOfDay(c.entries, "20240229");
        EXPECT_EQ(Shown(LocalStore::BuildHistoryRows()), c.rows);
    }
}

// The entry is left running on purpose: its end row takes the clock's time, but that time must not
// be saved as its StopTime. The clock stands still, so two builds in a row can be compared for
// equality.
TEST_F(HistoryRowsTest, BuildingStoresAndChangesNothing) {
    testing::FixedClock clock(TextFormats::ParseTimestamp(Now));
    LocalStore::SaveEntriesOfDay({E("x", "080000", std::nullopt, {"A", ""})}, "20240229");
    const auto first = Shown(LocalStore::BuildHistoryRows());
    EXPECT_EQ(Shown(LocalStore::BuildHistoryRows()), first);
    EXPECT_EQ(Count(R"(SELECT COUNT(*) FROM "HistoryRow")"), 0);
    EXPECT_EQ(LocalStore::LoadAllEntries()[0].StopTime, std::nullopt);
}

}  // namespace
}  // namespace quillmere::data
