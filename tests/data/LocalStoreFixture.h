#pragma once

#include "data/LocalStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmere::data::testing {

// A fresh documents folder with the database opened in it; closed again afterwards.
class LocalStoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LocalStore::CloseForTesting();
        LocalStore::Open();
        ASSERT_NE(LocalStore::Database(), nullptr);
    }
    void TearDown() override { LocalStore::CloseForTesting(); }

    // A number read by SQL from the open database.
    static std::int64_t Count(const std::string& sql) {
        return LocalStore::Database()->ExecuteSqlScalar<std::int64_t>(sql);
    }

    quillmere::testing::TempFolder temp_;
};

// An activity entry of the given item and day, with a start and an optional stop.
inline EntryRecord Entry(std::string name, std::string day, std::string start,
                         std::optional<std::string> stop = std::nullopt) {
    EntryRecord entry;
    entry.ItemName = std::move(name);
    entry.ItemCode = "C-" + *entry.ItemName;
    entry.DayKey = day;
    entry.TimeStamp = day + start;
    entry.StartTime = std::move(start);
    entry.StopTime = std::move(stop);
    return entry;
}

}  // namespace quillmere::data::testing
