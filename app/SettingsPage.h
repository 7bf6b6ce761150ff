#pragma once

#include <memory>
#include <string_view>

#include "data/AppSettings.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Event.h"
#include "toolkit/Grid.h"
#include "toolkit/Label.h"

namespace quillmere::app {

// Edits the three user-editable settings: Setting1 and Setting2 (sent with every form post) and
// Setting5 (the upload mark). A new page shows only the code row; the access code turns it into the
// form for the rest of the page's life, the maintenance code runs the database maintenance instead
// (LocalStore::RunResetStatements) and changes nothing on screen. Save stores the edited values and
// pops the page; leaving with the back button stores nothing.
class SettingsPage : public toolkit::ContentPage {
  public:
    // Names of the views in the page's name scope (and in a run-time layout description).
    static constexpr std::string_view CodeRowName = "CodeRow";
    static constexpr std::string_view CodeEntryName = "CodeEntry";
    static constexpr std::string_view CodeButtonName = "CodeButton";
    static constexpr std::string_view SettingsGridName = "SettingsGrid";
    static constexpr std::string_view Setting1LabelName = "Setting1Label";
    static constexpr std::string_view Setting1EntryName = "Setting1Entry";
    static constexpr std::string_view Setting2LabelName = "Setting2Label";
    static constexpr std::string_view Setting2EntryName = "Setting2Entry";
    static constexpr std::string_view Setting5LabelName = "Setting5Label";
    static constexpr std::string_view Setting5EntryName = "Setting5Entry";
    static constexpr std::string_view SaveButtonName = "SaveButton";

    // Builds the view tree (or loads the run-time description "SettingsPage" when the toolkit's
    // layout sources supply one), loads Settings and fills the three entries from it.
    SettingsPage();

    // This page's own copy of the stored settings; Save writes it back whole, so the three fields
    // this page does not edit keep the values they were loaded with.
    data::AppSettings Settings;

  private:
    void InitializeComponent();
    void LoadLayoutAtRunTime();

    // Click handlers; each ignores its sender and arguments.
    void CheckAccessCode(toolkit::Element& sender, const toolkit::EventArgs& args);
    void Save(toolkit::Element& sender, const toolkit::EventArgs& args);

    std::shared_ptr<toolkit::Grid> CodeRow;
    std::shared_ptr<toolkit::Entry> CodeEntry;
    std::shared_ptr<toolkit::Button> CodeButton;
    std::shared_ptr<toolkit::Grid> SettingsGrid;
    std::shared_ptr<toolkit::Label> Setting1Label;
    std::shared_ptr<toolkit::Entry> Setting1Entry;
    std::shared_ptr<toolkit::Label> Setting2Label;
    std::shared_ptr<toolkit::Entry> Setting2Entry;
    std::shared_ptr<toolkit::Label> Setting5Label;
    std::shared_ptr<toolkit::Entry> Setting5Entry;
    std::shared_ptr<toolkit::Button> SaveButton;
};

}  // namespace quillmere::app
