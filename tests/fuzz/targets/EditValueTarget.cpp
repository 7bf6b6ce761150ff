// The entry edit page's normalisation of a typed time "h:m:s": the text and a terminating ':' are
// split at ':'; each of the first three parts that ends at a separator and is one or two digits
// within its place's range (hour 0-23, minute and second 0-59) is kept, padded to two digits with
// '0'; any other part is "--"; whatever follows the third part is dropped. So the result is always
// eight characters "xx:xx:xx", and normalising it again changes nothing.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/EntryEditPage.h"
#include "data/TextFormats.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"

namespace quillmere::fuzz {
namespace {

constexpr std::string_view InvalidPart = "--";
constexpr std::array<int, 3> Largest = {23, 59, 59};

std::string ExpectedPart(std::string_view part, int largest) {
    if (part.empty() || part.size() > 2) return std::string(InvalidPart);
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::string(InvalidPart);
        value = value * 10 + (c - '0');
    }
    if (value > largest) return std::string(InvalidPart);
    return part.size() == 1 ? std::string{'0', part[0]} : std::string(part);
}

std::string Expected(std::string_view typed) {
    const std::string text = std::string(typed) + ":";
    // The parts that a separator ends, in order.
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(':'); at != std::string::npos && parts.size() < 3;
         at = text.find(':', from)) {
        parts.push_back(std::string_view(text).substr(from, at - from));
        from = at + 1;
    }
    std::string result;
    for (std::size_t place = 0; place < 3; ++place) {
        if (place > 0) result += ':';
        result +=
            place < parts.size() ? ExpectedPart(parts[place], Largest[place]) : std::string(InvalidPart);
    }
    return result;
}

}  // namespace

int FuzzEditValue(const std::uint8_t* data, std::size_t size) {
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    const std::string normalised = app::EntryEditPage::NormalizeValue(typed);

    Check(normalised.size() == 8 && data::TextFormats::IsSeparatedTime(normalised), [&] {
        return fmt::format("{} normalised to {}, not eight characters xx:xx:xx", Shown(typed),
                           Shown(normalised));
    });
    const std::string expected = Expected(typed);
    Check(normalised == expected, [&] {
        return fmt::format("{} normalised to {}, expected {}", Shown(typed), Shown(normalised),
                           Shown(expected));
    });
    const std::string again = app::EntryEditPage::NormalizeValue(normalised);
    Check(again == normalised,
          [&] { return fmt::format("normalising {} again gave {}", Shown(normalised), Shown(again)); });
    return 0;
}

}  // namespace quillmere::fuzz
