// What the user is told when the data-entry page cannot store the day's entries.

#include <filesystem>
#include <functional>

#include "data/LocalStore.h"
#include "data/StoreFailureText.h"
#include "tests/app/DataEntryPageTest.h"
#include "tests/support/FullDisk.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"

namespace quillmere::app::dataentry {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view SaveFailed = "Saving failed: the disk could not be written or read. The entries are kept "
                                        "on this page and written at the next save.";

// Failures are worded as the launched application words them.
class DataEntryPageNoticeTest : public DataEntryPageTest {
  protected:
    DataEntryPageNoticeTest() {
        tk::Notices::Clear();
        tk::Notices::SetFailureWording(&data::StoreFailureText);
    }
    ~DataEntryPageNoticeTest() override {
        tk::Notices::SetFailureWording({});
        tk::Notices::Clear();
    }

    // Does `action` on a full disk (its line on standard error is dropped).
    static void OnAFullDisk(const std::function<void()>& action) {
        ::testing::internal::CaptureStderr();
        quillmere::testing::WithFullDisk(action);
        ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(DataEntryPageNoticeTest, AFailedSaveIsShownAndItsEntriesAreWrittenAtTheNextSave) {
    using Step = std::function<void()>;
    const auto press = [this](std::string_view button) { return [this, button] { Press(button); }; };
    const Step nothing = [] {};
    const struct {
        const char* Name;
        Step Before;   // while entries can be written
        Step Failing;  // on a full disk
        Step Next;     // the next save, at 09:00
        std::vector<std::string> Stored;
    } cases[] = {
        {"pane 1 starts",
         nothing,
         press(DataEntryPage::PaneOneButtonName),
         press(DataEntryPage::PaneOneButtonName),
         {"A 080000-090000"}},
        {"pane 2 starts",
         press(DataEntryPage::PaneOneButtonName),
         press(DataEntryPage::PaneTwoButtonName),
         press(DataEntryPage::PaneTwoButtonName),
         {"A 090000-~", "2 080000-090000", "A 080000-080000"}},
        {"pane 3 starts",
         press(DataEntryPage::PaneOneButtonName),
         press(DataEntryPage::PaneThreeButtonName),
         press(DataEntryPage::PaneThreeButtonName),
         {"A 090000-~", "3 080000-090000", "A 080000-080000"}},
        {"corrections come back from the record list",
         [this] {
             Press(DataEntryPage::PaneOneButtonName);
             ASSERT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
         },
         [this] { nav->PressBackButton(); },
         press(DataEntryPage::PaneOneButtonName),
         {"A 080000-090000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenPageWithItemAnswered();
        SetClock(8, 0, 0);
        c.Before();
        OnAFullDisk(c.Failing);

        EXPECT_EQ(tk::Notices::Latest(), SaveFailed);
        EXPECT_THAT(window->ShownNotices(), ElementsAre(std::string(SaveFailed)));
        EXPECT_EQ(VisiblePanes(), "123");  // the page shows the running activity it holds

        SetClock(9, 0, 0);
        c.Next();
        EXPECT_EQ(Describe(StoredDay()), c.Stored);
        nav->PressBackButton();
        StoreDay({});
    }
}

// Not a check but a picture to look at: the page telling that its save failed.
TEST_F(DataEntryPageNoticeTest, Screenshot) {
    OpenPage();
    LookUp("12");
    Answer("Red");
    SetClock(8, 0, 0);
    OnAFullDisk([this] { Press(DataEntryPage::PaneOneButtonName); });
    tk::ProcessEvents();
    const auto path = std::filesystem::current_path() / "DataEntryPage-save-failed.png";
    EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
}

}  // namespace
}  // namespace quillmere::app::dataentry
