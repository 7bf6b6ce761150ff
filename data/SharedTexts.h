#pragma once

#include <string_view>

// Texts that several pages and services must write and compare alike. Keep every shared literal
// here, so that a page never carries its own copy of a text another part tests for.
namespace quillmere::data {

// Between the groups of a shown time ("07:05:09", "07:05").
inline constexpr char TimeSeparator = ':';

// A shown time (hours, minutes, seconds) that has no value: the record list shows it, the entry
// edit page refuses it. Same layout as a real shown time.
inline constexpr std::string_view NoTimeText = "--:--:--";

// A pane label time (hours and minutes) that has no value: an idle pane shows it.
inline constexpr std::string_view EmptyTimeText = "--:--";

// Slot 1 of an interruption entry of pane 2 or pane 3. Never a six-character item code, never empty.
inline constexpr std::string_view PaneTwoMarker = "[pane 2]";
inline constexpr std::string_view PaneThreeMarker = "[pane 3]";

// One character put in front of a typed item code (or a time part) until it is long enough.
inline constexpr std::string_view CodePadText = "0";

}  // namespace quillmere::data
