/*
 * Opens the settings page from the main menu, as a user would, and checks its two codes and its
 * saving against the stored record. Values run from the store into the page and its entries, and
 * on Save back into the store, from where the menu reads its own copy again. The access code swaps
 * the code row for the form, while the maintenance code runs database statements and leaves the
 * form hidden. The store is shared by the whole process, so setup writes codes and settings and
 * closes it before the menu is built, and teardown drops the window before closing it.
 */
#include "app/SettingsPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/CodeStore.h"
#include "app/MainMenuPage.h"
#include "data/LocalStore.h"
#include "tests/support/TempFolder.h"
#include "toolkit/Button.h"
#include "toolkit/Entry.h"
#include "toolkit/Grid.h"
#include "toolkit/Label.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"

namespace quillmere::app {
namespace {

namespace tk = quillmere::toolkit;
using testing::TempFolder;
using Names = SettingsPage;

constexpr std::string_view AccessCode = "4711";
constexpr std::string_view MaintenanceCode = "0815";

// Makes a new record on each call, which tests may change into their expected one. The page has
// entries for 1, 2 and 5; the other three show whether Save carries along what it cannot edit,
// with 4 as an empty text that must not turn into a missing one.
data::AppSettings StoredSettings() {
    data::AppSettings settings;
    settings.Setting1 = "account-1";
    settings.Setting2 = std::nullopt;  // a stored NULL: must stay missing, not become the empty text
    settings.Setting3 = "three";
    settings.Setting4 = "";
    settings.Setting5 = "mark-5";
    settings.Setting6 = "six";
    return settings;
}

// Compares field by field, so a failure names the setting that differs. A field added to
// AppSettings has to be added here, or a change to it goes unnoticed.
void ExpectSettings(const data::AppSettings& actual, const data::AppSettings& expected) {
    EXPECT_EQ(actual.Setting1, expected.Setting1);
    EXPECT_EQ(actual.Setting2, expected.Setting2);
    EXPECT_EQ(actual.Setting3, expected.Setting3);
    EXPECT_EQ(actual.Setting4, expected.Setting4);
    EXPECT_EQ(actual.Setting5, expected.Setting5);
    EXPECT_EQ(actual.Setting6, expected.Setting6);
}

// Whether the maintenance statements ran: they leave the query planner's statistics table behind.
bool MaintenanceRan() {
    // The table stays once it exists, so a test that expects the maintenance to run checks for
    // false before it enters the code. An open database is needed.
    return data::LocalStore::Database()->ExecuteSqlScalar<std::int32_t>(
               "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'") > 0;
}

// Saving has to replace the record; a second row would mean that it was added.
std::int32_t StoredSettingsRows() {
    return data::LocalStore::Database()->ExecuteSqlScalar<std::int32_t>("SELECT count(*) FROM AppSettings");
}

// Stored settings and both codes in a fresh folder, and the menu of a launched application, from
// which every test opens its settings page as the user would.
class SettingsPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Closes a store that something earlier in the process may have left open, so that Open
        // below starts with this test's folder.
        data::LocalStore::CloseForTesting();
        tk::Initialize();
        ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, AccessCode));
        ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, MaintenanceCode));
        data::LocalStore::Open();
        data::LocalStore::SaveSettings(StoredSettings());
        data::LocalStore::CloseForTesting();
        Menu = std::make_shared<MainMenuPage>();
        Navigation = std::make_shared<tk::NavigationPage>(Menu);
        Window = std::make_unique<tk::Window>(Navigation);
        Window->Resize(420, 640);
        Window->Show();
    }
    void TearDown() override {
        // The window goes while the pages it shows still exist; events left over run last, when
        // the store is closed.
        Window.reset();
        data::LocalStore::CloseForTesting();
        tk::ProcessEvents();
    }

    std::shared_ptr<SettingsPage> OpenSettings() {
        Menu->FindByName<tk::Button>(MainMenuPage::SettingsButtonName)->SendClicked();
        auto page = std::dynamic_pointer_cast<SettingsPage>(Navigation->CurrentPage());
        EXPECT_NE(page, nullptr);
        return page;
    }
    template <class T>
    static std::shared_ptr<T> View(const SettingsPage& page, std::string_view name) {
        auto view = page.FindByName<T>(name);
        EXPECT_NE(view, nullptr) << name;
        return view;
    }
    static void EnterCode(const SettingsPage& page, std::optional<std::string_view> code) {
        // No code leaves the entry untouched, which differs from typing an empty text.
        if (code) View<tk::Entry>(page, Names::CodeEntryName)->SetTextAsUser(*code);
        View<tk::Button>(page, Names::CodeButtonName)->SendClicked();
    }
    static bool FormShown(const SettingsPage& page) {
        const bool form = View<tk::Grid>(page, Names::SettingsGridName)->IsVisible();
        // Compares two visibilities, so it fails both when neither shows and when both do; each
        // call thus checks the swap as well.
        EXPECT_NE(form, View<tk::Grid>(page, Names::CodeRowName)->IsVisible())
            << "exactly one of code row and form";
        return form;
    }

    const TempFolder Folder;
    std::shared_ptr<MainMenuPage> Menu;
    std::shared_ptr<tk::NavigationPage> Navigation;
    std::unique_ptr<tk::Window> Window;
};

