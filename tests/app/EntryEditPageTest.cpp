#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/EntryEditPage.h"
#include "data/SharedTexts.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Label.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"

namespace quillmere::app {
namespace {

namespace tk = quillmere::toolkit;
using Text = std::optional<std::string>;

const std::string NoTime(data::NoTimeText);

// Supplies the fixture layout description of a page type while it lives.
struct LayoutFixture {
    explicit LayoutFixture(std::string typeName) : TypeName(std::move(typeName)) {
        tk::LayoutSources::Register(TypeName, ":/fixtures/" + TypeName + ".ui");
    }
    ~LayoutFixture() { tk::LayoutSources::Unregister(TypeName); }
    std::string TypeName;
};

// A pushed edit page on a stack over a plain root page, as the record list page pushes it.
class EntryEditPageTest : public testing::Test {
protected:
    EntryEditPageTest() {
        tk::Initialize();
        window.Show();
    }
    ~EntryEditPageTest() override { tk::ProcessEvents(); }

    void Open(Text first, Text second, Text caption = "Drill, Steel, ", int index = 3) {
        page = std::make_shared<EntryEditPage>();
        page->SetFirstValue(std::move(first));
        page->SetSecondValue(std::move(second));
        page->SetCaption(std::move(caption));
        page->SetItemIndex(index);
        root->PushAsync(page);
        firstEntry = page->FindByName<tk::Entry>(EntryEditPage::FirstEntryName);
        secondEntry = page->FindByName<tk::Entry>(EntryEditPage::SecondEntryName);
        ASSERT_TRUE(firstEntry && secondEntry);
    }
    void ClickConfirm() { page->FindByName<tk::Button>(EntryEditPage::ConfirmButtonName)->SendClicked(); }
    bool IsOpen() const { return nav->CurrentPage() == page; }

    std::shared_ptr<tk::ContentPage> root = std::make_shared<tk::ContentPage>();
    std::shared_ptr<tk::NavigationPage> nav = std::make_shared<tk::NavigationPage>(root);
    tk::Window window{nav};
    std::shared_ptr<EntryEditPage> page;
    std::shared_ptr<tk::Entry> firstEntry;
    std::shared_ptr<tk::Entry> secondEntry;
};

TEST(EntryEditPageNormalizeValue, KeepsOnlyWholeTimesOfDay) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"12:34:56", "12:34:56"},
        {"7:5:9", "07:05:09"},            // each part padded to two digits
        {"23:59:59", "23:59:59"},         // largest time of day
        {"00:00:00", "00:00:00"},
        {"07:05:09:44", "07:05:09"},      // a fourth part and its separator are dropped
        {"07:05:09:", "07:05:09"},
        {"07:5a:09", "07:--:09"},         // not digits
        {"24:00:00", "--:00:00"},         // out of range for its place
        {"23:60:00", "23:--:00"},
        {"23:00:60", "23:00:--"},
        {"007:05:09", "--:05:09"},        // three digits
        {"07::09", "07:--:09"},           // an empty part is no number
        {"07:05", "07:05:--"},            // no separator left to end the third part
        {"0705", "--:--:--"},
        {"", "--:--:--"},
        {"--:--:--", "--:--:--"},         // the list's text for a missing time stays what it is
        {"\xC3\xA9:05:09", "--:05:09"},   // a non-ASCII letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntryEditPage::NormalizeValue(c.input), c.expected) << "input \"" << c.input << '"';
    }
    EXPECT_EQ(EntryEditPage::NormalizeValue(data::NoTimeText), data::NoTimeText);
}

