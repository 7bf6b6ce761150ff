#pragma once

namespace quillmere::toolkit {

// While an object of this class lives, every window of the application shows a busy cursor: for
// work that blocks the main thread, so that a frozen window is seen to be working. Making one also
// brings the windows up to date on screen at once (a notice just shown included), since nothing is
// drawn while the work blocks. Objects may nest; the cursor goes with the last one.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Whether a busy cursor is shown now. Safe to ask from any thread (tests ask from a service's).
    static bool IsShown();
};

}  // namespace quillmere::toolkit
