#pragma once

#include <string_view>

#include "toolkit/ApplicationDelegate.h"
#include "toolkit/ApplicationHost.h"

namespace quillmere::app {

// The launch delegate: when launching finishes it initialises the toolkit (failures shown on screen
// word the database's troubles for the user, and a damaged database file that the store replaced is
// told on the page the user is on) and loads MainApplication.
// The host makes it by its class name, so Register must have run before the run loop starts.
class AppDelegate : public toolkit::ApplicationDelegate {
  public:
    static constexpr std::string_view ClassName = "AppDelegate";

    // Makes the class known to the launch host under ClassName.
    static void Register();

    bool FinishedLaunching(toolkit::HostApplication& application,
                           const toolkit::LaunchOptions& options) override;
};

}  // namespace quillmere::app
