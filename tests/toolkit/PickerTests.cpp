#include <gtest/gtest.h>

#include <vector>

#include "TestRecords.h"
#include "toolkit/Grid.h"
#include "toolkit/Picker.h"
#include "toolkit/Testing.h"
#include "toolkit/Window.h"
#include "toolkit/ContentPage.h"

namespace quillmere::toolkit {
namespace {

using testing::Fruit;

class PickerTest : public ::testing::Test {
protected:
    PickerTest() {
        picker_->SelectedIndexChanged.Connect([this](Picker& sender, const EventArgs&) {
            const Fruit* fruit = sender.SelectedItem().As<Fruit>();
            seen_.push_back(fruit && fruit->Name ? *fruit->Name : "<none>");
        });
    }
    std::shared_ptr<Picker> picker_ = std::make_shared<Picker>();
    std::vector<Fruit> fruits_{{"Apple", "red", 150}, {"Plum", std::nullopt, 40}};
    std::vector<std::string> seen_;
};

TEST_F(PickerTest, ShowsTheBoundPropertyAndSelectsNothingWhenFilled) {
    picker_->SetItemsSource(fruits_);
    picker_->SetItemDisplayBinding("Colour");
    EXPECT_EQ(picker_->ItemText(0), "red");
    EXPECT_EQ(picker_->ItemText(1), "");  // no value shows as nothing
    picker_->SetItemDisplayBinding("Weight");
    EXPECT_EQ(picker_->ItemText(0), "150");
    EXPECT_EQ(picker_->SelectedIndex(), -1);
    EXPECT_FALSE(picker_->SelectedItem());
    EXPECT_TRUE(seen_.empty());
}

TEST_F(PickerTest, SelectionRaisesTheEventAndRefillingClearsIt) {
    picker_->SetItemsSource(fruits_);
    picker_->SelectIndexAsUser(1);
    picker_->SelectIndexAsUser(1);  // no change
    picker_->SetSelectedIndex(0);
    picker_->SetItemsSource(fruits_);
    EXPECT_EQ(seen_, (std::vector<std::string>{"Plum", "Apple", "<none>"}));
    EXPECT_EQ(picker_->SelectedIndex(), -1);
    EXPECT_THROW(picker_->SetSelectedIndex(2), std::out_of_range);
}

TEST_F(PickerTest, FocusOpensTheChoicesAndUnfocusClosesThem) {
    auto page = std::make_shared<ContentPage>();
    auto grid = std::make_shared<Grid>();
    page->SetContent(grid);
    Window window(page);
    window.Show();
    grid->Add(picker_);
    picker_->SetItemsSource(fruits_);
    picker_->Focus();
    EXPECT_TRUE(picker_->IsOpen());
    picker_->Unfocus();
    EXPECT_FALSE(picker_->IsOpen());
    ProcessEvents();
}

TEST_F(PickerTest, HandlerMayRemoveItsOwnPickerFromTheGrid) {
    // The question picker of the data-entry page removes itself when an answer is picked.
    auto grid = std::make_shared<Grid>();
    grid->Add(std::make_shared<Grid>());
    grid->Add(picker_);
    picker_->SetItemsSource(fruits_);
    picker_->SelectedIndexChanged.Connect([&grid](Picker& sender, const EventArgs&) {
        sender.SetIsVisible(false);
        sender.Unfocus();
        grid->RemoveAt(grid->ChildCount() - 1);
    });
    std::weak_ptr<Picker> watched = picker_;
    Picker* const picker = picker_.get();
    picker_.reset();  // the grid holds the only reference
    picker->SelectIndexAsUser(0);
    EXPECT_EQ(grid->ChildCount(), 1);
    EXPECT_TRUE(watched.expired());
    ProcessEvents();
}

}  // namespace
}  // namespace quillmere::toolkit
