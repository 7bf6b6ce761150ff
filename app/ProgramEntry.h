#pragma once

namespace quillmere::app {

// The program's entry point. Besides starting the application it sets the settings page's codes:
//   quillmere --set-access-code        reads the new access code from standard input
//   quillmere --set-maintenance-code   reads the new maintenance code from standard input
class ProgramEntry {
  public:
    ProgramEntry() = default;

    // Runs one of the commands above, or else starts the run loop with the delegate class
    // "AppDelegate"; returns when the run loop ends, with the process exit status.
    static int Main(int argc, char** argv);
};

}  // namespace quillmere::app
