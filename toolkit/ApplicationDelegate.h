#pragma once

#include <memory>

#include "toolkit/Application.h"

namespace quillmere::toolkit {

class HostApplication;

// What the platform hands over at launch; the desktop host hands over nothing.
struct LaunchOptions {};

// The base of the application's launch delegate. The host makes the delegate by its registered class
// name (ApplicationHost.h) and calls FinishedLaunching once. An override initialises the toolkit,
// creates the application object, loads it and returns the base handler's result.
class ApplicationDelegate {
public:
    ApplicationDelegate() = default;
    ApplicationDelegate(const ApplicationDelegate&) = delete;
    ApplicationDelegate& operator=(const ApplicationDelegate&) = delete;
    virtual ~ApplicationDelegate() = default;

    // The base handler makes the main window for the loaded application's main page (shown by the
    // host once launching returns) and runs the application's start handler. Returns false when no
    // application was loaded.
    virtual bool FinishedLaunching(HostApplication& application, const LaunchOptions& options);

    const std::shared_ptr<Application>& LoadedApplication() const { return application_; }

protected:
    // Hands the application object to the toolkit; the toolkit must be initialised (Toolkit.h).
    void LoadApplication(std::shared_ptr<Application> application);

private:
    std::shared_ptr<Application> application_;
};

}  // namespace quillmere::toolkit
