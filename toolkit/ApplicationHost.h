#pragma once

// The launch host: stands in for the platform's application object and run loop.
//
//     RegisterDelegateClass<AppDelegate>("AppDelegate");
//     return RunApplication(argc, argv, "AppDelegate");

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/ApplicationDelegate.h"
#include "toolkit/Window.h"

namespace quillmere::toolkit {

using DelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;

// Registers a delegate class under its class name (a later registration of the name replaces it).
void RegisterDelegateClass(std::string className, DelegateFactory factory);
template <class T>
void RegisterDelegateClass(std::string className) {
    RegisterDelegateClass(std::move(className), [] { return std::make_unique<T>(); });
}

// The running application: its delegate and its main window.
class HostApplication {
public:
    explicit HostApplication(std::unique_ptr<ApplicationDelegate> applicationDelegate);
    ~HostApplication();
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    ApplicationDelegate& Delegate() const { return *delegate_; }
    // The loaded application object, or null.
    std::shared_ptr<Application> LoadedApplication() const;
    // The main window, or null before launching made it.
    Window* MainWindow() const { return window_.get(); }
    // Makes the main window for `page` (replacing any earlier one).
    Window& MakeMainWindow(std::shared_ptr<Page> page);

    // The application goes to the background / comes back: runs its sleep / resume handler.
    void EnterBackground();
    void EnterForeground();
    // Runs the application's start handler.
    void Start();

private:
    std::unique_ptr<ApplicationDelegate> delegate_;
    std::unique_ptr<Window> window_;
    bool inBackground_ = false;
};

// Makes the delegate registered under `delegateClassName`, runs its FinishedLaunching and shows the
// main window. Needs the Qt application object (tests own one). Throws std::invalid_argument for an
// unknown class name and std::runtime_error when launching fails.
std::unique_ptr<HostApplication> LaunchApplication(std::string_view delegateClassName,
                                                   const LaunchOptions& options = {});

// The run loop: makes the Qt application object when there is none, launches the delegate and runs
// the event loop; returns the event loop's exit code when it ends (1 when launching fails). Qt's known
// harmless platform notices are dropped from the start (see Initialize in Toolkit.h).
// Where windows have nowhere to go (no DISPLAY or WAYLAND_DISPLAY, and no platform chosen with
// QT_QPA_PLATFORM or -platform) it says in one line on standard error how to start the program and
// returns 1 without starting Qt; when Qt itself cannot start its platform (a display that cannot be
// reached), the same line follows Qt's own and the process ends with exit status 1 instead of Qt's abort,
// and so it does when the platform starts without a screen.
int RunApplication(int argc, char** argv, std::string_view delegateClassName);

}  // namespace quillmere::toolkit
