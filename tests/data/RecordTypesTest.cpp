/*
 * Checks how the plain records start out and how their fields are reached by index or by name, and
 * then the identifier that TimeMark::PlatformText hands out. The record tests work on values in
 * memory alone. The identifier tests create a TempFolder before their first call, because the
 * identifier is kept in its documents folder and a new folder brings a new one.
 */
#include "data/AppSettings.h"
#include "data/BrowseItem.h"
#include "data/EntryRecord.h"
#include "data/TimeMark.h"

#include "mapping/ValueTypes.h"
#include "tests/support/SideBySide.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;

TEST(EntryRecordTest, SlotsOneToTwelveAreReadAndWrittenByIndex) {
    EntryRecord entry;
    for (int k = 1; k <= 12; ++k) entry.SetSlot(k, "s" + std::to_string(k));
    // Reading three fields by name shows that an index reaches the right slot; the loop below
    // would also pass if SetSlot and GetSlot shared one wrong order.
    EXPECT_EQ(entry.Slot1, "s1");
    EXPECT_EQ(entry.Slot10, "s10");
    EXPECT_EQ(entry.Slot12, "s12");
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(entry.GetSlot(k), "s" + std::to_string(k));
    // Slot 5 held "s5" until here, so a missing value replaces a text instead of being ignored.
    entry.SetSlot(5, std::nullopt);
    EXPECT_EQ(entry.GetSlot(5), std::nullopt);
}

TEST(EntryRecordTest, IndexesOutsideOneToTwelveReadEmptyAndWriteNothing) {
    EntryRecord entry;
    // 0 and 13 are the nearest indexes outside the range, and the two extremes would expose
    // arithmetic on the index that overflows.
    for (int index : {0, 13, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(entry.GetSlot(index), std::string()) << index;
        entry.SetSlot(index, "x");
    }
    // A slot never set reads as missing, while an index out of range reads as the empty text; an
    // "x" here would mean that a write had landed in a real slot.
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(entry.GetSlot(k), std::nullopt) << k;
}

TEST(RecordTypesTest, NewRecordsStartAsDescribed) {
    const AppSettings settings;
    // The settings start as empty texts, unlike the entry's texts below, which start as missing.
    for (const auto* field : {&settings.Setting1, &settings.Setting2, &settings.Setting3, &settings.Setting4,
                              &settings.Setting5, &settings.Setting6}) {
        EXPECT_EQ(*field, std::string());
    }
    const EntryRecord entry;
    EXPECT_EQ(entry.ItemName, std::nullopt);
    EXPECT_EQ(entry.StartTime, std::nullopt);
    EXPECT_EQ(entry.Amount1 + entry.Amount2 + entry.Amount3, 0.0);
    EXPECT_EQ(entry.Number, 0);
}

TEST(RecordTypesTest, BrowseItemCanBeBoundByPropertyName) {
    BrowseItem item;
    item.Text2 = "07:05:09";
    const auto* property = BrowseItem::Describe().FindProperty("Text2");
    // Stops the test before the pointer is used, as an unknown name would give null.
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetValue(item), mapping::Value(std::string("07:05:09")));
}

TEST(TimeMarkTest, PlatformTextIsOneGuidKeptInTheDocumentsFolder) {
    // Declared outside the block so that it outlives the first folder and can be compared with the
    // second folder's identifier.
    std::string first;
    {
        quillmere::testing::TempFolder temp;
        first = TimeMark::PlatformText();
        // 32 hexadecimal digits and 4 hyphens, without braces.
        EXPECT_EQ(first.size(), 36U);
        EXPECT_TRUE(mapping::Guid::TryParse(first).has_value());
        EXPECT_EQ(TimeMark::PlatformText(), first);
        bool kept = false;
        // Searches the whole tree for a file whose first line is the identifier, so the test
        // depends on no file name.
        for (const auto& entry : fs::recursive_directory_iterator(temp.DocumentsFolder())) {
            std::ifstream in(entry.path());
            std::string line;
            if (entry.is_regular_file() && std::getline(in, line) && line == first) kept = true;
        }
        EXPECT_TRUE(kept);
    }
    quillmere::testing::TempFolder another;
    EXPECT_NE(TimeMark::PlatformText(), first);
}

TEST(TimeMarkTest, WithoutADocumentsFolderPlatformTextStaysTheSameForTheRun) {
    quillmere::testing::TempFolder temp;
    const char* home = std::getenv("HOME");
    // Copied because the pointer from getenv need not stay valid once the variable is unset.
    const std::string savedHome = home ? home : "";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    const std::string text = TimeMark::PlatformText();
    EXPECT_TRUE(mapping::Guid::TryParse(text).has_value());
    EXPECT_EQ(TimeMark::PlatformText(), text);
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

// Several first starts at the same moment, on no identifier file and on a damaged one: all of them
// take one identifier, the one that stays in the file, so that none of them ever used another.
TEST(TimeMarkTest, StartsAtTheSameMomentAllTakeTheIdentifierThatIsKept) {
    constexpr int Starts = 8;
    constexpr int Rounds = 6;
    // The empty text stands for no file at all, so each of the two cases runs six rounds of eight
    // starts.
    for (const std::string damaged : {"", "not an identifier\n"}) {
        for (int round = 0; round < Rounds; ++round) {
            SCOPED_TRACE(std::string(damaged.empty() ? "no file, round " : "damaged file, round ") +
                         std::to_string(round));
            quillmere::testing::TempFolder temp;
            const fs::path identity = temp.DocumentsFolder() / "identity";
            if (!damaged.empty()) {
                fs::create_directories(identity);
                std::ofstream(identity / "installation-id") << damaged;
            }
            quillmere::testing::SideBySide starts;
            for (int start = 0; start < Starts; ++start) {
                // `start` is captured by value because the loop goes on changing it, and each
                // start needs its own number for its own file.
                starts.Start([&, start] {
                    std::ofstream(temp.Path() / ("taken-" + std::to_string(start)))
                        << TimeMark::PlatformText();
                    return 0;
                });
            }
            ASSERT_EQ(starts.Run(), std::vector<int>(Starts, 0));
            const std::string kept = TimeMark::PlatformText();
            std::set<std::string> taken;
            for (int start = 0; start < Starts; ++start) {
                std::ifstream in(temp.Path() / ("taken-" + std::to_string(start)));
                taken.insert(
                    std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            }
            // A set holds equal texts once, so eight equal identifiers leave one element; a second
            // identifier, or an empty file, would add another.
            EXPECT_EQ(taken, std::set<std::string>{kept});
            if (taken.size() != 1) break;  // one failed round says all
        }
    }
}

}  // namespace
}  // namespace quillmere::data
