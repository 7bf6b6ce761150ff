#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mapping/RecordDatabase.h"
#include "tests/support/TempFolder.h"

namespace quillmere::mapping::testing {

// A test with a temporary folder for its database files.
class DatabaseTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name = "test.db") const { return (folder_.Path() / name).string(); }
    std::unique_ptr<RecordDatabase> Open(bool datesAsTicks = false, const std::string& name = "test.db") const {
        return std::make_unique<RecordDatabase>(PathOf(name), datesAsTicks);
    }

    quillmere::testing::TempFolder folder_;
};

// Runs `action` and returns the exception of type E it throws; fails the test when it throws none.
template <class E, class F>
E Thrown(F&& action) {
    try {
        action();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "expected an exception";
    throw std::logic_error("no exception");
}

}  // namespace quillmere::mapping::testing
