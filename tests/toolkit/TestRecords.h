/*
 * Supplies a sample record with two optional texts and a number, together with the description
 * that lets toolkit views read its properties by name.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::toolkit::testing {

// A small described record for pickers and list views.
struct Fruit {
    std::optional<std::string> Name;
    std::optional<std::string> Colour;
    std::int32_t Weight = 0;

    // The description is a function-local static: the first call builds it, and later calls return
    // a reference to that same object.
    static const mapping::RecordDescription& Describe() {
        static const mapping::RecordDescription description = mapping::RecordDescription::For<Fruit>("Fruit")
                                                                  .Property(QUILLMERE_MEMBER(Fruit, Name))
                                                                  .Property(QUILLMERE_MEMBER(Fruit, Colour))
                                                                  .Property(QUILLMERE_MEMBER(Fruit, Weight))
                                                                  .Build();
        return description;
    }
};

}  // namespace quillmere::toolkit::testing
