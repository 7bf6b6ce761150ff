#include "app/MainMenuPage.h"

#include <exception>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "app/DataEntryPage.h"
#include "app/SettingsPage.h"
#include "app/StoreNotices.h"
#include "data/LocalStore.h"
#include "toolkit/EmbeddedResources.h"
#include "toolkit/Notices.h"

namespace quillmere::app {
namespace {

constexpr std::string_view SettingsUnreadableNoticeFormat = "The stored settings could not be read: {0}.";

// A view that the layout description must hold; a description without it is a broken build.
template <class T>
std::shared_ptr<T> RequireView(const toolkit::ContentPage& page, std::string_view name) {
    auto view = page.FindByName<T>(name);
    if (!view) throw std::runtime_error("the menu layout has no view named " + std::string(name));
    return view;
}

}  // namespace

MainMenuPage::MainMenuPage() {
    InitializeComponent();
    ShowMenuImage();
    data::LocalStore::Open();
    TellStoreSetUp();
    LoadSettings();
    Appearing.Connect(this, &MainMenuPage::OnPageAppearing);
}

void MainMenuPage::LoadSettings() {
    try {
        data::AppSettings loaded;
        loaded.LoadFromStore();
        Settings = std::move(loaded);
        if (!settingsNotice_.empty() && toolkit::Notices::Standing() == settingsNotice_) {
            toolkit::Notices::ShowStanding({});
        }
        settingsNotice_.clear();
    } catch (const std::exception& failure) {
        // The menu must come up whatever the database holds; a synchronisation sends empty values.
        Settings = data::AppSettings();
        toolkit::Notices::ShowStanding(fmt::format(fmt::runtime(SettingsUnreadableNoticeFormat), failure.what()));
        settingsNotice_ = toolkit::Notices::Standing();
    }
    // A damaged file found at the start, or by reading the settings, is told once.
    TellStoreChanges();
}

// Settings saved on the settings page reach this copy when that page pops back to the menu.
void MainMenuPage::OnPageAppearing(toolkit::Element&, const toolkit::EventArgs&) { LoadSettings(); }

void MainMenuPage::TellStoreSetUp() {
    const data::StoreSetUp& setUp = data::LocalStore::LastSetUp();
    toolkit::Notices::ShowStanding(setUp.CanStore ? std::string() : CannotStoreNotice(setUp.Failure));
}

void MainMenuPage::InitializeComponent() {
    LoadLayoutFromSource("MainMenuPage");
    MenuImage = RequireView<toolkit::Image>(*this, MenuImageName);
    DataEntryButton = RequireView<toolkit::Button>(*this, DataEntryButtonName);
    SettingsButton = RequireView<toolkit::Button>(*this, SettingsButtonName);
    SyncButton = RequireView<toolkit::Button>(*this, SyncButtonName);
    DataEntryButton->Clicked.Connect(this, &MainMenuPage::OpenDataEntryPage);
    SettingsButton->Clicked.Connect(this, &MainMenuPage::OpenSettingsPage);
    SyncButton->Clicked.Connect(this, &MainMenuPage::SyncWithServer);
}

void MainMenuPage::ShowMenuImage() {
    std::string name;
    for (const std::string& resource : toolkit::EmbeddedResourceNames()) {
        if (resource.ends_with(MenuImageSuffix)) name = resource;
    }
    if (name.empty()) return;
    MenuImage->SetSource(toolkit::ImageSource::FromResource(name));
    MenuImage->SetAspect(toolkit::Aspect::AspectFit);
}

void MainMenuPage::OpenDataEntryPage(toolkit::Element&, const toolkit::EventArgs&) {
    PushAsync(std::make_shared<DataEntryPage>());
}

void MainMenuPage::OpenSettingsPage(toolkit::Element&, const toolkit::EventArgs&) {
    PushAsync(std::make_shared<SettingsPage>());
}

}  // namespace quillmere::app
