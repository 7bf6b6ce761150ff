/*
 * Checks reading and writing of text files in named folders below the user's data folder, on a
 * real file system. Each test holds a TempFolder for its whole length, so the files it makes stay
 * apart from the user's own. Failure is quiet: a folder that cannot be had is an empty string, a
 * missing file is empty text, and a write's outcome is judged by looking at the folder afterwards.
 * Two tests make temporary names, ages or locks by hand, because a write also clears its folder of
 * what interrupted writes left.
 */
#include "data/DocumentFiles.h"
#include "data/Utf8Text.h"

#include "tests/support/LeftoverFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::Backdate;
using quillmere::testing::TemporaryName;
using quillmere::testing::TempFolder;

// Reads the raw bytes, without the cleaning ReadText does, so a check sees what is really on disk.
// A file that cannot be opened also gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DocumentFilesTest, GetFolderCreatesTheFolderOnceAndEndsInTheSeparator) {
    TempFolder temp;
    const std::string path = DocumentFiles::GetFolder("lists");
    EXPECT_EQ(path, (temp.DocumentsFolder() / "lists").string() + "/");
    EXPECT_TRUE(fs::is_directory(path));

    // The second GetFolder call has to leave this file alone. The trailing separator is what lets
    // the name be appended directly.
    std::ofstream(path + "kept.txt") << "x";
    EXPECT_EQ(DocumentFiles::GetFolder("lists"), path);
    EXPECT_EQ(ReadBytes(path + "kept.txt"), "x");
}

