#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>

#include "toolkit/ContentPage.h"
#include "toolkit/Grid.h"
#include "toolkit/Label.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

std::shared_ptr<Label> MakeLabel(const char* text) {
    auto label = std::make_shared<Label>();
    label->SetText(text);
    return label;
}

QRect GeometryOf(const View& view) { return view.Core().Outer()->geometry(); }

TEST(GridLengthTest, SpareSpaceGoesToStarRowsOnly) {
    auto grid = std::make_shared<Grid>();
    grid->SetRowHeights({GridLength::Auto(), GridLength::Auto()});
    grid->SetColumnWidths({GridLength::Auto()});
    const auto first = MakeLabel("first");
    const auto second = MakeLabel("second");
    const auto third = MakeLabel("third");
    grid->Add(first, {.Row = 0});
    grid->Add(second, {.Row = 1});
    grid->Add(third, {.Row = 2});  // past the given rows
    auto page = std::make_shared<ContentPage>();
    page->SetContent(grid);
    Window window(page);
    window.Resize(390, 700);
    window.Show();
    ProcessEvents();

    // No star row or column: the content keeps its own size at the top left, in order.
    EXPECT_EQ(GeometryOf(*first).top(), 0);
    EXPECT_LT(GeometryOf(*first).height(), 60);
    EXPECT_LT(GeometryOf(*first).width(), 200);
    EXPECT_GT(GeometryOf(*second).top(), GeometryOf(*first).bottom());
    EXPECT_GT(GeometryOf(*third).top(), GeometryOf(*second).bottom());
    EXPECT_LT(GeometryOf(*third).bottom(), 200);

    // A star row takes all of the spare space; auto rows stay as they were.
    const int firstHeight = GeometryOf(*first).height();
    grid->SetRowHeights({GridLength::Auto(), GridLength::Star()});
    grid->SetColumnWidths({GridLength::Star()});
    ProcessEvents();
    EXPECT_EQ(GeometryOf(*first).height(), firstHeight);
    EXPECT_GT(GeometryOf(*second).height(), 500);
    EXPECT_GT(GeometryOf(*first).width(), 380);
    EXPECT_LT(GeometryOf(*third).height(), 60);
}

}  // namespace
}  // namespace quillmere::toolkit
