#pragma once

namespace quillmere::app {

// The program's entry point. Besides starting the application it sets the settings page's codes:
//   quillmere --set-access-code        reads the new access code from standard input
//   quillmere --set-maintenance-code   reads the new maintenance code from standard input
// One program runs per documents folder: a start while another program uses the folder says so (on
// standard error, and in a message window where there is a display) and ends with exit status 1,
// having written nothing. Setting a code is no such start and works beside a running program.
class ProgramEntry {
  public:
    ProgramEntry() = default;

    // Runs one of the commands above, or else, once it holds the documents folder, starts the run loop
    // with the delegate class "AppDelegate"; returns when the run loop ends, with the process exit
    // status.
    static int Main(int argc, char** argv);
};

}  // namespace quillmere::app
