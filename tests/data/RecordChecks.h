#pragma once

#include "mapping/RecordDescription.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmere::data::testing {

// Every described property of the two records holds the same value (a missing text and the empty
// text are different values).
template <mapping::DescribedRecord T>
void ExpectSameRecord(const T& expected, const T& actual) {
    for (const auto& property : T::Describe().Properties()) {
        EXPECT_EQ(property.GetValue(expected), property.GetValue(actual)) << T::Describe().SimpleName() << '.' << property.Name();
    }
}

template <mapping::DescribedRecord T>
void ExpectSameRecords(const std::vector<T>& expected, const std::vector<T>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRecord(expected[i], actual[i]);
    }
}

}  // namespace quillmere::data::testing
