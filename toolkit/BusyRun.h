#pragma once

#include <string>

namespace quillmere::toolkit {

// Work that blocks the main thread (an exchange with a web service, say), run so that the user sees
// it working and cannot act meanwhile. While an object of this class lives:
// - every window shows a busy cursor, and the latest notice says which step runs;
// - KeepPainted, which the work calls often while it waits, brings the windows up to date on screen
//   (a changed text, a window uncovered or resized) and runs no handler of the application;
// - user input (mouse, keys, wheel, touch) is dropped, never delivered later: the input still queued
//   when the run ends is dropped then;
// - a window's close button is not lost: CloseAsked tells the work, which ends as soon as it can, and
//   the window closes once the outermost run is over.
// Runs may nest; the outermost one gives input back. Main thread only, except where said.
class BusyRun {
  public:
    // Starts the run, showing `step` at once.
    explicit BusyRun(std::string step);
    // Takes down the step notice (unless something else replaced it) and drops queued input.
    ~BusyRun();
    BusyRun(const BusyRun&) = delete;
    BusyRun& operator=(const BusyRun&) = delete;

    // Says that another step runs, on screen at once.
    void Step(std::string text);

    // Paints what changed and drops input; does nothing when no run is going on.
    static void KeepPainted();

    // Whether the user asked to close a window while the run goes on, so that the work should end
    // as soon as it can.
    static bool CloseAsked();

    // Closes every window as its close button would: at once when no run goes on, else once the
    // outermost run is over, CloseAsked telling the work meanwhile.
    static void CloseAllWindows();

    // Whether a run is going on, and the step it shows now (empty when none). Safe to ask from any
    // thread (tests ask from a service's).
    static bool IsBusy();
    static std::string ShownStep();

  private:
    std::string step_;
};

}  // namespace quillmere::toolkit
