#pragma once

#include <string>
#include <string_view>

namespace quillmere::data {

// Replacement of a whole file that never leaves a part of the new text in its place. The text goes to
// a hidden temporary file beside the target, named "." + the file's name + "." + six letters or digits
// (mode 0600), is flushed to disk and then renamed over the target.
//
// A process killed between the write and the rename leaves that temporary file behind. So every
// replacement first removes, in its own folder only, the regular files with exactly that naming (of
// any file name) that no other replacement is still writing: a replacement holds a lock on its
// temporary file until the rename. Nothing else in the folder is touched.
class AtomicFile {
public:
    // Returns whether the file now holds the text; on failure the old file (or none) stays as it was.
    static bool Replace(const std::string& path, std::string_view text);

    // Whether a file name has the naming of Replace's temporary files.
    static bool IsTemporaryName(std::string_view fileName);
};

}  // namespace quillmere::data
