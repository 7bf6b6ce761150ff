#pragma once

namespace quillmere::toolkit {

// Named font sizes; Default is the application's own font size.
enum class NamedSize { Default, Micro, Small, Medium, Large };

// The point size a named size stands for.
double PointSizeOf(NamedSize size);

}  // namespace quillmere::toolkit
