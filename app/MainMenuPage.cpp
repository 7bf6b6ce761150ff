#include "app/MainMenuPage.h"

#include <stdexcept>
#include <string>

#include "app/DataEntryPage.h"
#include "app/SettingsPage.h"
#include "data/LocalStore.h"
#include "toolkit/EmbeddedResources.h"

namespace quillmere::app {
namespace {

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
    Settings.LoadFromStore();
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
