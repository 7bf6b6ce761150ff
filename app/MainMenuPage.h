#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/AppSettings.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Event.h"
#include "toolkit/Image.h"

namespace quillmere::data {
struct SyncOutcome;
}

namespace quillmere::app {

// The root page: a picture and three buttons that are always available (data entry, settings,
// synchronisation). Its layout comes from the run-time description "MainMenuPage". Building it is
// where the local database is set up, so it is built exactly once, at launch; the user is told on
// screen when a damaged database file was kept aside, and, on every page, when nothing can be
// stored. While a synchronisation runs the menu says which step runs and takes no input; it ends
// with one line on how the run went, which stays until the next run or until another page opens.
class MainMenuPage : public toolkit::ContentPage {
  public:
    // The picture is the last embedded resource whose name ends with this text (case-sensitive).
    static constexpr std::string_view MenuImageSuffix = "menu-picture.png";

    // Names of the views that the layout description must hold.
    static constexpr std::string_view MenuImageName = "MenuImage";
    static constexpr std::string_view DataEntryButtonName = "DataEntryButton";
    static constexpr std::string_view SettingsButtonName = "SettingsButton";
    static constexpr std::string_view SyncButtonName = "SyncButton";

    // Loads the layout, chooses the picture, opens the local database, tells how that went and loads
    // Settings. Never fails for the database's sake.
    MainMenuPage();

    // The one line a synchronisation leaves on the menu: how each of its steps ended, short enough to
    // fit a window as narrow as a phone held upright. It names no value that was sent.
    static std::string SyncResultLine(const data::SyncOutcome& run);

    // This page's copy of the stored settings, loaded when the page is built and again each time it
    // appears, so that the synchronisation sends the settings saved last.
    data::AppSettings Settings;

  private:
    void InitializeComponent();
    void ShowMenuImage();
    void TellStoreSetUp();
    void LoadSettings();
    void OnPageAppearing(toolkit::Element& sender, const toolkit::EventArgs& args);

    // Click handlers; each ignores its sender and arguments.
    void OpenDataEntryPage(toolkit::Element& sender, const toolkit::EventArgs& args);
    void OpenSettingsPage(toolkit::Element& sender, const toolkit::EventArgs& args);
    // Uploads the history and downloads the two lists (defined with the synchronisation).
    void SyncWithServer(toolkit::Element& sender, const toolkit::EventArgs& args);

    std::shared_ptr<toolkit::Image> MenuImage;
    std::shared_ptr<toolkit::Button> DataEntryButton;
    std::shared_ptr<toolkit::Button> SettingsButton;
    std::shared_ptr<toolkit::Button> SyncButton;
    // The standing notice this page put up because the settings could not be read; empty when none.
    std::string settingsNotice_;
};

}  // namespace quillmere::app
