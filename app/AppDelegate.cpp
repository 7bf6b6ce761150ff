#include "app/AppDelegate.h"

#include <memory>
#include <string>

#include "app/MainApplication.h"
#include "data/StoreFailureText.h"
#include "toolkit/Notices.h"
#include "toolkit/Toolkit.h"

namespace quillmere::app {

void AppDelegate::Register() { toolkit::RegisterDelegateClass<AppDelegate>(std::string(ClassName)); }

bool AppDelegate::FinishedLaunching(toolkit::HostApplication& application,
                                    const toolkit::LaunchOptions& options) {
    toolkit::Initialize();
    // A failure shown on screen names a database's trouble in the user's words (a full disk ...).
    toolkit::Notices::SetFailureWording(&data::StoreFailureText);
    LoadApplication(std::make_shared<MainApplication>());
    return ApplicationDelegate::FinishedLaunching(application, options);
}

}  // namespace quillmere::app
