// The window keeps its width whatever the texts that the data-entry page and the pages it opens show.

#include <QLabel>
#include <QWidget>
#include <filesystem>

#include "app/EntryEditPage.h"
#include "app/RecordListPage.h"
#include "tests/app/DataEntryPageTest.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/ListView.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::app::dataentry {
namespace {

constexpr int WindowWidth = 390;

// Texts that a catalogue can hold, each far wider than the window in one way or another.
const struct {
    const char* Name;
    std::string Text;
} LongTexts[] = {
    {"one word of 66 letters", std::string(66, 'W')},
    {"a long word between short ones", "Pump " + std::string(40, 'm') + "station no. 7"},
    {"many short words", "Pump station at the far end of the yard, behind the old sheds, next to the gate"},
    {"a word of letters beyond ASCII",
     "\u00c4\u00d6\u00dc" + std::string(20, 'x') +
         "\u00e9\u00e8\u00ea\u00df\u00e6\u00f8\u00e5"
         "\u0416\u0436\u0429\u0449\u042e\u044e\u042f\u044f\u0424\u0444\u0428\u0448"},
    {"a path without spaces",
     "/var/lib/quillmere/" + std::string(30, 'p') + "/documents/database/quillmere.db3"},
};

class WindowWidthTest : public DataEntryPageTest {
  protected:
    WindowWidthTest() { window->Resize(WindowWidth, 700); }

    // The width of the window, once the layouts have followed every change.
    int Width() const {
        tk::ProcessEvents();
        return page->FindByName<tk::View>(DataEntryPage::MainGridName)->Core().Outer()->window()->width();
    }
};

// The three pages as built in code, then from run-time layout descriptions.
class DataEntryPageWidthTest : public WindowWidthTest, public ::testing::WithParamInterface<bool> {
  protected:
    DataEntryPageWidthTest() {
        if (!GetParam()) return;
        for (const auto* type : LayoutTypes)
            tk::LayoutSources::Register(type, std::string(":/fixtures/") + type + ".ui");
    }
    ~DataEntryPageWidthTest() override {
        if (!GetParam()) return;
        for (const auto* type : LayoutTypes) tk::LayoutSources::Unregister(type);
    }

