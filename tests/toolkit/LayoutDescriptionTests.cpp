/*
 * Loads pages from interface descriptions and checks that the views found in them by name behave
 * like views made in code. Descriptions come from built-in resources or from a file registered
 * under a name, and registrations are shared by the whole process, so a test removes its own. The
 * last test checks that sizes set in a description survive loading while a picture still shrinks
 * with its window.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSizePolicy>
#include <filesystem>

#include "tests/support/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Grid.h"
#include "toolkit/Image.h"
#include "toolkit/Label.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/Picker.h"
#include "toolkit/Testing.h"
#include "toolkit/ToolbarItem.h"
#include "toolkit/Window.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

class LayoutDescriptionTest : public ::testing::Test {
protected:
    // Runs once the test body's pages and windows are gone, so events still queued are handled
    // before the next test.
    ~LayoutDescriptionTest() override { ProcessEvents(); }
};

TEST_F(LayoutDescriptionTest, DescriptionsComeFromResourcesOrRegistrations) {
    EXPECT_TRUE(LayoutSources::HasDescription("TestMenuPage"));
    EXPECT_EQ(LayoutSources::LocationOf("TestMenuPage"), ":/quillmere/layouts/TestMenuPage.ui");
    EXPECT_FALSE(LayoutSources::HasDescription("SettingsPage"));

    quillmere::testing::TempFolder folder;
    const auto file = folder.Path() / "Settings.ui";
    // A description from a file, as a test or a tool may supply one.
    ASSERT_TRUE(QFile::copy(":/quillmere/layouts/TestMenuPage.ui", QString::fromStdString(file.string())));
    // The registered name need not match the file's name or the page it was copied from:
    // "SettingsPage" here leads to a copy of the menu page.
    LayoutSources::Register("SettingsPage", file.string());
    ContentPage page;
    page.LoadLayoutFromSource("SettingsPage");
    EXPECT_NE(page.FindByName<Button>("OpenButton"), nullptr);
    LayoutSources::Unregister("SettingsPage");
    EXPECT_FALSE(LayoutSources::HasDescription("SettingsPage"));
    // The name is looked up anew on each load, so it fails even for a page that loaded it
    // successfully before.
    EXPECT_THROW(page.LoadLayoutFromSource("SettingsPage"), std::runtime_error);
}

TEST_F(LayoutDescriptionTest, LoadedViewsAreFoundByNameAndWork) {
    auto page = std::make_shared<ContentPage>();
    page->LoadLayoutFromSource("TestMenuPage");
    EXPECT_EQ(page->Title(), "Loaded menu");

    const auto caption = page->FindByName<Label>("Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Text(), "<b>Menu</b>");  // plain text, never markup
    EXPECT_EQ(page->FindByName<Label>("Caption"), caption);  // one view per name
    EXPECT_EQ(page->FindByName<Label>("NoSuchView"), nullptr);
    // An unknown name gives null, but a known name asked for as the wrong type throws, so a
    // mismatch between code and description is not mistaken for a view that is absent.
    EXPECT_THROW(page->FindByName<Entry>("Caption"), std::invalid_argument);

    int clicks = 0;
    const auto button = page->FindByName<Button>("OpenButton");
    button->Clicked.Connect([&](Button&, const EventArgs&) { ++clicks; });
    button->SendClicked();
    EXPECT_EQ(clicks, 1);

    const auto entry = page->FindByName<Entry>("CodeEntry");
    entry->TypeText("ab");
    EXPECT_EQ(entry->Text(), "ab");

    const auto toolbarItem = page->FindByName<ToolbarItem>("ListToolbarItem");
    ASSERT_NE(toolbarItem, nullptr);
    // A toolbar item from the description joins the page's toolbar and is not counted among the
    // grid's children.
    EXPECT_EQ(page->ToolbarItems().size(), 1U);
    EXPECT_EQ(toolbarItem->Text(), "List");

    const auto grid = page->FindByName<Grid>("MenuRoot");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->ChildCount(), 4);
    // Indices start at 0, so this is the fourth child: third row, first column, reaching across
    // two columns.
    EXPECT_EQ(grid->PlacementAt(3), (GridPlacement{.Row = 2, .Column = 0, .RowSpan = 1, .ColumnSpan = 2}));
    grid->Add(std::make_shared<Picker>());
    // The added picker is the fifth child, at index 4; removing that index leaves the four from
    // the description.
    grid->RemoveAt(grid->ChildCount() - 1);
    EXPECT_EQ(grid->ChildCount(), 4);

    const auto image = page->FindByName<Image>("MenuImage");
    image->SetSource(ImageSource::FromResource("red-menu.png"));
    EXPECT_TRUE(image->HasPicture());
}

// The minimum height and size policies are read from the underlying widget after a picture is set,
// since setting one must not replace them.
TEST_F(LayoutDescriptionTest, LoadedImageKeepsTheDescriptionsSizesAndStillFollowsItsView) {
    auto page = std::make_shared<ContentPage>();
    page->LoadLayoutFromSource("TestMenuPage");
    const auto image = page->FindByName<Image>("MenuImage");
    image->SetSource(ImageSource::FromResource("red-menu.png"));
    EXPECT_TRUE(image->HasPicture());
    const QLabel* const label = image->Core().ControlAs<QLabel>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->minimumHeight(), 32);
    EXPECT_EQ(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(label->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // The picture shown in a wide window does not keep the window wide.
    Window window(page);
    // Starting wide matters: the picture is first drawn more than 500 wide, and if that size
    // became a minimum, the window could not shrink to 240 below.
    window.Resize(600, 400);
    window.Show();
    ProcessEvents();
    EXPECT_GT(label->width(), 500);
    window.Resize(240, 400);
    ProcessEvents();
    EXPECT_LE(label->width(), 240);

    // A picture the toolkit makes itself follows its view's size whatever it asks for.
    const Image own;
    // With the Ignored policy, Qt disregards the widget's size hint and gives it whatever room the
    // layout has, in contrast to the Expanding policy kept for the loaded image.
    EXPECT_EQ(own.Core().Control()->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
}

}  // namespace
}  // namespace quillmere::toolkit
