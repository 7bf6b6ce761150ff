#include "data/AppSettings.h"
#include "data/BrowseItem.h"
#include "data/EntryRecord.h"
#include "data/TimeMark.h"

#include "mapping/ValueTypes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;

TEST(EntryRecordTest, SlotsOneToTwelveAreReadAndWrittenByIndex) {
    EntryRecord entry;
    for (int k = 1; k <= 12; ++k) entry.SetSlot(k, "s" + std::to_string(k));
    EXPECT_EQ(entry.Slot1, "s1");
    EXPECT_EQ(entry.Slot10, "s10");
    EXPECT_EQ(entry.Slot12, "s12");
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(entry.GetSlot(k), "s" + std::to_string(k));
    entry.SetSlot(5, std::nullopt);
    EXPECT_EQ(entry.GetSlot(5), std::nullopt);
}

TEST(EntryRecordTest, IndexesOutsideOneToTwelveReadEmptyAndWriteNothing) {
    EntryRecord entry;
    for (int index : {0, 13, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(entry.GetSlot(index), std::string()) << index;
        entry.SetSlot(index, "x");
    }
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(entry.GetSlot(k), std::nullopt) << k;
}

TEST(RecordTypesTest, NewRecordsStartAsDescribed) {
    const AppSettings settings;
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
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetValue(item), mapping::Value(std::string("07:05:09")));
}

TEST(TimeMarkTest, PlatformTextIsOneGuidKeptInTheDocumentsFolder) {
    std::string first;
    {
        quillmere::testing::TempFolder temp;
        first = TimeMark::PlatformText();
        EXPECT_EQ(first.size(), 36U);
        EXPECT_TRUE(mapping::Guid::TryParse(first).has_value());
        EXPECT_EQ(TimeMark::PlatformText(), first);
        bool kept = false;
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
    const std::string savedHome = home ? home : "";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    const std::string text = TimeMark::PlatformText();
    EXPECT_TRUE(mapping::Guid::TryParse(text).has_value());
    EXPECT_EQ(TimeMark::PlatformText(), text);
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace quillmere::data
