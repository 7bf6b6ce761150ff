#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quillmere::data {

// Replacement of a whole file that never leaves a part of the new text in its place. The text goes to
// a hidden temporary file beside the target, named "." + the file's name + TemporaryInfix + six
// letters or digits (mode 0600), is flushed to disk and then renamed over the target.
//
// A process killed between the write and the rename leaves that temporary file behind. So every
// replacement first removes, in its own folder only, the regular files with exactly that naming (of
// any file name) that are left over: not locked, and not modified for LeftoverAge. A replacement
// holds a lock on its temporary file from just after creating it until the rename, and the file is
// new in the moment between, so the temporary file of a replacement that is still running is never
// taken for a leftover; should it vanish all the same before it is locked (its writer stalled for
// longer than LeftoverAge), the replacement starts again with a new one. Nothing else in the folder
// is touched.
class AtomicFile {
public:
    // Marks a temporary file; no file a user keeps is plausibly named with it.
    static constexpr std::string_view TemporaryInfix = ".quillmere-partial-";
    // How long an unlocked temporary file stays untouched before it counts as left over.
    static constexpr std::chrono::seconds LeftoverAge{60};

    // Returns whether the file now holds the text; on failure the old file (or none) stays as it was.
    static bool Replace(const std::string& path, std::string_view text);

    // Whether a file name has the naming of Replace's temporary files.
    static bool IsTemporaryName(std::string_view fileName);
};

}  // namespace quillmere::data
