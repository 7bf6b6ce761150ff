#include "app/ProgramEntry.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/AppDelegate.h"
#include "app/CodeStore.h"
#include "app/DataEntryPageHeld.h"
#include "toolkit/ApplicationHost.h"
#include "toolkit/EmbeddedResources.h"

QUILLMERE_DECLARE_RESOURCES(app);

namespace quillmere::app {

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
            return CodeStore::SetCodeFromStandardInput(access ? CodeKind::Access : CodeKind::Maintenance);
        }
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
