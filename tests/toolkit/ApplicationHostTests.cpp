/*
 * Launches applications through delegates registered by name and checks what the host then shows
 * and calls. A delegate loads its application during launch, and the application's handlers write
 * to a shared journal whose order the first test compares. The last test builds an application
 * directly, to see a description's style sheet reach the global QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>
#include <vector>

#include "tests/support/TempFolder.h"
#include "toolkit/ApplicationHost.h"
#include "toolkit/ContentPage.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"

namespace quillmere::toolkit {
namespace {

// Shared by the handlers below and outliving each test, so a test that reads it clears it first.
std::vector<std::string> journal;

class JournalApplication : public Application {
public:
    JournalApplication() {
        LoadLayoutFromSource("TestApplication");
        auto menu = std::make_shared<ContentPage>();
        menu->Appearing.Connect([](Element&, const EventArgs&) { journal.push_back("menu appears"); });
        SetMainPage(std::make_shared<NavigationPage>(menu));
    }

protected:
    void OnStart() override { journal.push_back("start"); }
    void OnSleep() override { journal.push_back("sleep"); }
    void OnResume() override { journal.push_back("resume"); }
};

class JournalDelegate : public ApplicationDelegate {
public:
    // The application is loaded before the base method runs, so the base method already finds one
    // to start.
    bool FinishedLaunching(HostApplication& application, const LaunchOptions& options) override {
        Initialize();
        LoadApplication(std::make_shared<JournalApplication>());
        return ApplicationDelegate::FinishedLaunching(application, options);
    }
};

TEST(ApplicationHostTest, LaunchShowsTheMainPageAndRunsTheLifecycleHandlers) {
    journal.clear();
    RegisterDelegateClass<JournalDelegate>("JournalDelegate");
    auto host = LaunchApplication("JournalDelegate");
    ASSERT_NE(host->MainWindow(), nullptr);
    EXPECT_TRUE(host->MainWindow()->IsVisible());
    const auto navigation = std::dynamic_pointer_cast<NavigationPage>(host->LoadedApplication()->MainPage());
    ASSERT_NE(navigation, nullptr);
    EXPECT_FALSE(navigation->HasBackButton());

    host->EnterBackground();
    host->EnterForeground();
    // The start handler runs before the page appears, although the page was built earlier, in the
    // application's constructor.
    EXPECT_EQ(journal, (std::vector<std::string>{"start", "menu appears", "sleep", "resume"}));
    // The host goes first, so that events queued by its end are still handled within this test.
    host.reset();
    ProcessEvents();
}

TEST(ApplicationHostTest, UnknownDelegateAndDelegateWithoutApplicationFail) {
    EXPECT_THROW(LaunchApplication("NoSuchDelegate"), std::invalid_argument);
    // The plain base delegate is a registered name but loads no application, so the failure is a
    // different exception from that of an unknown name.
    RegisterDelegateClass<ApplicationDelegate>("EmptyDelegate");
    EXPECT_THROW(LaunchApplication("EmptyDelegate"), std::runtime_error);
}

class StyledApplication : public Application {
public:
    StyledApplication() { LoadLayoutFromSource("StyledApplication"); }
};

TEST(ApplicationHostTest, ApplicationDescriptionStylesTheWholeApplication) {
    const quillmere::testing::TempFolder folder;
    const auto file = folder.Path() / "StyledApplication.ui";
    std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>StyledApplication</class>
 <widget class="QWidget" name="StyledApplication">
  <property name="styleSheet">
   <string>QPushButton { color: navy; }</string>
  </property>
 </widget>
</ui>
)";
    // The folder must outlive the construction below, since the description is read from this file
    // at that point.
    LayoutSources::Register("StyledApplication", file.string());
    const StyledApplication application;
    LayoutSources::Unregister("StyledApplication");
    EXPECT_EQ(qApp->styleSheet(), "QPushButton { color: navy; }");
    // The style sheet sits on the one QApplication of the process and would otherwise carry over
    // to later tests.
    qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace quillmere::toolkit