TEST_F(SettingsPageTest, ANewPageShowsOnlyTheCodeRowWithTheStoredValuesBehindIt) {
    const auto page = OpenSettings();
    EXPECT_EQ(page->Title(), "Settings");
    EXPECT_FALSE(FormShown(*page));
    const auto code = View<tk::Entry>(*page, Names::CodeEntryName);
    EXPECT_TRUE(code->IsPassword());
    EXPECT_EQ(code->Text(), std::nullopt);
    EXPECT_EQ(View<tk::Entry>(*page, Names::Setting1EntryName)->Text(), "account-1");
    EXPECT_EQ(View<tk::Entry>(*page, Names::Setting2EntryName)->Text(), std::nullopt);
    EXPECT_EQ(View<tk::Entry>(*page, Names::Setting5EntryName)->Text(), "mark-5");
    ExpectSettings(page->Settings, StoredSettings());
}

TEST_F(SettingsPageTest, AWrongCodeChangesNothingAndTheRightCodeThenOpensTheForm) {
    const auto page = OpenSettings();
    const auto code = View<tk::Entry>(*page, Names::CodeEntryName);
    // Nothing typed yet, then texts that only resemble a code.
    for (const std::optional<std::string_view> wrong :
         {std::optional<std::string_view>(), {"4712"}, {""}, {"   "}, {"47 11"}, {"04711"}, {"4711x"}}) {
        SCOPED_TRACE(wrong.value_or("<nothing typed>"));
        // The case without typing has to come first, as a refused code stays in the entry and
        // would be sent again.
        EnterCode(*page, wrong);
        EXPECT_FALSE(FormShown(*page));
        EXPECT_EQ(code->Text().value_or("<none>"), wrong.value_or("<none>"));
    }
    EXPECT_FALSE(MaintenanceRan());

    // Blanks around the code are ignored, while the blank inside a code was refused above.
    EnterCode(*page, "  4711 ");
    EXPECT_TRUE(FormShown(*page));
    EXPECT_FALSE(MaintenanceRan());
    ExpectSettings(data::LocalStore::LoadSettings(), StoredSettings());
}

TEST_F(SettingsPageTest, TheMaintenanceCodeRunsTheMaintenanceAndKeepsTheFormHidden) {
    const auto page = OpenSettings();
    ASSERT_FALSE(MaintenanceRan());
    EnterCode(*page, MaintenanceCode);
    EXPECT_TRUE(MaintenanceRan());
    EXPECT_FALSE(FormShown(*page));
    EXPECT_EQ(View<tk::Entry>(*page, Names::CodeEntryName)->Text(), MaintenanceCode);
    ExpectSettings(data::LocalStore::LoadSettings(), StoredSettings());

    EnterCode(*page, AccessCode);
    EXPECT_TRUE(FormShown(*page));
}

TEST_F(SettingsPageTest, TheAccessCodeWinsWhenBothCodesAreTheSame) {
    // Replaces the maintenance code from SetUp. With both equal, the access check has to come
    // first, or the form could not be opened at all.
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, AccessCode));
    const auto page = OpenSettings();
    EnterCode(*page, AccessCode);
    EXPECT_TRUE(FormShown(*page));
    EXPECT_FALSE(MaintenanceRan());
}

TEST_F(SettingsPageTest, SaveStoresTheThreeEditedValuesAsTypedKeepsTheRestAndCloses) {
    const auto page = OpenSettings();
    EnterCode(*page, AccessCode);
    ASSERT_TRUE(FormShown(*page));
    // Unlike a code, a setting keeps its outer blanks.
    View<tk::Entry>(*page, Names::Setting1EntryName)->SetTextAsUser("  account 2 ");
    View<tk::Entry>(*page, Names::Setting2EntryName)->SetTextAsUser("key-2");
    View<tk::Entry>(*page, Names::Setting5EntryName)->SetTextAsUser("");
    View<tk::Button>(*page, Names::SaveButtonName)->SendClicked();

    data::AppSettings expected = StoredSettings();
    expected.Setting1 = "  account 2 ";
    expected.Setting2 = "key-2";
    expected.Setting5 = "";
    ExpectSettings(data::LocalStore::LoadSettings(), expected);
    EXPECT_EQ(StoredSettingsRows(), 1);
    EXPECT_EQ(Navigation->CurrentPage(), Menu);
    // Depth 1 leaves just the menu, so the page was popped and no second menu pushed.
    EXPECT_EQ(Navigation->StackDepth(), 1);
    // The menu reads its copy again as it appears: the synchronisation sends the saved values.
    ExpectSettings(Menu->Settings, expected);

    // The next page loads the saved values, behind the code again.
    const auto next = OpenSettings();
    EXPECT_FALSE(FormShown(*next));
    EXPECT_EQ(View<tk::Entry>(*next, Names::Setting1EntryName)->Text(), "  account 2 ");
}

