/*
 * Defines a small colour value and a palette of named constants, all usable at compile time.
 */
#pragma once

#include <cstdint>

namespace quillmere::toolkit {

// An RGBA colour, 8 bits per channel.
struct Color {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    // Opaque by default, so Color{10, 20, 30} equals FromRgb(10, 20, 30).
    std::uint8_t Alpha = 255;

    static constexpr Color FromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        // Filled by position, so this relies on the order in which the fields are declared.
        return {red, green, blue, 255};
    }
    // Compares alpha too: Transparent and Black differ although both have 0 in the other three
    // channels.
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// Named colours.
namespace Colors {
inline constexpr Color Transparent{0, 0, 0, 0};
inline constexpr Color Black = Color::FromRgb(0, 0, 0);
inline constexpr Color White = Color::FromRgb(255, 255, 255);
inline constexpr Color Gray = Color::FromRgb(128, 128, 128);
inline constexpr Color LightGray = Color::FromRgb(211, 211, 211);
// As in CSS, DarkGray (169) is lighter than Gray (128).
inline constexpr Color DarkGray = Color::FromRgb(169, 169, 169);
inline constexpr Color Red = Color::FromRgb(255, 0, 0);
// Half intensity, as the CSS name has it; full green (255) is lime there.
inline constexpr Color Green = Color::FromRgb(0, 128, 0);
inline constexpr Color Blue = Color::FromRgb(0, 0, 255);
inline constexpr Color Navy = Color::FromRgb(0, 0, 128);
inline constexpr Color Teal = Color::FromRgb(0, 128, 128);
inline constexpr Color Yellow = Color::FromRgb(255, 255, 0);
inline constexpr Color Orange = Color::FromRgb(255, 165, 0);
inline constexpr Color Silver = Color::FromRgb(192, 192, 192);
inline constexpr Color Maroon = Color::FromRgb(128, 0, 0);
inline constexpr Color Purple = Color::FromRgb(128, 0, 128);
}  // namespace Colors

}  // namespace quillmere::toolkit
