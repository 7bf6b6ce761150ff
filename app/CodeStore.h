#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string_view>

namespace quillmere::app {

// The two codes the settings page accepts. They are settings of the system, not of the user: only
// their salted password hashes are kept, one line each, in the codes file
// ($XDG_CONFIG_HOME/quillmere/codes, else $HOME/.config/quillmere/codes; mode 0600 in a folder of
// mode 0700). A code that has no line in the file, or a file that cannot be read, matches nothing.
enum class CodeKind { Access, Maintenance };

class CodeStore {
  public:
    // The most characters (Unicode code points, counted after TransformText) a code may have: far
    // within what the settings page's code entry takes.
    static constexpr std::size_t MaxCodeLength = 256;

    // Where the codes file lives; the empty path when neither variable gives a home for it.
    static std::filesystem::path CodesFilePath();

    // Whether the typed text is the stored code of that kind (the text is compared as given; callers
    // pass it through TransformText first).
    static bool Matches(CodeKind kind, std::string_view text);

    // Stores a new code of that kind, replacing only that kind's line. The code is taken through
    // TransformText first, so a code set with stray blanks still matches what a user types. A code
    // that no one could type is refused: one that is empty after that, is not valid UTF-8, holds a
    // control character (NUL, tab, escape, DEL, a C1 control) or is longer than MaxCodeLength. The
    // file is changed under its lock and replaced whole (CodesFile), so codes set side by side are
    // all kept, and a failure (a codes file that cannot be read whole included) leaves the old codes
    // in place. Returns whether the new code was stored.
    static bool SetCode(CodeKind kind, std::string_view code);

    // The command-line form of SetCode: reads the new code as one line of input and reports the
    // outcome on errors, never showing the code: a refused code is named with the reason. A line of
    // more than 64 KiB is refused as too long without being read further. Returns the process exit
    // status (1 when nothing was stored).
    static int SetCodeFromInput(CodeKind kind, std::istream& input, std::ostream& errors);

    // SetCodeFromInput on standard input and standard error; when standard input is a terminal it
    // asks for the code and keeps the terminal's echo off while it is typed.
    static int SetCodeFromStandardInput(CodeKind kind);
};

}  // namespace quillmere::app