TEST(DocumentFilesTest, FallsBackToHomeWhenXdgDataHomeIsUnsetOrRelative) {
    TempFolder temp;
    const char* oldHome = std::getenv("HOME");
    // The pointer from getenv may go stale at the next setenv, so the value is copied first.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", temp.Path().c_str(), 1);
    // An empty value counts as unset and a relative one is ignored, so both lead to .local/share
    // below HOME, which now points into the temporary folder.
    for (const char* xdg : {"", "relative/path"}) {
        ::setenv("XDG_DATA_HOME", xdg, 1);
        EXPECT_EQ(DocumentFiles::GetFolder("db"), (temp.Path() / ".local/share/quillmere/db").string() + "/") << xdg;
    }
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither variable set there is nowhere to store anything: the write is dropped and the
    // read finds nothing.
    EXPECT_EQ(DocumentFiles::GetFolder("db"), "");
    DocumentFiles::WriteText("db", "f.txt", "text");
    EXPECT_EQ(DocumentFiles::ReadText("db", "f.txt"), "");
    EXPECT_FALSE(DocumentFiles::FileExists("db", "f.txt"));
    // The checks above are EXPECT ones, which carry on after a failure, so this line is still
    // reached. If HOME was unset before, it stays unset.
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(DocumentFilesTest, WriteReplacesTheWholeFileAndReadGivesItBack) {
    TempFolder temp;
    DocumentFiles::WriteText("lists", "a.txt", "a long first content\nwith two lines\n");
    // Shorter than the first text, so a write that left the old tail in place would show.
    DocumentFiles::WriteText("lists", "a.txt", "short");
    EXPECT_EQ(DocumentFiles::ReadText("lists", "a.txt"), "short");
    EXPECT_TRUE(DocumentFiles::FileExists("lists", "a.txt"));
    // Only the file itself is left behind: no temporary file of the atomic write.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.DocumentsFolder() / "lists")) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(DocumentFilesTest, MissingFilesReadAsEmptyText) {
    TempFolder temp;
    EXPECT_EQ(DocumentFiles::ReadText("lists", "none.txt"), "");
    EXPECT_FALSE(DocumentFiles::FileExists("lists", "none.txt"));
    fs::create_directories(temp.DocumentsFolder() / "lists" / "folder.txt");
    EXPECT_FALSE(DocumentFiles::FileExists("lists", "folder.txt"));
    EXPECT_EQ(DocumentFiles::ReadText("lists", "folder.txt"), "");
}

TEST(DocumentFilesTest, AFailedWriteLeavesNothingBehind) {
    TempFolder temp;
    // The rename cannot put a file over a folder that holds something: the write fails late.
    const fs::path folder = DocumentFiles::GetFolder("lists");
    fs::create_directories(folder / "a.txt" / "inside");
    DocumentFiles::WriteText("lists", "a.txt", "new");
    EXPECT_TRUE(fs::is_directory(folder / "a.txt" / "inside"));
    // Only a.txt itself may remain, so the failed write has to delete its temporary file too.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1);
}

// The names of the files in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A write killed between writing and renaming leaves its hidden temporary file; the next write into
// the same folder removes every such leftover, and nothing that only looks like one: not even when it
// is old, and not a temporary file so new that its write may still be about to lock it.
TEST(DocumentFilesTest, AWriteRemovesLeftoverTemporaryFilesOfItsFolderOnly) {
    TempFolder temp;
    const fs::path lists = DocumentFiles::GetFolder("lists");
    const fs::path other = DocumentFiles::GetFolder("other");
    // Each ends in six letters or digits, as mkstemp fills them in. The file a leftover was meant
    // for need not exist.
    const std::vector<std::string> leftovers = {TemporaryName("lookup.txt", "Ab12Cd"),
                                                TemporaryName("catalog.txt", "000000"),
                                                TemporaryName("gone.txt", "zZzZzZ")};
    const std::vector<std::string> foreign = {
        TemporaryName("lookup.txt", "Ab12C"),         // five characters at the end
        TemporaryName("lookup.txt", "Ab12Cd7"),       // seven
        TemporaryName("lookup.txt", "Ab-2Cd"),        // a character mkstemp never uses
        TemporaryName("lookup.txt", "Ab12Cd") + ".old",  // something after the random part
        TemporaryName("lookup.txt", "Ab12Cd").substr(1),  // not hidden
        TemporaryName("", "Ab12Cd"),                  // no file name
        ".catalog.backup",                            // a user's hidden files
        ".lookup.txt.Ab12Cd",
        "lookup.txt",                                 // the files themselves
    };
    // Has a leftover's name in every respect; only its age protects it.
    const std::string young = TemporaryName("young.txt", "Ab12Cd");
    for (const auto& name : leftovers) std::ofstream(lists / name) << "half written";
    for (const auto& name : foreign) std::ofstream(lists / name) << "keep me";
    std::ofstream(lists / young) << "just made";
    fs::create_directory(lists / TemporaryName("folder.txt", "Ab12Cd"));  // a folder is never a leftover
    std::ofstream(temp.Path() / "target") << "outside";
    fs::create_symlink(temp.Path() / "target", lists / TemporaryName("link.txt", "Ab12Cd"));  // nor a link
    std::ofstream(other / TemporaryName("lookup.txt", "Ab12Cd")) << "another folder's";
    // All but the young file are made old, so a foreign entry that survives does so for its name
    // or type, not its age.
    for (const fs::path& folder : {lists, other}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename() != young) Backdate(entry.path());
        }
    }

    // This write triggers the clearing. Its target is catalog.txt, yet the leftovers of lookup.txt
    // and gone.txt have to go too.
    DocumentFiles::WriteText("lists", "catalog.txt", "new");

    std::vector<std::string> expected = foreign;
    expected.insert(expected.end(), {young, TemporaryName("folder.txt", "Ab12Cd"),
                                     TemporaryName("link.txt", "Ab12Cd"), "catalog.txt"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(lists), expected);
    EXPECT_EQ(ReadBytes(lists / ".catalog.backup"), "keep me");
    EXPECT_EQ(ReadBytes(temp.Path() / "target"), "outside");
    EXPECT_EQ(NamesIn(other), std::vector<std::string>{TemporaryName("lookup.txt", "Ab12Cd")});
    EXPECT_EQ(DocumentFiles::ReadText("lists", "catalog.txt"), "new");
}

