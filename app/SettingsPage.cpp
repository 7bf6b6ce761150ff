/*
 * Builds a form that stays hidden until a code is accepted, and carries three setting values from
 * the store to the entries and back. The constructor lays out the views first, either in code or
 * from a run-time description, and both ways leave the same fields filled and the same two click
 * handlers connected. It then loads the settings and copies them into the entries, so the form is
 * already filled when a click reveals it. From then on the entries hold the edits, and the
 * settings object changes only when the user saves.
 */
#include "app/SettingsPage.h"

#include <stdexcept>
#include <string>

#include "app/CodeStore.h"
#include "app/PageSettings.h"
#include "app/TextTransform.h"
#include "data/LocalStore.h"
#include "toolkit/LayoutSources.h"

namespace quillmere::app {
namespace {

constexpr std::string_view PageTypeName = "SettingsPage";

constexpr std::string_view SettingsTitle = "Settings";
constexpr std::string_view CodeButtonText = "Unlock";
constexpr std::string_view Setting1LabelText = "Account";
constexpr std::string_view Setting2LabelText = "Service key";
constexpr std::string_view Setting5LabelText = "Upload mark";
constexpr std::string_view SaveButtonText = "Save";

// The code entry takes the room the button leaves; the form's labels and entries share the width
// equally, so the three entries line up whatever their labels' lengths.
constexpr toolkit::GridLength CodeColumnWidth = toolkit::GridLength::Star();
constexpr toolkit::GridLength CodeButtonColumnWidth = toolkit::GridLength::Auto();
// Used for both columns of the form: two equal star shares give labels and entries half the width
// each, so a 400-wide grid splits 200 to 200.
constexpr toolkit::GridLength SettingsColumnWidth = toolkit::GridLength::Star();

// Creates a view and registers it at once, so a view built in code can be found by the same name
// as one from a layout description.
template <class T>
std::shared_ptr<T> Make(toolkit::ContentPage& page, std::string_view name) {
    auto view = std::make_shared<T>();
    page.RegisterName(std::string(name), view);
    return view;
}

// Throwing here ends the page's construction with the missing name in the message, instead of
// leaving a null field for a later call to dereference.
template <class T>
std::shared_ptr<T> RequireView(const toolkit::ContentPage& page, std::string_view name) {
    auto view = page.FindByName<T>(name);
    if (!view) throw std::runtime_error("the settings layout has no view named " + std::string(name));
    return view;
}

// A typed code that is still missing counts as the empty text, which matches no code.
std::string TypedCode(const toolkit::Entry& entry) {
    return TransformText(entry.Text().value_or(std::string()));
}

}  // namespace

// The order matters: the entries exist only after InitializeComponent, and Settings holds the
// stored values only after LoadFromStore.
SettingsPage::SettingsPage() {
    InitializeComponent();
    Settings.LoadFromStore();
    Setting1Entry->SetText(Settings.Setting1);
    Setting2Entry->SetText(Settings.Setting2);
    Setting5Entry->SetText(Settings.Setting5);
}

void SettingsPage::InitializeComponent() {
    // Tested before any view is made, so a description replaces the built-in layout entirely and
    // no name is registered by both paths.
    if (toolkit::LayoutSources::HasDescription(PageTypeName)) {
        LoadLayoutAtRunTime();
        return;
    }
    // Registered in the order of the page's fields, as the run-time path finds them.
    CodeRow = Make<toolkit::Grid>(*this, CodeRowName);
    CodeEntry = Make<toolkit::Entry>(*this, CodeEntryName);
    CodeButton = Make<toolkit::Button>(*this, CodeButtonName);
    SettingsGrid = Make<toolkit::Grid>(*this, SettingsGridName);
    Setting1Label = Make<toolkit::Label>(*this, Setting1LabelName);
    Setting1Entry = Make<toolkit::Entry>(*this, Setting1EntryName);
    Setting2Label = Make<toolkit::Label>(*this, Setting2LabelName);
    Setting2Entry = Make<toolkit::Entry>(*this, Setting2EntryName);
    Setting5Label = Make<toolkit::Label>(*this, Setting5LabelName);
    Setting5Entry = Make<toolkit::Entry>(*this, Setting5EntryName);
    SaveButton = Make<toolkit::Button>(*this, SaveButtonName);

    SetTitle(std::string(SettingsTitle));
    // Only arranges the code row above the form; nothing refers to it later, so it gets neither a
    // field nor a registered name.
    auto outer = std::make_shared<toolkit::Grid>();
    // Rows take their content's height; the page's spare height stays below the form instead of
    // being shared out between rows that were not asked to stretch.
    outer->SetVerticalOptions(toolkit::LayoutOptions::Start);
    outer->SetColumnWidths({MainColumnWidth});
    outer->SetRowHeights({MainRowHeight, MainRowHeight});

    CodeRow->SetHorizontalOptions(RowLayoutOption);
    CodeRow->SetRowHeights({MainRowHeight});
    CodeRow->SetColumnWidths({CodeColumnWidth, CodeButtonColumnWidth});
    CodeEntry->SetMargin({5, 10, 5, 10});
    CodeEntry->SetIsPassword(true);
    CodeEntry->SetHorizontalOptions(RowLayoutOption);
    CodeRow->Add(CodeEntry, {.Row = 0, .Column = 0});
    CodeButton->SetText(std::string(CodeButtonText));
    CodeButton->SetMargin({5, 10, 10, 10});
    CodeButton->SetHorizontalOptions(ButtonLayoutOption);
    CodeRow->Add(CodeButton, {.Row = 0, .Column = 1});
    CodeButton->Clicked.Connect(this, &SettingsPage::CheckAccessCode);

    // CheckAccessCode makes the form visible. The constructor fills its entries regardless, so
    // revealing it needs no further loading.
    SettingsGrid->SetIsVisible(false);
    // Keeps the labels and the entries' edges off the window's edges.
    SettingsGrid->SetMargin({10, 10, 10, 0});
    SettingsGrid->SetHorizontalOptions(RowLayoutOption);
    // Three rows for the settings and a fourth for the button. Another setting needs one more
    // height here and a higher row number for SaveButton.
    SettingsGrid->SetRowHeights({MainRowHeight, MainRowHeight, MainRowHeight, MainRowHeight});
    SettingsGrid->SetColumnWidths({SettingsColumnWidth, SettingsColumnWidth});
    const auto addRow = [this](const std::shared_ptr<toolkit::Label>& label, std::string_view text,
                               const std::shared_ptr<toolkit::Entry>& entry, int row) {
        label->SetFontSize(EmphasisFontSize);
        label->SetText(std::string(text));
        SettingsGrid->Add(label, {.Row = row, .Column = 0});
        entry->SetFontSize(EmphasisFontSize);
        entry->SetHorizontalOptions(RowLayoutOption);
        SettingsGrid->Add(entry, {.Row = row, .Column = 1});
    };
    addRow(Setting1Label, Setting1LabelText, Setting1Entry, 0);
    addRow(Setting2Label, Setting2LabelText, Setting2Entry, 1);
    addRow(Setting5Label, Setting5LabelText, Setting5Entry, 2);
    SaveButton->SetMargin({10, 20, 10, 20});
    SaveButton->SetHorizontalOptions(TimeLabelLayoutOption);
    SaveButton->Clicked.Connect(this, &SettingsPage::Save);
    SaveButton->SetText(std::string(SaveButtonText));
    SaveButton->SetFontSize(EmphasisFontSize);
    // Spans both columns so that the button is centred under the whole form and not under the
    // labels alone.
    SettingsGrid->Add(SaveButton, {.Row = 3, .Column = 0, .ColumnSpan = 2});

    outer->Add(CodeRow, {.Row = 0, .Column = 0});
    outer->Add(SettingsGrid, {.Row = 1, .Column = 0});
    SetContent(outer);
}

// Loading comes first because the lookups search the names it brings in. Title, texts, margins and
// the form's initial visibility are not set on this path, so they have to come from the
// description.
void SettingsPage::LoadLayoutAtRunTime() {
    LoadLayoutFromSource(PageTypeName);
    CodeRow = RequireView<toolkit::Grid>(*this, CodeRowName);
    CodeEntry = RequireView<toolkit::Entry>(*this, CodeEntryName);
    CodeButton = RequireView<toolkit::Button>(*this, CodeButtonName);
    SettingsGrid = RequireView<toolkit::Grid>(*this, SettingsGridName);
    Setting1Label = RequireView<toolkit::Label>(*this, Setting1LabelName);
    Setting1Entry = RequireView<toolkit::Entry>(*this, Setting1EntryName);
    Setting2Label = RequireView<toolkit::Label>(*this, Setting2LabelName);
    Setting2Entry = RequireView<toolkit::Entry>(*this, Setting2EntryName);
    Setting5Label = RequireView<toolkit::Label>(*this, Setting5LabelName);
    Setting5Entry = RequireView<toolkit::Entry>(*this, Setting5EntryName);
    SaveButton = RequireView<toolkit::Button>(*this, SaveButtonName);
    // A description carries views and their settings; the toolkit connects events in code only.
    CodeButton->Clicked.Connect(this, &SettingsPage::CheckAccessCode);
    SaveButton->Clicked.Connect(this, &SettingsPage::Save);
}

// A text that matches neither code changes nothing: the row stays and the user can try again.
void SettingsPage::CheckAccessCode(toolkit::Element&, const toolkit::EventArgs&) {
    // The access code is tried first, so it wins when both codes are set to the same text.
    if (CodeStore::Matches(CodeKind::Access, TypedCode(*CodeEntry))) {
        // Both switches belong together, as the row and the form take turns on screen. Nothing in
        // this class switches them back.
        CodeRow->SetIsVisible(false);
        SettingsGrid->SetIsVisible(true);
        return;
    }
    if (CodeStore::Matches(CodeKind::Maintenance, TypedCode(*CodeEntry))) {
        data::LocalStore::RunResetStatements();
    }
}

// Copies the entries' texts into Settings unchanged; an entry without a text passes that absence
// on and does not keep the loaded value.
void SettingsPage::Save(toolkit::Element&, const toolkit::EventArgs&) {
    Settings.Setting2 = Setting2Entry->Text();
    Settings.Setting1 = Setting1Entry->Text();
    Settings.Setting5 = Setting5Entry->Text();
    // Stored before the page is popped: should SaveSettings throw, PopAsync is not reached.
    data::LocalStore::SaveSettings(Settings);
    PopAsync();
}

}  // namespace quillmere::app