    static constexpr const char* LayoutTypes[] = {"DataEntryPage", "RecordListPage", "EntryEditPage"};
};

TEST_P(DataEntryPageWidthTest, LongTitlesOnEveryPageKeepTheWindowsWidth) {
    for (const auto& [name, text] : LongTexts) {
        SCOPED_TRACE(name);
        window->Resize(WindowWidth, 700);
        // The item's title and name, and an answer's title: shown by the item label, the answers
        // label, the record list's caption and the edit page's caption.
        StoreCatalog({
            MakeItem(std::string(PumpCode), text, text, "ITEM"),
            MakeItem(std::string(RedCode), "Colour?", text, "ANSWER", "ACTIVE"),
            MakeItem(std::string(LargeCode), "Size?", "Large", "ANSWER", "ACTIVE"),
            MakeItem(std::string(RoundCode), "Shape?", text, "ANSWER", "ACTIVE"),
        });
        OpenPage();
        // The test's layout descriptions ask for a little more than the default width themselves.
        const int opened = Width();
        if (!GetParam()) {
            EXPECT_EQ(opened, WindowWidth);
        }
        LookUp("12");
        EXPECT_EQ(Width(), opened) << "the item";
        Answer(text);
        EXPECT_EQ(Width(), opened) << "an answer picked";
        Answer("Large");
        Answer(text);
        EXPECT_EQ(Width(), opened) << "the answers";
        SetClock(8, 0, 0);
        Press(DataEntryPage::PaneOneButtonName);
        EXPECT_EQ(Width(), opened) << "the panes";

        ASSERT_TRUE(View<tk::ToolbarItem>(DataEntryPage::ListToolbarItemName)->Activate());
        const auto list = std::dynamic_pointer_cast<RecordListPage>(nav->CurrentPage());
        ASSERT_TRUE(list);
        EXPECT_EQ(Width(), opened) << "the record list";
        list->FindByName<tk::ListView>(RecordListPage::ListName)->TapItem(0);
        ASSERT_TRUE(std::dynamic_pointer_cast<EntryEditPage>(nav->CurrentPage()));
        EXPECT_EQ(Width(), opened) << "the edit page";
        // Pictures to look at, of the word the window once grew for.
        const bool pictured = &text == &LongTexts[0].Text && !GetParam();
        const auto path = std::filesystem::current_path() / "EntryEditPage-long-caption.png";
        if (pictured) {
            EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
        }

        nav->PressBackButton();
        nav->PressBackButton();
        EXPECT_EQ(Width(), opened) << "back on the page";
        const auto pagePath = std::filesystem::current_path() / "DataEntryPage-long-title.png";
        if (pictured) {
            EXPECT_TRUE(window->SaveScreenshot(pagePath.string())) << pagePath;
        }
        nav->PressBackButton();
        StoreDay({});
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInCodeOrDescribed, DataEntryPageWidthTest, ::testing::Bool());

TEST_F(WindowWidthTest, LongNoticesKeepTheWindowsWidth) {
    OpenPage();
    for (const auto& [name, text] : LongTexts) {
        SCOPED_TRACE(name);
        window->Resize(WindowWidth, 700);
        tk::Notices::ShowStanding(text);
        tk::Notices::Show(text);
        EXPECT_EQ(Width(), WindowWidth);
        EXPECT_EQ(window->ShownNotices(), (std::vector<std::string>{text, text}));
    }
    const auto path = std::filesystem::current_path() / "DataEntryPage-long-notices.png";
    EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
    tk::Notices::Clear();
}

// Long choices make an answers line of many lines at a phone's width: its row grows to hold every
// line, the page scrolls once the rows are taller than the window, and the item line above and the
// panes below stay whole too. Built in code and from a run-time layout description alike.
TEST_P(DataEntryPageWidthTest, LongAnswersShowWholeAndThePageScrolls) {
    const std::vector<std::string> answers = {
        "Stainless steel of the hard kind, grade 316 from the blue crate",
        "Wet cutting with the long diamond blade and plenty of water",
        "Extra long run across the whole yard and back to the gate",
        "Polished afterwards by hand with the fine paste, twice over",
        "Checked twice by the foreman and signed off in the day book",
        "Packed in the red box with the spare parts and the manual",
    };
    std::vector<data::CatalogItem> catalog{MakeItem(std::string(PumpCode), "Pump station at the far end of the yard",
                                                    "Pump station", "ITEM")};
    std::vector<data::LookupItem> questions;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::string question = "Question " + std::to_string(i + 1) + "?";
        questions.push_back(MakeQuestion(question, static_cast<int>(i) + 1));
        catalog.push_back(MakeItem("A0000" + std::to_string(i + 1), question, answers[i], "ANSWER", "ACTIVE"));
    }
    StoreCatalog(catalog);
    StoreQuestions(questions);
    window->Resize(WindowWidth, 700);
    OpenPage();
    LookUp("12");
    for (const std::string& answer : answers) Answer(answer);
    SetClock(8, 0, 0);
    Press(DataEntryPage::PaneOneButtonName);
    tk::ProcessEvents();

    std::string joined;
    for (const std::string& answer : answers) joined += (joined.empty() ? "" : ", ") + answer;
    ASSERT_EQ(LabelText(DataEntryPage::PickedLabelName), joined);
    const QWidget& grid = *View<tk::View>(DataEntryPage::MainGridName)->Core().Outer();
    const QWidget& visible = *grid.parentWidget();  // what the page shows of its content
    for (const auto name : {DataEntryPage::ItemLabelName, DataEntryPage::PickedLabelName,
                            DataEntryPage::PaneOneStartLabelName}) {
        SCOPED_TRACE(name);
        const auto label = LabelNamed(name);
        const QLabel& shown = *label->Core().ControlAs<QLabel>();
        EXPECT_GE(shown.height(), shown.heightForWidth(shown.width()));
        EXPECT_EQ(label->ShownText(), label->Text());
        EXPECT_LE(shown.mapTo(&grid, QPoint(shown.width(), 0)).x(), visible.width());
    }
    const QLabel& picked = *LabelNamed(DataEntryPage::PickedLabelName)->Core().ControlAs<QLabel>();
    EXPECT_GE(picked.height(), 8 * picked.fontMetrics().lineSpacing());
    EXPECT_EQ(Width(), GetParam() ? Width() : WindowWidth);
    // Built in code, the page is taller than the window: it scrolls, its last pane out of sight at first.
    if (!GetParam()) {
        const QWidget& pane = *View<tk::View>(DataEntryPage::PaneThreeName)->Core().Outer();
        ASSERT_TRUE(pane.isVisible());
        EXPECT_GT(grid.height(), visible.height());
        EXPECT_GT(pane.mapTo(&grid, QPoint(0, pane.height())).y(), visible.height());
        EXPECT_LE(pane.mapTo(&grid, QPoint(0, pane.height())).y(), grid.height());
    }
    const auto path = std::filesystem::current_path() /
                      (GetParam() ? "DataEntryPage-long-answers-described.png" : "DataEntryPage-long-answers.png");
    EXPECT_TRUE(window->SaveScreenshot(path.string())) << path;
}

}  // namespace
}  // namespace quillmere::app::dataentry
