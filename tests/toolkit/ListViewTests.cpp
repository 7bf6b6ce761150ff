/*
 * Checks a list view through the views of its rows, its events and the pixels of a shown window.
 * The fixture's template builds each row as a stack of two labels bound to properties of Fruit,
 * and its handlers write into one vector, so a test compares the order of events as well as their
 * content. The tests of colour and height build their own lists and put them into a ShownList,
 * because they match widget positions against a screenshot.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "TestRecords.h"
#include "tests/support/TempFolder.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Label.h"
#include "toolkit/ListView.h"
#include "toolkit/StackLayout.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

using testing::Fruit;

std::string TextOf(const ItemValue& item) {
    const Fruit* fruit = item.As<Fruit>();
    return fruit ? fruit->Name.value_or("") : "<none>";
}

class ListViewTest : public ::testing::Test {
protected:
    ListViewTest() {
        list_->SetRowHeight(70);
        list_->SetItemTemplate([] {
            auto row = std::make_shared<StackLayout>();
            auto name = std::make_shared<Label>();
            name->SetTextBinding("Name");
            auto colour = std::make_shared<Label>();
            colour->SetTextBinding("Colour");
            row->Add(name);
            row->Add(colour);
            return ViewCell{row};
        });
        // Both handlers append to the same vector, which records that a first tap on a row selects
        // before it taps.
        list_->ItemSelected.Connect([this](ListView&, const ItemEventArgs& e) { events_.push_back("selected " + TextOf(e.Item)); });
        list_->ItemTapped.Connect([this](ListView&, const ItemEventArgs& e) { events_.push_back("tapped " + TextOf(e.Item)); });
    }
    // This body runs before the members are destroyed, so events handled here still find the list
    // and its records.
    ~ListViewTest() override { ProcessEvents(); }

    // `label` is the index in the template's stack: 0 is the name, 1 the colour. The row must
    // exist and come from the fixture's template, as neither cast is checked.
    std::string RowText(int row, int label) const {
        const auto stack = std::dynamic_pointer_cast<StackLayout>(list_->RowView(row));
        return std::dynamic_pointer_cast<Label>(stack->ChildAt(label))->Text().value_or("<missing>");
    }

    std::shared_ptr<ListView> list_ = std::make_shared<ListView>();
    // Plum has no colour, which gives the tests a binding to an empty optional: RowText(1, 1)
    // reads "<missing>".
    std::vector<std::shared_ptr<Fruit>> fruits_{std::make_shared<Fruit>(Fruit{"Apple", "red", 1}),
                                                std::make_shared<Fruit>(Fruit{"Plum", std::nullopt, 2})};
    std::vector<std::string> events_;
};

TEST_F(ListViewTest, RowsShowTheBoundPropertiesAndAreRebuiltOnReset) {
    list_->SetItemsSource(fruits_);
    ASSERT_EQ(list_->RowCount(), 2);
    EXPECT_EQ(RowText(0, 0), "Apple");
    EXPECT_EQ(RowText(1, 1), "<missing>");

    fruits_[1]->Colour = "purple";  // items do not notify
    EXPECT_EQ(RowText(1, 1), "<missing>");
    // Setting the source after a clear builds the rows anew, and the new label reads the colour
    // the record has by now.
    list_->ClearItemsSource();
    EXPECT_EQ(list_->RowCount(), 0);
    list_->SetItemsSource(fruits_);
    EXPECT_EQ(RowText(1, 1), "purple");
}

TEST_F(ListViewTest, EventsCarryTheRowsItem) {
    list_->SetItemsSource(fruits_);
    // The first tap on row 1 gives "selected" and "tapped", the second only "tapped". Selecting
    // row 0 adds no tap, and clearing reports a selection with an empty item: five entries in all.
    list_->TapItem(1);
    list_->TapItem(1);  // selected already: tapped only
    list_->SelectItemAsUser(0);
    list_->ClearSelectedItem();
    EXPECT_EQ(events_, (std::vector<std::string>{"selected Plum", "tapped Plum", "tapped Plum", "selected Apple",
                                                 "selected <none>"}));
    list_->TapItem(0);
    EXPECT_EQ(list_->SelectedItem().As<Fruit>(), fruits_[0].get());  // shared records are not copied
}

TEST_F(ListViewTest, ResetInsideATapHandlerDropsTheSelection) {
    list_->SetItemsSource(fruits_);
    list_->ItemTapped.Connect([this](ListView& sender, const ItemEventArgs&) { sender.SetItemsSource(fruits_); });
    list_->TapItem(0);
    EXPECT_EQ(events_, (std::vector<std::string>{"selected Apple", "tapped Apple", "selected <none>"}));
    EXPECT_FALSE(list_->SelectedItem());
    EXPECT_EQ(RowText(0, 0), "Apple");
}

// A list shown as a page's content in a window of its own, as the user sees it.
class ShownList {
public:
    // Callers keep their own pointer to the list, through which they find the row widgets. Events
    // are processed after Show so that the layout is done before positions are read.
    explicit ShownList(std::shared_ptr<ListView> list) : page_(std::make_shared<ContentPage>()) {
        page_->SetContent(std::move(list));
        window_ = std::make_unique<Window>(page_);
        window_->Show();
        ProcessEvents();
    }

    // What the window shows now; a null image when it could not be taken.
    QImage Screenshot() const {
        const quillmere::testing::TempFolder folder;
        const auto file = folder.Path() / "shown.png";
        if (!window_->SaveScreenshot(file.string())) return {};
        // QImage loads the file in its constructor, while `folder` is still in scope.
        return QImage(QString::fromStdString(file.string()));
    }

private:
    std::shared_ptr<ContentPage> page_;
    // Declared after page_, so the window is destroyed first, while the page is still held.
    std::unique_ptr<Window> window_;
};

TEST(ListViewRowTest, ARowShowsItsOwnBackgroundColourNotTheLists) {
    const Color rowColour = Color::FromRgb(200, 40, 40);
    auto list = std::make_shared<ListView>();
    list->SetRowHeight(70);
    list->SetItemTemplate([rowColour] {
        auto row = std::make_shared<StackLayout>();
        row->SetBackgroundColor(rowColour);
        auto name = std::make_shared<Label>();
        name->SetTextBinding("Name");
        row->Add(name);
        return ViewCell{row};
    });
    list->SetItemsSource(std::vector<testing::Fruit>{{"Apple", "red", 1}});
    ShownList shown(list);
    const QImage shot = shown.Screenshot();
    ASSERT_FALSE(shot.isNull());
    const QWidget* const row = list->RowView(0)->Core().Outer();
    // Right of the short name, inside the row: only the row's background is there.
    const QPoint inside = row->mapTo(row->window(), QPoint(row->width() - 10, row->height() / 2));
    EXPECT_EQ(shot.pixelColor(inside), QColor(200, 40, 40));
    ProcessEvents();
}

TEST(ListViewRowTest, RowsKeepTheirHeightAndAreSeparatedByALine) {
    const Color rowColour = Color::FromRgb(238, 238, 238);
    auto list = std::make_shared<ListView>();
    list->SetRowHeight(70);
    list->SetItemTemplate([rowColour] {
        auto row = std::make_shared<StackLayout>();
        row->SetBackgroundColor(rowColour);
        return ViewCell{row};
    });
    list->SetItemsSource(std::vector<testing::Fruit>{{"Apple", "red", 1}, {"Plum", "blue", 2}});
    ShownList shown(list);
    const QImage shot = shown.Screenshot();
    ASSERT_FALSE(shot.isNull());
    const QWidget* const first = list->RowView(0)->Core().Outer();
    const QWidget* const second = list->RowView(1)->Core().Outer();
    const QPoint firstTop = first->mapTo(first->window(), QPoint(first->width() / 2, 0));
    const QPoint secondTop = second->mapTo(second->window(), QPoint(second->width() / 2, 0));
    // The 70 are split into 69 for the row's view and 1 for the line below it.
    EXPECT_EQ(secondTop.y() - firstTop.y(), 70);  // the line is part of the row height
    EXPECT_EQ(first->height(), 69);
    // Between the two rows' views: a line unlike the rows' own background.
    const QColor between = shot.pixelColor(secondTop - QPoint(0, 1));
    // Counted upwards from the second row's first pixel: 1 up is the line, 2 up is already the
    // first row again. With the row colour on both sides, the line is exactly one pixel thick.
    EXPECT_EQ(shot.pixelColor(secondTop - QPoint(0, 2)), QColor(238, 238, 238));
    EXPECT_EQ(shot.pixelColor(secondTop), QColor(238, 238, 238));
    // The grey of the rows has lightness 238, so the line must be darker than 218; a barely
    // different shade does not pass.
    EXPECT_LT(between.lightness(), QColor(238, 238, 238).lightness() - 20) << between.name().toStdString();
    ProcessEvents();
}

}  // namespace
}  // namespace quillmere::toolkit
