#pragma once

namespace quillmere::toolkit {

enum class LayoutAlignment { Start, Center, End, Fill };

// Where a view sits in the space its parent gives it along one axis, and whether it asks for the
// spare space of a stack layout (the AndExpand forms).
struct LayoutOptions {
    LayoutAlignment Alignment = LayoutAlignment::Fill;
    bool Expands = false;

    static const LayoutOptions Start;
    static const LayoutOptions Center;
    static const LayoutOptions End;
    static const LayoutOptions Fill;
    static const LayoutOptions StartAndExpand;
    static const LayoutOptions CenterAndExpand;
    static const LayoutOptions EndAndExpand;
    static const LayoutOptions FillAndExpand;

    friend constexpr bool operator==(const LayoutOptions&, const LayoutOptions&) = default;
};

inline constexpr LayoutOptions LayoutOptions::Start{LayoutAlignment::Start, false};
inline constexpr LayoutOptions LayoutOptions::Center{LayoutAlignment::Center, false};
inline constexpr LayoutOptions LayoutOptions::End{LayoutAlignment::End, false};
inline constexpr LayoutOptions LayoutOptions::Fill{LayoutAlignment::Fill, false};
inline constexpr LayoutOptions LayoutOptions::StartAndExpand{LayoutAlignment::Start, true};
inline constexpr LayoutOptions LayoutOptions::CenterAndExpand{LayoutAlignment::Center, true};
inline constexpr LayoutOptions LayoutOptions::EndAndExpand{LayoutAlignment::End, true};
inline constexpr LayoutOptions LayoutOptions::FillAndExpand{LayoutAlignment::Fill, true};

// Space around a view, in device-independent pixels.
struct Thickness {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    friend constexpr bool operator==(const Thickness&, const Thickness&) = default;
};

// Alignment of a text inside its view.
enum class TextAlignment { Start, Center, End };

}  // namespace quillmere::toolkit