TEST_F(SettingsPageTest, SavingUnchangedEntriesWritesTheLoadedRecordBack) {
    const auto page = OpenSettings();
    EnterCode(*page, AccessCode);
    View<tk::Button>(*page, Names::SaveButtonName)->SendClicked();
    // Setting2 is the telling one: its untouched entry has no text, and has to be written as NULL
    // again.
    ExpectSettings(data::LocalStore::LoadSettings(), StoredSettings());
    EXPECT_EQ(StoredSettingsRows(), 1);
    EXPECT_EQ(Navigation->StackDepth(), 1);
}

TEST_F(SettingsPageTest, LeavingWithTheBackButtonStoresNothing) {
    const auto page = OpenSettings();
    EnterCode(*page, AccessCode);
    View<tk::Entry>(*page, Names::Setting1EntryName)->SetTextAsUser("changed");
    ASSERT_TRUE(Navigation->PressBackButton());
    ExpectSettings(data::LocalStore::LoadSettings(), StoredSettings());
}

TEST_F(SettingsPageTest, WithoutADatabaseTheEntriesAreEmptyAndSaveStillCloses) {
    // SetUp has already started the menu on a working store, so window and store are taken down
    // and built again below.
    Window.reset();
    data::LocalStore::CloseForTesting();
    const auto file = Folder.Path() / "not-a-folder";
    // A plain file where the data folder should be: no folder can be made beneath it, so the store
    // cannot open. The temporary stream is closed at the end of the statement, before the path is
    // used.
    std::ofstream(file) << "x";
    ::setenv("XDG_DATA_HOME", file.c_str(), 1);
    Menu = std::make_shared<MainMenuPage>();
    Navigation = std::make_shared<tk::NavigationPage>(Menu);
    Window = std::make_unique<tk::Window>(Navigation);
    Window->Show();
    ASSERT_EQ(data::LocalStore::Database(), nullptr);

    const auto page = OpenSettings();
    // Without a record to load, this setting is an empty text, not a missing one.
    EXPECT_EQ(View<tk::Entry>(*page, Names::Setting1EntryName)->Text(), "");
    EnterCode(*page, MaintenanceCode);  // the maintenance does nothing without a database
    EnterCode(*page, AccessCode);
    ASSERT_TRUE(FormShown(*page));
    View<tk::Entry>(*page, Names::Setting1EntryName)->SetTextAsUser("lost");
    View<tk::Button>(*page, Names::SaveButtonName)->SendClicked();
    EXPECT_EQ(Navigation->CurrentPage(), Menu);
}

TEST_F(SettingsPageTest, ARunTimeLayoutDescriptionStandsInForTheBuiltTree) {
    // A local object withdraws the description even if an ASSERT leaves the test early, so later
    // tests get the built tree again. It is made before the page is opened.
    struct Registration {
        Registration() { tk::LayoutSources::Register("SettingsPage", ":/fixtures/SettingsPage.ui"); }
        ~Registration() { tk::LayoutSources::Unregister("SettingsPage"); }
    } registration;

    const auto page = OpenSettings();
    EXPECT_EQ(page->Title(), "Settings from a description");
    EXPECT_EQ(View<tk::Label>(*page, Names::Setting5LabelName)->Text(), "Mark");
    EXPECT_FALSE(FormShown(*page));
    EXPECT_EQ(View<tk::Entry>(*page, Names::Setting1EntryName)->Text(), "account-1");

    EnterCode(*page, "4712");
    EXPECT_FALSE(FormShown(*page));
    EnterCode(*page, AccessCode);
    ASSERT_TRUE(FormShown(*page));
    View<tk::Entry>(*page, Names::Setting5EntryName)->SetTextAsUser("mark-6");
    View<tk::Button>(*page, Names::SaveButtonName)->SendClicked();
    EXPECT_EQ(data::LocalStore::LoadSettings().Setting5, "mark-6");
    EXPECT_EQ(Navigation->CurrentPage(), Menu);
}

TEST_F(SettingsPageTest, ScreenshotsOfTheCodeRowAndOfTheOpenForm) {
    auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    const auto page = OpenSettings();
    // Half a code, so that the picture shows a password entry with something in it.
    View<tk::Entry>(*page, Names::CodeEntryName)->SetTextAsUser("47");
    EXPECT_TRUE(Window->SaveScreenshot((folder / "settings-code.png").string()));
    EnterCode(*page, AccessCode);
    ASSERT_TRUE(FormShown(*page));
    EXPECT_TRUE(Window->SaveScreenshot((folder / "settings-form.png").string()));
}

}  // namespace
}  // namespace quillmere::app
