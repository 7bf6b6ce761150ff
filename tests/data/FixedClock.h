#pragma once

#include "data/TextFormats.h"

#include <utility>

namespace quillmere::data::testing {

// Fixes the clock of TextFormats while it lives; the device clock comes back afterwards.
class FixedClock {
public:
    explicit FixedClock(mapping::DateTime now) : now_(now) {
        TextFormats::SetClockForTesting([this] {
            ++readings_;
            return now_;
        });
    }
    explicit FixedClock(TextFormats::Clock clock) { TextFormats::SetClockForTesting(std::move(clock)); }
    ~FixedClock() { TextFormats::SetClockForTesting({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void Set(mapping::DateTime now) { now_ = now; }
    int Readings() const { return readings_; }

private:
    mapping::DateTime now_;
    int readings_ = 0;
};

}  // namespace quillmere::data::testing
