// Construction, view tree and display operations of the data-entry page.

#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/DataEntryPage.h"
#include "app/PageSettings.h"
#include "data/LocalStore.h"
#include "data/SharedTexts.h"
#include "toolkit/Color.h"
#include "toolkit/LayoutSources.h"

namespace quillmere::app {

namespace tk = quillmere::toolkit;

namespace {

// The same key asks whether a description exists and then loads it, so both calls have to keep
// using this one constant.
constexpr std::string_view PageTypeName = "DataEntryPage";

// The texts, colours and layout option in this group reach only the views built in code.
// LoadLayoutAtRunTime applies none of them, so a change here does not show on a page that comes
// from a description.
constexpr std::string_view EntryPageTitle = "Data entry";
constexpr std::string_view ListToolbarText = "Day's entries";
constexpr std::string_view LookUpButtonText = "Look up";
constexpr std::string_view RestartButtonText = "Ask again";
constexpr std::string_view PaneOneCaptionText = "Activity";
constexpr std::string_view PaneOneButtonText = "Start / stop";
constexpr std::string_view PaneTwoText = "Pause";
constexpr std::string_view PaneThreeText = "Interruption";
// What the item and answers labels show before there is anything to show.
constexpr std::string_view LabelStartText = "-";
// The current item: its title, then its name.
constexpr std::string_view ItemLabelFormat = "{0} ({1})";

constexpr tk::Color ItemLabelBackground = tk::Colors::Navy;
constexpr tk::Color CaptionBackground = tk::Colors::Teal;
constexpr tk::Color CaptionTextColour = tk::Colors::White;
constexpr tk::LayoutOptions PaneButtonLayoutOption = tk::LayoutOptions::Fill;

// Makes a view that the page keeps in a field and registers it under its name.
template <class T>
std::shared_ptr<T> Make(tk::ContentPage& page, std::string_view name) {
    // Both construction paths use the same name constants: a view is registered here under the
    // name by which RequireView looks it up when the layout is loaded instead.
    auto view = std::make_shared<T>();
    page.RegisterName(std::string(name), view);
    return view;
}

// Turns a missing view into an exception that names it while the page is being constructed.
// Without the check a null pointer would land in a field and fail only at its first use, far from
// the cause.
template <class T>
std::shared_ptr<T> RequireView(const tk::ContentPage& page, std::string_view name) {
    auto view = page.FindByName<T>(name);
    if (!view) throw std::runtime_error("the data-entry layout has no view named " + std::string(name));
    return view;
}

void ShowAsCaption(tk::Label& label, std::string_view text, tk::NamedSize size) {
    label.SetText(std::string(text));
    label.SetBackgroundColor(CaptionBackground);
    label.SetTextColor(CaptionTextColour);
    label.SetFontSize(size);
    label.SetHorizontalOptions(RowLayoutOption);
}

// The text set here is state as well as display. SavePane1 takes a press as a start only while
// pane 1 is not running and its start label still shows exactly EmptyTimeText; with another
// initial text the first press would count as a stop.
void ShowAsTime(tk::Label& label) {
    label.SetText(std::string(data::EmptyTimeText));
    label.SetFontSize(PaneFontSize);
    label.SetHorizontalOptions(TimeLabelLayoutOption);
}

// One timing pane, hidden: a caption over the pane's button and its start and stop time.
void BuildPane(tk::StackLayout& pane, const std::shared_ptr<tk::Button>& button,
               const std::shared_ptr<tk::Label>& startLabel, const std::shared_ptr<tk::Label>& stopLabel,
               std::string_view captionText, std::string_view buttonText) {
    // Visibility belongs to UpdatePanes, which shows a pane once the page's flags call for it.
    pane.SetIsVisible(false);
    pane.SetMargin({0, 10, 0, 0});
    pane.SetHorizontalOptions(RowLayoutOption);
    auto caption = std::make_shared<tk::Label>();
    ShowAsCaption(*caption, captionText, PaneFontSize);
    pane.Add(caption);

    auto grid = std::make_shared<tk::Grid>();
    // One column each for the button, the start time and the stop time, in the order in which they
    // are added below.
    grid->SetColumnWidths({PaneColumnWidth, PaneColumnWidth, PaneColumnWidth});
    button->SetText(std::string(buttonText));
    button->SetFontSize(PaneFontSize);
    button->SetHorizontalOptions(PaneButtonLayoutOption);
    ShowAsTime(*startLabel);
    ShowAsTime(*stopLabel);
    grid->Add(button, {.Row = 0, .Column = 0});
    grid->Add(startLabel, {.Row = 0, .Column = 1});
    grid->Add(stopLabel, {.Row = 0, .Column = 2});
    pane.Add(grid);
}

}  // namespace

// The views come first, because the statements after it go through view fields that
// InitializeComponent fills. The lists have to be loaded before the page appears: ReloadDay, run
// on a fresh page's appearance, searches CatalogItems for the item of the newest entry.
DataEntryPage::DataEntryPage() {
    InitializeComponent();
    // Enabled again when a run of questions reaches its end, or when ReloadDay restores an
    // activity entry.
    ListToolbarItem->SetIsEnabled(false);
    Settings.LoadFromStore();
    UpdatePanes();
    // Read once: lists that a synchronisation brings reach the next page the menu opens.
    CatalogItems = data::LocalStore::LoadCatalogItems();
    // AskNextQuestion walks these by Position, counting up from 1, and takes the first gap as the
    // end. With positions 1, 2 and 4, step 3 finds nothing, so the run finishes and question 4 is
    // never asked.
    LookupItems = data::LocalStore::LoadLookupItems();
    // An unanswered slot adds an empty title to the answers line. With answers A and C in slots 1
    // and 3 only, ShowPickedItems builds "A, , C, " followed by more separators and trims it to
    // "A, , C".
    for (data::CatalogItem& item : PickedItems) item.Title = std::string();
}

// Both paths have to end in the same state: each view field set and each handler connected. A new
// view or event therefore needs its line here and in LoadLayoutAtRunTime.
void DataEntryPage::InitializeComponent() {
    if (tk::LayoutSources::HasDescription(PageTypeName)) {
        LoadLayoutAtRunTime();
        return;
    }
    // Registered in the order of the page's fields.
    ListToolbarItem = Make<tk::ToolbarItem>(*this, ListToolbarItemName);
    MainGrid = Make<tk::Grid>(*this, MainGridName);
    CodeRow = Make<tk::StackLayout>(*this, CodeRowName);
    CodeEntry = Make<tk::Entry>(*this, CodeEntryName);
    ItemRow = Make<tk::StackLayout>(*this, ItemRowName);
    ItemLabel = Make<tk::Label>(*this, ItemLabelName);
    PickedLabel = Make<tk::Label>(*this, PickedLabelName);
    PaneOne = Make<tk::StackLayout>(*this, PaneOneName);
    PaneOneStartLabel = Make<tk::Label>(*this, PaneOneStartLabelName);
    PaneOneStopLabel = Make<tk::Label>(*this, PaneOneStopLabelName);
    PaneTwo = Make<tk::StackLayout>(*this, PaneTwoName);
    PaneTwoStartLabel = Make<tk::Label>(*this, PaneTwoStartLabelName);
    PaneTwoStopLabel = Make<tk::Label>(*this, PaneTwoStopLabelName);
    PaneThree = Make<tk::StackLayout>(*this, PaneThreeName);
    PaneThreeStartLabel = Make<tk::Label>(*this, PaneThreeStartLabelName);
    PaneThreeStopLabel = Make<tk::Label>(*this, PaneThreeStopLabelName);
    // The buttons have no field on the page; these locals serve to set them up, connect them and
    // place them in the layout.
    const auto lookUpButton = Make<tk::Button>(*this, LookUpButtonName);
    const auto restartButton = Make<tk::Button>(*this, RestartButtonName);
    const auto paneOneButton = Make<tk::Button>(*this, PaneOneButtonName);
    const auto paneTwoButton = Make<tk::Button>(*this, PaneTwoButtonName);
    const auto paneThreeButton = Make<tk::Button>(*this, PaneThreeButtonName);

    SetTitle(std::string(EntryPageTitle));
    ListToolbarItem->SetText(std::string(ListToolbarText));
    ListToolbarItem->Clicked.Connect(this, &DataEntryPage::OpenRecordList);
    AddToolbarItem(ListToolbarItem);
    Appearing.Connect(this, &DataEntryPage::OnPageAppearing);
    Disappearing.Connect(this, &DataEntryPage::OnPageDisappearing);

    MainGrid->SetColumnWidths({MainColumnWidth});
    // Five heights for rows 0 to 4. The question picker goes into row 5, for which no height is
    // given here.
    MainGrid->SetRowHeights({MainRowHeight, MainRowHeight, MainRowHeight, MainRowHeight, MainRowHeight});

    // Row 0: the code and the look-up button.
    CodeRow->SetOrientation(tk::StackOrientation::Horizontal);
    CodeRow->SetMargin({5, 10, 5, 5});
    CodeRow->SetHorizontalOptions(RowLayoutOption);
    CodeEntry->SetHorizontalOptions(RowLayoutOption);
    lookUpButton->SetText(std::string(LookUpButtonText));
    lookUpButton->SetFontSize(EmphasisFontSize);
    lookUpButton->SetHorizontalOptions(ButtonLayoutOption);
    lookUpButton->Clicked.Connect(this, &DataEntryPage::LookUpCode);
    CodeRow->Add(CodeEntry);
    CodeRow->Add(lookUpButton);

    // Row 1: the current item, and the answers beside the button that asks the questions again.
    ItemRow->SetHorizontalOptions(RowLayoutOption);
    ItemLabel->SetText(std::string(LabelStartText));
    ItemLabel->SetBackgroundColor(ItemLabelBackground);
    ItemLabel->SetTextColor(CaptionTextColour);
    ItemLabel->SetFontSize(EmphasisFontSize);
    ItemLabel->SetHorizontalOptions(RowLayoutOption);
    auto answersLine = std::make_shared<tk::StackLayout>();
    answersLine->SetOrientation(tk::StackOrientation::Horizontal);
    answersLine->SetHorizontalOptions(RowLayoutOption);
    // Looks like a pane caption but holds changing text: the latest answer during a run of
    // questions, then the whole list of answers.
    ShowAsCaption(*PickedLabel, LabelStartText, EmphasisFontSize);
    restartButton->SetText(std::string(RestartButtonText));
    restartButton->SetHorizontalOptions(ButtonLayoutOption);
    restartButton->Clicked.Connect(this, &DataEntryPage::RestartQuestions);
    answersLine->Add(PickedLabel);
    answersLine->Add(restartButton);
    ItemRow->Add(ItemLabel);
    ItemRow->Add(answersLine);

    // Rows 2 to 4: the panes.
    BuildPane(*PaneOne, paneOneButton, PaneOneStartLabel, PaneOneStopLabel, PaneOneCaptionText, PaneOneButtonText);
    // BuildPane leaves the button unconnected, since each pane has a handler of its own.
    paneOneButton->Clicked.Connect(this, &DataEntryPage::SavePane1);
    // Panes 2 and 3 use one text for both the caption and the button.
    BuildPane(*PaneTwo, paneTwoButton, PaneTwoStartLabel, PaneTwoStopLabel, PaneTwoText, PaneTwoText);
    paneTwoButton->Clicked.Connect(this, &DataEntryPage::SavePane2);
    BuildPane(*PaneThree, paneThreeButton, PaneThreeStartLabel, PaneThreeStopLabel, PaneThreeText, PaneThreeText);
    paneThreeButton->Clicked.Connect(this, &DataEntryPage::SavePane3);

    // The question code relies on pickers being the last children of this grid: AskNextQuestion
    // inspects the last child, and OnItemPicked removes it. These five take indexes 0 to 4, so the
    // first picker gets index 5 and its answer removes index 5. A view added after a picker would
    // be removed in its place.
    MainGrid->Add(CodeRow, {.Row = 0, .Column = 0});
    MainGrid->Add(ItemRow, {.Row = 1, .Column = 0});
    MainGrid->Add(PaneOne, {.Row = 2, .Column = 0});
    MainGrid->Add(PaneTwo, {.Row = 3, .Column = 0});
    MainGrid->Add(PaneThree, {.Row = 4, .Column = 0});
    SetContent(MainGrid);
}

// The source has to be loaded before the first RequireView, which finds views by the names the
// description gives them. A single missing name throws, and the page is not constructed.
void DataEntryPage::LoadLayoutAtRunTime() {
    LoadLayoutFromSource(PageTypeName);
    ListToolbarItem = RequireView<tk::ToolbarItem>(*this, ListToolbarItemName);
    MainGrid = RequireView<tk::Grid>(*this, MainGridName);
    CodeRow = RequireView<tk::StackLayout>(*this, CodeRowName);
    CodeEntry = RequireView<tk::Entry>(*this, CodeEntryName);
    ItemRow = RequireView<tk::StackLayout>(*this, ItemRowName);
    ItemLabel = RequireView<tk::Label>(*this, ItemLabelName);
    PickedLabel = RequireView<tk::Label>(*this, PickedLabelName);
    PaneOne = RequireView<tk::StackLayout>(*this, PaneOneName);
    PaneOneStartLabel = RequireView<tk::Label>(*this, PaneOneStartLabelName);
    PaneOneStopLabel = RequireView<tk::Label>(*this, PaneOneStopLabelName);
    PaneTwo = RequireView<tk::StackLayout>(*this, PaneTwoName);
    PaneTwoStartLabel = RequireView<tk::Label>(*this, PaneTwoStartLabelName);
    PaneTwoStopLabel = RequireView<tk::Label>(*this, PaneTwoStopLabelName);
    PaneThree = RequireView<tk::StackLayout>(*this, PaneThreeName);
    PaneThreeStartLabel = RequireView<tk::Label>(*this, PaneThreeStartLabelName);
    PaneThreeStopLabel = RequireView<tk::Label>(*this, PaneThreeStopLabelName);
    // A description carries the views and their settings; events are connected here, in code.
    Appearing.Connect(this, &DataEntryPage::OnPageAppearing);
    Disappearing.Connect(this, &DataEntryPage::OnPageDisappearing);
    ListToolbarItem->Clicked.Connect(this, &DataEntryPage::OpenRecordList);
    // The buttons are looked up only to connect them, yet a description without one of them is
    // rejected just like one without a field's view.
    RequireView<tk::Button>(*this, LookUpButtonName)->Clicked.Connect(this, &DataEntryPage::LookUpCode);
    RequireView<tk::Button>(*this, RestartButtonName)->Clicked.Connect(this, &DataEntryPage::RestartQuestions);
    RequireView<tk::Button>(*this, PaneOneButtonName)->Clicked.Connect(this, &DataEntryPage::SavePane1);
    RequireView<tk::Button>(*this, PaneTwoButtonName)->Clicked.Connect(this, &DataEntryPage::SavePane2);
    RequireView<tk::Button>(*this, PaneThreeButtonName)->Clicked.Connect(this, &DataEntryPage::SavePane3);
}

// Hides all three panes and then shows those the flags call for, so the result does not depend on
// what was visible before. Code that changes ItemChosen or PaneOneRunning has to call this
// afterwards for the page to follow.
void DataEntryPage::UpdatePanes() {
    PaneOne->SetIsVisible(false);
    PaneThree->SetIsVisible(false);
    PaneTwo->SetIsVisible(false);
    if (ItemChosen) PaneOne->SetIsVisible(true);
    // PaneOneRunning stays set during an interruption, because SaveInterruption changes only the
    // flag of its own pane. That keeps the button that ends the interruption on the page.
    if (PaneOneRunning) {
        PaneThree->SetIsVisible(true);
        PaneTwo->SetIsVisible(true);
    }
}

// Has to be called after each change of CurrentItem, as nothing else refreshes the label. Title
// "Filing" and name "Office" give "Filing (Office)"; a missing part becomes empty, so an item with
// neither shows " ()".
void DataEntryPage::ShowCurrentItem() {
    ItemLabel->SetText(fmt::format(fmt::runtime(ItemLabelFormat), CurrentItem.Title.value_or(std::string()),
                                   CurrentItem.Name.value_or(std::string())));
}

}  // namespace quillmere::app
