#include "app/ProgramEntry.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "app/AppDelegate.h"
#include "app/CodeStore.h"
#include "app/DataEntryPageHeld.h"
#include "data/DocumentsFolderLock.h"
#include "toolkit/ApplicationHost.h"
#include "toolkit/EmbeddedResources.h"
#include "toolkit/MessageWindow.h"

QUILLMERE_DECLARE_RESOURCES(app);

namespace quillmere::app {
namespace {

constexpr std::string_view ProgramTitle = "Quillmere";

// Says, on standard error and where there is a display in a message window, that another copy of the
// program uses `folder`.
void TellAnotherCopyRuns(int argc, char** argv, const std::string& folder) {
    std::cerr << "quillmere: another copy of the program is running on the documents folder " << folder
              << "; only one may use it at a time, so this one ends without changing anything" << std::endl;
    const std::string text =
        "Quillmere is already running.\n\nOnly one copy of the program can use its documents "
        "folder at a time:\n" +
        folder +
        "\n\nSwitch to the window that is open already. This copy ends without changing "
        "anything.";
    toolkit::ShowMessageWindow(argc, argv, ProgramTitle, text);
}

}  // namespace

int ProgramEntry::Main(int argc, char** argv) {
    if (argc >= 2) {
        const std::string_view command = argv[1];
        const bool access = command == "--set-access-code";
        if (access || command == "--set-maintenance-code") {
            if (argc > 2) {
                std::cerr << "quillmere: " << command
                          << " takes no argument; it reads the code from standard input\n";
                return EXIT_FAILURE;
            }
            // The codes file has a lock of its own: a code can be set while the program runs.
            return CodeStore::SetCodeFromStandardInput(access ? CodeKind::Access : CodeKind::Maintenance);
        }
    }
    // Held until the program has made its last try to store what it holds: two copies on one folder
    // would each replace the days that the other stored.
    const data::DocumentsFolderLock lock = data::DocumentsFolderLock::Take();
    if (lock.Result() == data::DocumentsFolderLock::Outcome::HeldByAnother) {
        TellAnotherCopyRuns(argc, argv, lock.Folder());
        return EXIT_FAILURE;
    }
    if (lock.Result() == data::DocumentsFolderLock::Outcome::CannotBeTaken) {
        std::cerr << "quillmere: it cannot be made sure that no other copy of the program uses the documents "
                     "folder "
                  << lock.Folder() << ": " << lock.Failure() << "; the program starts all the same"
                  << std::endl;
    }
    // The resources live in a static library; without this reference the linker would drop them.
    QUILLMERE_INIT_RESOURCES(app);
    AppDelegate::Register();
    const int exitCode = toolkit::RunApplication(argc, argv, AppDelegate::ClassName);
    // A data-entry page left as the program ended tried once more; what the application still holds
    // gets one last try here, while the store is still open, and what that cannot store is lost.
    StoreOrTellWhatIsLost(HeldDay::OfApplication(), std::cerr);
    return exitCode;
}

}  // namespace quillmere::app
