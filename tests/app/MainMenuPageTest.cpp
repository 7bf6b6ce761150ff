#include "app/MainMenuPage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/DataEntryPage.h"
#include "app/SettingsPage.h"
#include "data/LocalStore.h"
#include "tests/support/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/EmbeddedResources.h"
#include "toolkit/Entry.h"
#include "toolkit/Image.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"

namespace quillmere::app {
namespace {

namespace tk = quillmere::toolkit;
using testing::TempFolder;

std::filesystem::path ScreenshotFolder() {
    auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

// The menu at the root of a navigation stack in a shown window, as launching leaves it.
struct ShownMenu {
    std::shared_ptr<MainMenuPage> Menu = std::make_shared<MainMenuPage>();
    std::shared_ptr<tk::NavigationPage> Navigation = std::make_shared<tk::NavigationPage>(Menu);
    tk::Window Window{Navigation};

    ShownMenu() {
        Window.Resize(420, 640);
        Window.Show();
    }
    void Press(std::string_view buttonName) const { Menu->FindByName<tk::Button>(buttonName)->SendClicked(); }
    template <class T>
    std::shared_ptr<T> Top() const {
        return std::dynamic_pointer_cast<T>(Navigation->CurrentPage());
    }
};

class MainMenuPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data::LocalStore::CloseForTesting();
        tk::Initialize();
    }
    void TearDown() override {
        data::LocalStore::CloseForTesting();
        tk::ProcessEvents();
    }
};

TEST_F(MainMenuPageTest, ShowsTheLastEmbeddedPictureWhoseNameEndsWithTheSuffix) {
    const TempFolder folder;
    // Matches before and after the application's own picture, and near-misses after the last match.
    ASSERT_THAT(tk::EmbeddedResourceNames(),
                ::testing::IsSupersetOf({"a-fixture/menu-picture.png", "images/menu-picture.png",
                                         "test-fixture/menu-picture.png", "zz-fixture/menu-picture.png.orig",
                                         "zz-fixture/Menu-Picture.png"}));
    const ShownMenu shown;
    const auto image = shown.Menu->FindByName<tk::Image>(MainMenuPage::MenuImageName);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Source().ResourceName(), "test-fixture/menu-picture.png");
    EXPECT_TRUE(image->HasPicture());
    EXPECT_EQ(image->ImageAspect(), tk::Aspect::AspectFit);
    EXPECT_TRUE(shown.Window.SaveScreenshot((ScreenshotFolder() / "menu-page.png").string()));
}

TEST_F(MainMenuPageTest, BuildingOpensTheDatabaseAndLoadsItsOwnSettings) {
    const TempFolder folder;
    data::LocalStore::Open();
    data::AppSettings stored;
    stored.Setting1 = "account";
    stored.Setting2 = std::nullopt;
    stored.Setting5 = "mark";
    stored.Setting6 = "six";
    data::LocalStore::SaveSettings(stored);
    data::LocalStore::CloseForTesting();

    const ShownMenu shown;
    ASSERT_NE(data::LocalStore::Database(), nullptr);
    EXPECT_EQ(shown.Menu->Settings.Setting1, "account");
    EXPECT_EQ(shown.Menu->Settings.Setting2, std::nullopt);
    EXPECT_EQ(shown.Menu->Settings.Setting5, "mark");
    EXPECT_EQ(shown.Menu->Settings.Setting6, "six");
    EXPECT_EQ(shown.Navigation->RootPage(), shown.Menu);
    EXPECT_FALSE(shown.Navigation->HasBackButton());
}

// The buttons never depend on the database: when it could not be set up, the pages open on empty
// settings and lists.
TEST_F(MainMenuPageTest, ButtonsOpenAFreshPageEachTimeWhetherOrNotTheDatabaseOpened) {
    struct Case {
        const char* Name;
        bool DatabaseOpens;
        std::function<void(const TempFolder&)> Prepare;
    };
    const Case cases[] = {
        {"usable documents folder", true, [](const TempFolder&) {}},
        {"XDG_DATA_HOME is a file", false,
         [](const TempFolder& folder) {
             const auto file = folder.Path() / "not-a-folder";
             std::ofstream(file) << "x";
             ::setenv("XDG_DATA_HOME", file.c_str(), 1);
         }},
        {"database folder is a file", false,
         [](const TempFolder& folder) {
             std::filesystem::create_directories(folder.DocumentsFolder());
             std::ofstream(folder.DocumentsFolder() / data::LocalStore::DatabaseFolderName) << "x";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        data::LocalStore::CloseForTesting();
        const TempFolder folder;
        c.Prepare(folder);
        const ShownMenu shown;
        EXPECT_EQ(data::LocalStore::Database() != nullptr, c.DatabaseOpens);
        if (!c.DatabaseOpens) {
            EXPECT_EQ(shown.Menu->Settings.Setting1, "");
            EXPECT_EQ(shown.Menu->Settings.Setting5, "");
        }

        std::shared_ptr<tk::Page> previous;
        for (const std::string_view button :
             {MainMenuPage::SettingsButtonName, MainMenuPage::DataEntryButtonName,
              MainMenuPage::SettingsButtonName, MainMenuPage::DataEntryButtonName}) {
            shown.Press(button);
            ASSERT_EQ(shown.Navigation->StackDepth(), 2);
            const auto opened = shown.Navigation->CurrentPage();
            if (button == MainMenuPage::SettingsButtonName) {
                const auto settings = std::dynamic_pointer_cast<SettingsPage>(opened);
                ASSERT_NE(settings, nullptr);
                if (!c.DatabaseOpens) {
                    EXPECT_EQ(settings->FindByName<tk::Entry>(SettingsPage::Setting1EntryName)->Text(), "");
                }
            } else {
                EXPECT_NE(std::dynamic_pointer_cast<DataEntryPage>(opened), nullptr);
            }
            EXPECT_TRUE(shown.Navigation->HasBackButton());
            EXPECT_NE(opened, previous);
            previous = opened;  // kept alive, so a reused page could not hide behind a recycled address
            ASSERT_TRUE(shown.Navigation->PressBackButton());
            EXPECT_EQ(shown.Navigation->CurrentPage(), shown.Menu);
        }
    }
}

TEST_F(MainMenuPageTest, TheSecondDataEntryPageStartsAfresh) {
    const TempFolder folder;
    const ShownMenu shown;
    shown.Press(MainMenuPage::DataEntryButtonName);
    const auto first = shown.Top<DataEntryPage>();
    ASSERT_NE(first, nullptr);
    first->FindByName<tk::Entry>(DataEntryPage::CodeEntryName)->SetTextAsUser("ABC");
    ASSERT_TRUE(shown.Navigation->PressBackButton());

    shown.Press(MainMenuPage::DataEntryButtonName);
    const auto second = shown.Top<DataEntryPage>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->FindByName<tk::Entry>(DataEntryPage::CodeEntryName)->Text(), std::nullopt);
}

}  // namespace
}  // namespace quillmere::app