// A temporary file that another write still has open (and locked) is that write's, not a leftover,
// however long that write has been at it.
TEST(DocumentFilesTest, AWriteLeavesATemporaryFileInUseAlone) {
    TempFolder temp;
    const fs::path lists = DocumentFiles::GetFolder("lists");
    const fs::path busy = lists / TemporaryName("lookup.txt", "Busy01");
    std::ofstream(busy) << "being written";
    // Old enough to be removed, so from here the lock alone protects it.
    Backdate(busy);
    {
        // A flock lock belongs to the open file description, not to the process, so it also holds
        // against a descriptor that the write below opens in this same process.
        const int fd = ::open(busy.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        DocumentFiles::WriteText("lists", "catalog.txt", "first");
        EXPECT_TRUE(fs::exists(busy));
        ::close(fd);
    }
    // Closing the descriptor dropped the lock, so the same file is now an ordinary leftover.
    DocumentFiles::WriteText("lists", "catalog.txt", "second");
    EXPECT_FALSE(fs::exists(busy));
    EXPECT_EQ(DocumentFiles::ReadText("lists", "catalog.txt"), "second");
}

TEST(DocumentFilesTest, NamesThatCouldLeaveTheFolderAreRefused) {
    TempFolder temp;
    // x..y could not leave the folder but is refused as well, and so is the backslash, though
    // Linux allows it in file names.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x..y"}) {
        EXPECT_FALSE(DocumentFiles::IsPlainName(bad)) << bad;
        EXPECT_EQ(DocumentFiles::GetFolder(bad), "") << bad;
        DocumentFiles::WriteText("lists", bad, "escaped");
        DocumentFiles::WriteText(bad, "f.txt", "escaped");
        EXPECT_EQ(DocumentFiles::ReadText(bad, "f.txt"), "") << bad;
    }
    // The length is given because a plain literal would end at the null and pass only "a".
    EXPECT_FALSE(DocumentFiles::IsPlainName(std::string_view("a\0b", 3)));
    EXPECT_TRUE(DocumentFiles::IsPlainName("lookup.txt"));
    // Where a slip would land: ../x written from lists ends up beside lists, and an empty or "."
    // folder name puts f.txt straight into the documents folder.
    EXPECT_FALSE(fs::exists(temp.DocumentsFolder() / "x"));
    EXPECT_FALSE(fs::exists(temp.DocumentsFolder() / "f.txt"));
    EXPECT_FALSE(fs::exists(temp.Path() / "data" / "x"));
}

// The whole file, whatever its size, read once and cleaned as UTF-8.
TEST(DocumentFilesTest, ReadGivesTheWholeFileCleanedWhateverItsSize) {
    TempFolder temp;
    const fs::path folder = DocumentFiles::GetFolder("lists");
    std::string large;
    for (int i = 0; large.size() < 3'000'000; ++i) large += "line " + std::to_string(i) + ";caf\xC3\xA9\n";
    // No bytes, a lone byte order mark, a mark cut after two bytes, a character cut off at the
    // very end, and an invalid byte past the first million.
    const std::string cases[] = {
        "",
        "\xEF\xBB\xBF",
        "\xEF\xBB",
        "x",
        large,
        "\xEF\xBB\xBF" + large,
        large + "\xE2\x82",
        large.substr(0, 1'000'003) + "\xFF" + large.substr(1'000'003),
    };
    for (const std::string& bytes : cases) {
        std::ofstream(folder / "f.txt", std::ios::binary | std::ios::trunc) << bytes;
        // Only a complete mark is taken off, and only once; the cut one stays in the text and goes
        // through Sanitize.
        const std::string_view body = std::string_view(bytes).starts_with("\xEF\xBB\xBF")
                                          ? std::string_view(bytes).substr(3)
                                          : std::string_view(bytes);
        const std::string read = DocumentFiles::ReadText("lists", "f.txt");
        EXPECT_EQ(read.size(), Utf8Text::Sanitize(body).size()) << bytes.size();
        // EXPECT_TRUE on the comparison keeps a failure from printing megabytes. The expected text
        // comes from Sanitize itself, so this proves the reading; the next test checks the
        // cleaning against literal bytes.
        EXPECT_TRUE(read == Utf8Text::Sanitize(body)) << bytes.size();
    }
}

TEST(DocumentFilesTest, ReadDecodesUtf8) {
    TempFolder temp;
    const fs::path folder = DocumentFiles::GetFolder("lists");
    // The literal is split because a hex escape takes in every hex digit that follows, and c, a
    // and f are hex digits.
    std::ofstream(folder / "bom.txt", std::ios::binary) << "\xEF\xBB\xBF" "caf\xC3\xA9";
    EXPECT_EQ(DocumentFiles::ReadText("lists", "bom.txt"), "caf\xC3\xA9");
    // The invalid byte FF becomes U+FFFD, three bytes in UTF-8, so three bytes on disk read as
    // five.
    std::ofstream(folder / "bad.txt", std::ios::binary) << "a\xFF" "b";
    EXPECT_EQ(DocumentFiles::ReadText("lists", "bad.txt"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace quillmere::data
