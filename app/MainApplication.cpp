/*
 * Does all its start-up work in the constructor; the start, sleep and resume handlers are empty.
 */
#include "app/MainApplication.h"

#include <memory>

#include "app/MainMenuPage.h"
#include "toolkit/NavigationPage.h"

namespace quillmere::app {

MainApplication::MainApplication() {
    InitializeComponent();
    // Constructing MainMenuPage also opens the local database and loads the settings, before the
    // navigation stack exists.
    SetMainPage(std::make_shared<toolkit::NavigationPage>(std::make_shared<MainMenuPage>()));
}

void MainApplication::InitializeComponent() { LoadLayoutFromSource("MainApplication"); }

void MainApplication::OnStart() {}

void MainApplication::OnSleep() {}

void MainApplication::OnResume() {}

}  // namespace quillmere::app
