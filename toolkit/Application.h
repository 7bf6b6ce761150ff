#pragma once

#include <memory>
#include <string_view>

#include "toolkit/Page.h"

namespace quillmere::toolkit {

class HostApplication;

// The application object: its main page and the start, sleep and resume handlers, which the host
// runs when the application starts, goes to the background and comes back.
class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    const std::shared_ptr<Page>& MainPage() const { return mainPage_; }
    void SetMainPage(std::shared_ptr<Page> page);

protected:
    virtual void OnStart() {}
    virtual void OnSleep() {}
    virtual void OnResume() {}

    // Loads the application's own layout description (application-level resources) registered for
    // `typeName` and applies its application-wide resources: a style sheet on its top-level widget
    // becomes the whole application's. Throws std::runtime_error when it is missing or broken.
    void LoadLayoutFromSource(std::string_view typeName);

private:
    friend class HostApplication;

    std::shared_ptr<Page> mainPage_;
};

}  // namespace quillmere::toolkit
