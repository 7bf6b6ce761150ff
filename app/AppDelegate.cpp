#include "app/AppDelegate.h"

#include <memory>
#include <string>

#include "app/MainApplication.h"
#include "app/StoreNotices.h"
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
    // Damage that the store meets on any page, and replaces, is told on that page.
    TellStoreChangesAfterEachEvent();
    LoadApplication(std::make_shared<MainApplication>());
    return ApplicationDelegate::FinishedLaunching(application, options);
}

}  // namespace quillmere::app
