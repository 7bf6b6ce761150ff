#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillmere::data {

// Replacement of a whole file that never leaves a part of the new text in its place. The text goes to
// a hidden temporary file beside the target, named "." + the file's name (its start, where the whole
// name would make the temporary name too long for the folder) + TemporaryInfix + six letters or digits
// (mode 0600), is flushed to disk and then renamed over the target, and the folder is flushed so that
// the new name survives a power cut as well. A replacement is told as done only once the folder is
// flushed: when that last flush fails, the new file is in place all the same (nothing can take a
// rename back), but it is told as failed, since it may not outlast a power cut. A folder that cannot
// be opened for its flush fails a replacement before anything is put in place.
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

    // Returns whether the file now holds the text, on disk; on failure the old file (or none) stays as
    // it was, unless only the folder's flush failed.
    static bool Replace(const std::string& path, std::string_view text);

    // The same replacement written piece by piece, for a text too long to hold whole. The temporary
    // file is made by the first Append; Commit puts it in place of the file. A writer that is not
    // committed, or whose Append or Commit failed, removes its temporary file and leaves the old
    // file (or none) as it was, unless only the folder's flush failed.
    class Writer {
    public:
        explicit Writer(std::string path);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // Adds bytes to the new text; false once a write failed (nothing more is written then).
        bool Append(std::string_view bytes);
        // Whether the file now holds everything appended (an empty text when nothing was).
        bool Commit();
        // Commit, but only while no file has the name: checking the name and giving it are one step.
        // `nameTaken` tells, when it fails, whether that was why.
        bool CommitNew(bool& nameTaken);
        // The full path of the temporary file that holds what was appended so far, readable before
        // Commit; empty before the first Append and once the writer failed or committed.
        std::string TemporaryPath() const;

    private:
        struct Open;
        bool Start();
        // Flushes the temporary file to disk and gives it the file's name, as `replace` says.
        bool Finish(bool replace, bool& nameTaken);

        std::string path_;
        std::unique_ptr<Open> open_;
        bool failed_ = false;
    };

    // Makes the file hold `text` unless it already holds a text that `keep` accepts (given the file's
    // whole content). A missing file is created only while no file has its name, and a file `keep`
    // refuses is replaced only while it is still the one read, under a lock on it: of the callers that
    // run at once for one file, only the first writes it and the others find its text. Returns whether
    // this call wrote the file (false too when only the folder's flush failed, with the file in place).
    static bool ReplaceUnless(const std::string& path, std::string_view text,
                              const std::function<bool(std::string_view)>& keep);

    // Whether a file name has the naming of Replace's temporary files.
    static bool IsTemporaryName(std::string_view fileName);
};

}  // namespace quillmere::data
