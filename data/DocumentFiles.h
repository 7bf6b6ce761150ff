#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmere::data {

// Whole text files kept in named folders directly under the application's documents folder
// ($XDG_DATA_HOME/quillmere, else $HOME/.local/share/quillmere).
//
// Folder and file names are the program's own constants. A name that is empty, contains a path
// separator, a NUL or "..", is refused: nothing outside the documents folder is ever touched.
// Every operation swallows its failures and returns a neutral value.
class DocumentFiles {
public:
    // The separator put between the parts of a path.
    static constexpr std::string_view PathSeparatorText = "/";
    // The UTF-8 byte-order mark, which ReadText drops at the start of a file.
    static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

    // The documents folder itself, not created when missing; the empty text when it is unavailable
    // (no absolute XDG_DATA_HOME or HOME).
    static std::string DocumentsFolder();

    // The documents folder followed by the folder name and a separator, so that a file name can be
    // appended directly. Creates the folder (and missing parents) when it does not exist. Gives the
    // empty text when the documents folder is unavailable or the name is refused; when only the
    // creation fails, gives the path all the same.
    static std::string GetFolder(std::string_view folderName);

    // Writes text (UTF-8) as the whole content of the file, replacing it atomically (AtomicFile): the
    // text goes to a hidden temporary file in the same folder which is then renamed over the file, so
    // a failure leaves the old file (or no file), never a part of the new one. Temporary files that
    // earlier writes into the folder left behind when they were killed (unlocked, and untouched for a
    // minute) are removed first.
    static void WriteText(std::string_view folderName, std::string_view fileName, std::string_view text);

    // WriteText unless the file already holds a text that `keep` accepts (given the file as ReadText
    // gives it), so that a file is made once: of several callers at once, only the first writes it
    // and the others find its text (AtomicFile::ReplaceUnless).
    static void WriteTextUnless(std::string_view folderName, std::string_view fileName, std::string_view text,
                                const std::function<bool(std::string_view)>& keep);

    // The whole content of the file as UTF-8 text (a leading byte-order mark dropped, invalid byte
    // sequences replaced by U+FFFD); the empty text when the file is missing or unreadable.
    static std::string ReadText(std::string_view folderName, std::string_view fileName);

    // The file's full path, its folder created when missing; the empty text when the documents folder
    // is unavailable or a name is refused.
    static std::string PathOf(std::string_view folderName, std::string_view fileName);

    // Whether a regular file of that name exists in the folder.
    static bool FileExists(std::string_view folderName, std::string_view fileName);

    // Whether a name may be used as a folder or file name here (see the class comment).
    static bool IsPlainName(std::string_view name);
};

}  // namespace quillmere::data
