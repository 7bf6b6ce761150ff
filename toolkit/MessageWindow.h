#pragma once

// A message to the user from a program that ends before its application starts.

#include <string_view>

namespace quillmere::toolkit {

// Shows `text` in a message window of its own, titled `title`, with one button to close it, and
// returns once the user has closed it; true. Makes the Qt application object for that time when
// there is none (Qt takes its own options from `argv`). Where windows have nowhere to go (as
// RunApplication judges) it shows nothing and returns false at once; when Qt cannot start its
// platform, the process ends with exit status 1 after Qt's own lines, as RunApplication does.
bool ShowMessageWindow(int argc, char** argv, std::string_view title, std::string_view text);

}  // namespace quillmere::toolkit
