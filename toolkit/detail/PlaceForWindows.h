#pragma once

// Private to the toolkit.

namespace quillmere::toolkit::detail {

// Whether Qt has somewhere to show windows, as far as can be told before it starts: a display server
// named in the environment or with Qt's -display option, or a platform chosen on purpose (the variable
// or Qt's -platform option), which Qt then answers for itself.
bool HasPlaceForWindows(int argc, char** argv);

}  // namespace quillmere::toolkit::detail
