#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/MainApplication.h"
#include "app/MainMenuPage.h"
#include "app/SettingsPage.h"
#include "data/LocalStore.h"
#include "tests/support/TempFolder.h"
#include "toolkit/ApplicationHost.h"
#include "toolkit/Button.h"
#include "toolkit/Entry.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Testing.h"

namespace quillmere::app {
namespace {

namespace tk = quillmere::toolkit;
using testing::TempFolder;

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data::LocalStore::CloseForTesting();
        AppDelegate::Register();
    }
    void TearDown() override {
        data::LocalStore::CloseForTesting();
        tk::ProcessEvents();
    }
    const TempFolder Folder;
};

TEST_F(ShellTest, LaunchingShowsTheMenuAtTheRootOfTheNavigationStack) {
    const auto host = tk::LaunchApplication(AppDelegate::ClassName);
    ASSERT_NE(host, nullptr);
    const auto application = std::dynamic_pointer_cast<MainApplication>(host->LoadedApplication());
    ASSERT_NE(application, nullptr);
    const auto navigation = std::dynamic_pointer_cast<tk::NavigationPage>(application->MainPage());
    ASSERT_NE(navigation, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MainMenuPage>(navigation->RootPage()), nullptr);
    EXPECT_EQ(navigation->CurrentPage(), navigation->RootPage());
    EXPECT_EQ(navigation->StackDepth(), 1);
    EXPECT_FALSE(navigation->HasBackButton());
    ASSERT_NE(host->MainWindow(), nullptr);
    EXPECT_TRUE(host->MainWindow()->IsVisible());
    EXPECT_EQ(host->MainWindow()->Content(), navigation);
    // Building the menu set up the database.
    EXPECT_NE(data::LocalStore::Database(), nullptr);
}

TEST_F(ShellTest, GoingToTheBackgroundAndBackChangesAndWritesNothing) {
    const auto host = tk::LaunchApplication(AppDelegate::ClassName);
    const auto navigation =
        std::dynamic_pointer_cast<tk::NavigationPage>(host->LoadedApplication()->MainPage());
    ASSERT_NE(navigation, nullptr);
    const auto menu = navigation->RootPage();
    std::dynamic_pointer_cast<MainMenuPage>(menu)
        ->FindByName<tk::Button>(MainMenuPage::SettingsButtonName)
        ->SendClicked();
    const auto settings = std::dynamic_pointer_cast<SettingsPage>(navigation->CurrentPage());
    ASSERT_NE(settings, nullptr);
    const auto code = settings->FindByName<tk::Entry>(SettingsPage::CodeEntryName);
    code->SetTextAsUser("12");
    const auto* database = data::LocalStore::Database();
    const std::filesystem::path file = data::LocalStore::DatabasePath();
    const std::string before = ReadWhole(file);
    ASSERT_FALSE(before.empty());

    host->EnterBackground();
    host->EnterForeground();

    EXPECT_EQ(navigation->StackDepth(), 2);
    EXPECT_EQ(navigation->CurrentPage(), settings);
    EXPECT_EQ(navigation->RootPage(), menu);
    EXPECT_EQ(code->Text(), "12");
    EXPECT_EQ(data::LocalStore::Database(), database);
    EXPECT_EQ(ReadWhole(file), before);
}

}  // namespace
}  // namespace quillmere::app
