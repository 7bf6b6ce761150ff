/*
 * Checks the toolkit's views at three levels: the names of embedded resources, a grid's
 * bookkeeping of children and placements, and a whole page drawn to a picture file. The drawing
 * test builds a row with a label and an image inside a navigation page, saves a screenshot, and
 * compares its pixels with the areas the widgets report.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>

#include "tests/support/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/EmbeddedResources.h"
#include "toolkit/Grid.h"
#include "toolkit/Image.h"
#include "toolkit/Label.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/StackLayout.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
#include "toolkit/detail/PageCore.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

TEST(ViewTest, EmbeddedResourceNamesAreSortedAndRelativeToThePrefix) {
    // Sorting goes by the whole relative path, so "red-menu.png" comes after the entries in
    // folders.
    EXPECT_EQ(EmbeddedResourceNames(),
              (std::vector<std::string>{"images/blue-menu.png", "layouts/TestApplication.ui",
                                        "layouts/TestMenuPage.ui", "red-menu.png"}));
}

TEST(ViewTest, GridKeepsPlacementsAndRemovesChildrenByIndex) {
    auto grid = std::make_shared<Grid>();
    grid->SetRowHeights({GridLength::Absolute(60), GridLength::Star()});
    grid->SetColumnWidths({GridLength::Star(2), GridLength::Auto()});
    auto first = std::make_shared<Label>();
    auto second = std::make_shared<Button>();
    grid->Add(first, {.Row = 1, .Column = 1});
    grid->Add(second, {.Row = 0, .Column = 0, .ColumnSpan = 2});
    grid->Add(std::make_shared<Label>());
    EXPECT_EQ(grid->ChildCount(), 3);
    // A child added without a placement gets the default one.
    EXPECT_EQ(grid->PlacementAt(2), GridPlacement{});
    grid->RemoveAt(0);
    // Removing index 0 moves the button from index 1 to 0, and its placement must move along with
    // it.
    EXPECT_EQ(grid->ChildAt(0), second);
    EXPECT_EQ(grid->PlacementAt(0), (GridPlacement{.Row = 0, .Column = 0, .RowSpan = 1, .ColumnSpan = 2}));
    // Two children are left, so index 2 is just past the end.
    EXPECT_THROW(grid->RemoveAt(2), std::out_of_range);
    // A span must cover at least one row.
    EXPECT_THROW(grid->Add(first, {.RowSpan = 0}), std::invalid_argument);
    first->SetText("still mine");  // a removed view keeps working
    EXPECT_EQ(first->Text(), "still mine");
}

TEST(ViewTest, PageRendersIntoAScreenshot) {
    auto grid = std::make_shared<Grid>();
    auto row = std::make_shared<StackLayout>();
    row->SetOrientation(StackOrientation::Horizontal);
    row->SetMargin({5, 10, 5, 5});
    row->SetBackgroundColor(Color::FromRgb(238, 238, 238));
    auto label = std::make_shared<Label>();
    label->SetText("Item");
    label->SetTextColor(Colors::White);
    label->SetBackgroundColor(Colors::Navy);
    label->SetFontSize(NamedSize::Large);
    label->SetHorizontalOptions(LayoutOptions::CenterAndExpand);
    auto image = std::make_shared<Image>();
    image->SetSource(ImageSource::FromResource("images/blue-menu.png"));
    image->SetAspect(Aspect::AspectFit);
    // A picture asks for no size of its own: beside an expanding label it needs to expand as well.
    image->SetHorizontalOptions(LayoutOptions::FillAndExpand);
    row->Add(label);
    row->Add(image);
    grid->Add(row);
    auto page = std::make_shared<ContentPage>();
    page->SetTitle("Shot");
    page->SetContent(grid);
    auto navigation = std::make_shared<NavigationPage>(page);
    Window window(navigation);
    window.Show();
    EXPECT_TRUE(image->HasPicture());
    EXPECT_EQ(row->Orientation(), StackOrientation::Horizontal);

    quillmere::testing::TempFolder folder;
    const auto file = folder.Path() / "shot.png";
    ASSERT_TRUE(window.SaveScreenshot(file.string()));
    // The picture shows the row: the label whole on its background with its text drawn in white,
    // the image beside it, both inside the row, under the title bar.
    const QImage shot(QString::fromStdString(file.string()));
    ASSERT_FALSE(shot.isNull());
    // Gives a view's outer widget in window coordinates, which are used below as pixel positions
    // in the screenshot.
    const auto areaOf = [](const View& view) {
        const QWidget& widget = *view.Core().Outer();
        return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    };
    const QRect rowArea = areaOf(*row);
    const QRect labelArea = areaOf(*label);
    const QRect imageArea = areaOf(*image);
    EXPECT_TRUE(rowArea.contains(labelArea));
    EXPECT_TRUE(rowArea.contains(imageArea));
    EXPECT_FALSE(labelArea.intersects(imageArea));
    EXPECT_GT(rowArea.top(), page->Core().TitleBar->geometry().bottom());
    EXPECT_EQ(label->ShownText(), "Item");
    // One pixel in from the corner lies on the label's background, clear of its text; navy is (0,
    // 0, 128).
    EXPECT_EQ(shot.pixelColor(labelArea.topLeft() + QPoint(1, 1)), QColor(0, 0, 128));
    int white = 0;
    int pictured = 0;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            const QColor pixel = shot.pixelColor(x, y);
            // Smoothed glyph edges blend with the background, so only fully white pixels count and
            // a low threshold is enough.
            if (labelArea.contains(x, y) && pixel == QColor(255, 255, 255)) ++white;
            // A pixel counts as picture when it differs from the row's background, sampled one
            // pixel inside the row's corner. More than a tenth of the area must differ: for an
            // image area of 100 by 50, more than 500 pixels. This leaves room for the empty bands
            // that fitting a picture to its aspect can cause.
            if (imageArea.contains(x, y) && pixel != shot.pixelColor(rowArea.topLeft() + QPoint(1, 1))) ++pictured;
        }
    }
    EXPECT_GT(white, 10) << "no text drawn";
    EXPECT_GT(pictured, imageArea.width() * imageArea.height() / 10) << "no picture drawn";
    ProcessEvents();
}

}  // namespace
}  // namespace quillmere::toolkit
