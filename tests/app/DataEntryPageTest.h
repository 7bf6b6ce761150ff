#pragma once

// The fixture of the data-entry page tests: a documents folder of its own holding a small catalogue
// and question list (stored through LocalStore), a clock fixed at a time the test chooses, and a
// navigation stack over a stand-in menu page onto which the page is pushed as the menu pushes it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DataEntryPage.h"
#include "data/CatalogItem.h"
#include "data/EntryRecord.h"
#include "data/LookupItem.h"
#include "mapping/ValueTypes.h"
#include "tests/support/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Grid.h"
#include "toolkit/Label.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Picker.h"
#include "toolkit/StackLayout.h"
#include "toolkit/ToolbarItem.h"
#include "toolkit/Window.h"

namespace quillmere::app::dataentry {

namespace tk = quillmere::toolkit;
using Text = std::optional<std::string>;

// The day every test works on (a leap day, so a wrong calendar shows).
inline constexpr std::string_view Day = "20240229";

// Catalogue codes of the fixture.
inline constexpr std::string_view PumpCode = "000012";   // item "Pump"
inline constexpr std::string_view ValveCode = "000034";  // item "Valve"
inline constexpr std::string_view RedCode = "A00001";    // answers to "Colour?"
inline constexpr std::string_view BlueCode = "A00002";
inline constexpr std::string_view RemoveCode = "A00009";  // the answer whose title spells the removal caption
inline constexpr std::string_view LargeCode = "B00001";   // answer to "Size?"
inline constexpr std::string_view RoundCode = "C00001";   // answer to "Shape?"

data::CatalogItem MakeItem(Text code, Text name, Text title, Text kind, Text status = std::string());
data::LookupItem MakeQuestion(std::string text, int position);
// The three questions "Colour?", "Size?", "Shape?".
std::vector<data::LookupItem> ThreeQuestions();

// An entry of the day: kind 'A' (activity, slots from `codes`, the rest the empty text), '2' or '3'
// (interruption marker in slot 1, the other slots without a value).
data::EntryRecord MakeEntry(char kind, Text start, Text stop, std::vector<std::string> codes = {},
                            std::string itemName = "Pump", std::string itemCode = std::string(PumpCode));

// "A 080000-090000": the kind letter and the two times ('~' for a time without value, '' for empty).
std::string Describe(const data::EntryRecord& entry);
std::vector<std::string> Describe(const std::vector<data::EntryRecord>& entries);

class DataEntryPageTest : public ::testing::Test {
protected:
    DataEntryPageTest();
    ~DataEntryPageTest() override;

    void SetClock(int hour, int minute, int second, int day = 29);
    // Replace the stored lists; a page reads them when it is built.
    static void StoreCatalog(const std::vector<data::CatalogItem>& items);
    static void StoreQuestions(const std::vector<data::LookupItem>& questions);
    static void StoreDay(const std::vector<data::EntryRecord>& newestFirst);

    // Builds a page and pushes it as the menu does (it appears, reading the day).
    void OpenPage();

    template <class T>
    std::shared_ptr<T> View(std::string_view name) const {
        auto view = page->FindByName<T>(name);
        EXPECT_TRUE(view) << name;
        return view;
    }
    std::shared_ptr<tk::Label> LabelNamed(std::string_view name) const { return View<tk::Label>(name); }
    std::string LabelText(std::string_view name) const;
    void Press(std::string_view buttonName) const { View<tk::Button>(buttonName)->SendClicked(); }
    void LookUp(std::string_view typed) const;
    // The question picker being asked (the grid's last child), or null when none is there.
    std::shared_ptr<tk::Picker> OpenPicker() const;
    int GridChildCount() const { return View<tk::Grid>(DataEntryPage::MainGridName)->ChildCount(); }
    // Picks the choice whose title is `title` in the open picker.
    void Answer(std::string_view title) const;
    // Opens the page, looks up item "12" and answers its three questions: ready to time an activity.
    void OpenPageWithItemAnswered();
    // "1--", "123": which panes are visible.
    std::string VisiblePanes() const;
    // The six time labels, pane by pane, start then stop.
    std::vector<std::string> TimeLabels() const;
    // How the label is kept from being read whole, once the layouts have followed every change:
    // hidden, its text cut, lower than a line, reaching out of the window or covered at an edge by
    // the views around it; empty when it is shown whole.
    std::string HowLabelIsCut(std::string_view name) const;
    bool ToolbarEnabled() const { return View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->IsEnabled(); }

    static std::vector<data::EntryRecord> StoredDay();
    // Texts of the history rows stored since the last call.
    std::vector<std::string> NewHistory();
    // The same, each text after the six-digit time of its row: "080000 000012".
    std::vector<std::string> NewTimedHistory();

    quillmere::testing::TempFolder folder;
    mapping::DateTime now{2024, 2, 29, 7, 0, 0};
    std::shared_ptr<tk::ContentPage> menu = std::make_shared<tk::ContentPage>();
    std::shared_ptr<tk::NavigationPage> nav;
    std::unique_ptr<tk::Window> window;
    std::shared_ptr<DataEntryPage> page;

private:
    std::size_t historySeen = 0;
};

}  // namespace quillmere::app::dataentry
