#include "app/DataEntryPageHeld.h"

namespace quillmere::app {

HeldDay& HeldDay::OfApplication() {
    // The program runs its pages on the main thread only.
    static HeldDay held;
    return held;
}

void TellWhatIsLost(const HeldDay& held, std::ostream& out) {
    if (held.Entries) {
        out << "quillmere: the program ended before the day's entries could be stored; the changes made "
               "to them since they were last stored are lost\n";
    }
    if (!held.Log.empty()) {
        out << "quillmere: the program ended before " << held.Log.size()
            << (held.Log.size() == 1 ? " history line could" : " history lines could") << " be written; "
            << (held.Log.size() == 1 ? "it is" : "they are") << " lost\n";
    }
    out.flush();
}

}  // namespace quillmere::app