TEST_F(EntryEditPageTest, AppearingShowsTheRowAndOnlyTheFirstEntryIsFiltered) {
    Open("08:00:00", "09:00:00");
    EXPECT_EQ(page->FindByName<tk::Label>(EntryEditPage::CaptionLabelName)->Text(), Text("Drill, Steel, "));
    EXPECT_EQ(firstEntry->Text(), Text("08:00:00"));
    EXPECT_EQ(secondEntry->Text(), Text("09:00:00"));

    firstEntry->SetTextAsUser("7a:3-0:x1");
    EXPECT_EQ(firstEntry->Text(), Text("7:30:1"));
    firstEntry->TypeText(" 5");
    EXPECT_EQ(firstEntry->Text(), Text("7:30:15"));
    secondEntry->SetTextAsUser("9x:00");
    EXPECT_EQ(secondEntry->Text(), Text("9x:00"));
}

TEST_F(EntryEditPageTest, ConfirmStoresNormalisedValuesAndCloses) {
    Open("08:00:00", "09:00:00");
    firstEntry->SetTextAsUser("8:5:0");
    secondEntry->SetTextAsUser("9:0:0:15");
    ClickConfirm();

    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(nav->CurrentPage(), root);
    EXPECT_TRUE(page->Confirmed());
    EXPECT_EQ(page->FirstValue(), Text("08:05:00"));
    EXPECT_EQ(page->SecondValue(), Text("09:00:00"));
    EXPECT_EQ(page->Caption(), Text("Drill, Steel, "));
    EXPECT_EQ(page->ItemIndex(), 3);
}

TEST_F(EntryEditPageTest, ConfirmRefusesAnythingButTwoWholeTimes) {
    const struct {
        const char* name;
        Text givenFirst, givenSecond;
        const char* typedFirst;   // nullptr: left as shown
        const char* typedSecond;
        Text shownFirst, shownSecond;  // what the entries show after the refusal
    } cases[] = {
        // A start that the list shows as missing cannot even be shown in the filtered first entry.
        {"missing start", NoTime, "09:00:00", nullptr, nullptr, std::nullopt, "09:00:00"},
        {"missing stop", "08:00:00", NoTime, nullptr, nullptr, "08:00:00", NoTime},
        {"stop erased", "08:00:00", "09:00:00", nullptr, "", "08:00:00", NoTime},
        // An invalid normalised start is refused by the filter, so the text as typed stays.
        {"hour out of range", "08:00:00", "09:00:00", "25:00:00", nullptr, "25:00:00", "09:00:00"},
        {"start without seconds", "08:00:00", "09:00:00", "8:00", nullptr, "8:00", "09:00:00"},
        {"stop without seconds", "08:00:00", "09:00:00", nullptr, "9:30", "08:00:00", "09:30:--"},
        {"letter in the stop", "08:00:00", "09:00:00", nullptr, "09:x0:00", "08:00:00", "09:--:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.givenFirst, c.givenSecond);
        if (c.typedFirst) firstEntry->SetTextAsUser(c.typedFirst);
        if (c.typedSecond) secondEntry->SetTextAsUser(c.typedSecond);
        ClickConfirm();

        EXPECT_TRUE(IsOpen());
        EXPECT_FALSE(page->Confirmed());
        EXPECT_EQ(page->FirstValue(), c.givenFirst);
        EXPECT_EQ(page->SecondValue(), c.givenSecond);
        EXPECT_EQ(firstEntry->Text(), c.shownFirst);
        EXPECT_EQ(secondEntry->Text(), c.shownSecond);
        nav->PressBackButton();
    }
}

TEST_F(EntryEditPageTest, LayoutDescriptionSuppliedAtRunTimeIsUsed) {
    const LayoutFixture layout("EntryEditPage");
    Open("08:00:00", "09:00:00");

    EXPECT_EQ(page->Title(), "Times from a layout description");
    EXPECT_EQ(page->FindByName<tk::Label>(EntryEditPage::CaptionLabelName)->Text(), Text("Drill, Steel, "));
    EXPECT_EQ(firstEntry->Text(), Text("08:00:00"));
    firstEntry->SetTextAsUser("8:3x0:00");
    EXPECT_EQ(firstEntry->Text(), Text("8:30:00"));
    ClickConfirm();
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(page->FirstValue(), Text("08:30:00"));
}

}  // namespace
}  // namespace quillmere::app
