#include "data/AtomicFile.h"

#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/FullDisk.h"
#include "tests/support/SideBySide.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::TempFolder;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// While a test watches a file, every flush of its folder notes what the file holds at that moment.
struct FolderFlushes {
    std::mutex Lock;
    std::optional<fs::path> Watched;
    std::vector<std::string> Seen;
};

FolderFlushes& Flushes() {
    static FolderFlushes flushes;
    return flushes;
}

void NoteFlush(int fd) {
    FolderFlushes& flushes = Flushes();
    const std::lock_guard lock(flushes.Lock);
    struct stat flushed {
    }, folder{};
    if (!flushes.Watched || ::fstat(fd, &flushed) != 0 ||
        ::stat(flushes.Watched->parent_path().c_str(), &folder) != 0)
        return;
    if (flushed.st_dev == folder.st_dev && flushed.st_ino == folder.st_ino)
        flushes.Seen.push_back(ReadWhole(*flushes.Watched));
}

// Eight writers replace four files of one folder again and again. Each replacement first clears the
// folder of leftovers, so each one runs beside the others' temporary files: every replacement must
// succeed, and the folder must end with the four whole files and nothing else.
TEST(AtomicFileTest, ManyWritersInOneFolderAllSucceed) {
    const TempFolder temp;
    const fs::path folder = temp.Path() / "shared";
    fs::create_directories(folder);
    constexpr int Writers = 8;
    constexpr int Rounds = 100;
    constexpr int Files = 4;
    const auto textOf = [](int writer, int round) {
        return "writer " + std::to_string(writer) + " round " + std::to_string(round) + "\n" +
               std::string(4096, static_cast<char>('a' + writer)) + "\nend\n";
    };

    testing::SideBySide writers;
    for (int writer = 0; writer < Writers; ++writer) {
        writers.Start([&, writer] {
            int failures = 0;
            for (int round = 0; round < Rounds; ++round) {
                const fs::path file = folder / ("list-" + std::to_string((writer + round) % Files) + ".txt");
                if (!AtomicFile::Replace(file.string(), textOf(writer, round))) ++failures;
            }
            return failures;
        });
    }
    const std::vector<int> failures = writers.Run();
    EXPECT_EQ(failures, std::vector<int>(Writers, 0));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"list-0.txt", "list-1.txt", "list-2.txt", "list-3.txt"}));
    for (const std::string& name : names) {
        // Whole: exactly the text of one writer's round.
        const std::string text = ReadWhole(folder / name);
        int writer = -1, round = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "writer %d round %d", &writer, &round), 2) << name;
        EXPECT_EQ(text, textOf(writer, round)) << name;
    }
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Any name the folder takes can be replaced, up to the longest one (the temporary file's name is
// longer than the file's own), with whatever characters it holds; nothing but the file is left.
TEST(AtomicFileTest, AnyNameTheFolderTakesIsReplaced) {
    const TempFolder temp;
    const std::string longest(NAME_MAX, 'n');
    const std::string cases[] = {
        "x", ".hidden", "with space and\nnewline", "endsXXXXXX", "caf\xC3\xA9 \xF0\x9F\x98\x80.txt",
        std::string(NAME_MAX - 26, 'n'),  // the longest whose temporary name fits as it is
        std::string(NAME_MAX - 25, 'n'), longest,
        // A name that has to be shortened in the middle of a character.
        std::string(200, 'n') +
            [] {
                std::string smileys;
                while (smileys.size() + 4 <= NAME_MAX - 200) smileys += "\xF0\x9F\x98\x80";
                return smileys;
            }(),
        std::string(NAME_MAX, '\xFF'),  // no text at all
    };
    for (const std::string& name : cases) {
        SCOPED_TRACE(name.size());
        const fs::path folder = temp.Path() / "names";
        fs::create_directories(folder);
        const fs::path file = folder / name;
        EXPECT_TRUE(AtomicFile::Replace(file.string(), "first"));
        EXPECT_TRUE(AtomicFile::Replace(file.string(), "second"));
        EXPECT_EQ(ReadWhole(file), "second");
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{name});
        fs::remove_all(folder);
    }
}

// A replacement that cannot be made says so, and leaves the old file as it was and nothing else; so
// does the making of a new file. A folder that cannot be opened cannot have a new name flushed to
// disk, where a power cut would take it back: nothing is put in place there.
TEST(AtomicFileTest, AFailedReplacementLeavesTheOldFileAndNothingElse) {
    const TempFolder temp;
    const fs::path folder = temp.Path() / "lists";
    const fs::path file = folder / "lookup.txt";
    struct Case {
        const char* name;
        std::function<void(const std::function<void()>&)> around;
    };
    const Case cases[] = {
        {"full disk", [](const auto& replace) { testing::WithFullDisk(replace); }},
        {"read-only folder",
         [&](const auto& replace) {
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             testing::AsOrdinaryUser(replace);
             fs::permissions(folder, fs::perms::owner_all);
         }},
        {"folder that cannot be opened",
         [&](const auto& replace) {
             fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);
             testing::AsOrdinaryUser(replace);
             fs::permissions(folder, fs::perms::owner_all);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        std::ofstream(file) << "old lines\n";
        bool replaced = true, made = true;
        c.around([&] {
            replaced = AtomicFile::Replace(file.string(), std::string(100'000, 'x'));
            made = AtomicFile::ReplaceUnless((folder / "new.txt").string(), "new\n",
                                             [](std::string_view) { return false; });
        });
        EXPECT_FALSE(replaced);
        EXPECT_FALSE(made);
        EXPECT_EQ(ReadWhole(file), "old lines\n");
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"lookup.txt"});
        fs::remove_all(folder);
    }
}

// A rename reaches the disk only with its folder: a replacement is done once the folder holding the
// new name is flushed, whether it replaces a file, makes one, or was written piece by piece.
TEST(AtomicFileTest, TheFolderIsFlushedOnceTheNewNameIsInPlace) {
    const TempFolder temp;
    const fs::path file = temp.Path() / "codes.txt";
    const auto neverKeep = [](std::string_view) { return false; };
    struct Case {
        const char* name;
        bool oldFile;
        std::function<bool()> replace;
    };
    const std::vector<Case> cases = {
        {"replacement", true, [&] { return AtomicFile::Replace(file.string(), "new\n"); }},
        {"new file", false, [&] { return AtomicFile::ReplaceUnless(file.string(), "new\n", neverKeep); }},
        {"written in pieces", true,
         [&] {
             AtomicFile::Writer writer(file.string());
             return writer.Append("ne") && writer.Append("w\n") && writer.Commit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.oldFile) std::ofstream(file) << "old\n";
        {
            const std::lock_guard lock(Flushes().Lock);
            Flushes().Watched = file;
            Flushes().Seen.clear();
        }
        const bool replaced = c.replace();
        const std::lock_guard lock(Flushes().Lock);
        Flushes().Watched.reset();
        EXPECT_TRUE(replaced);
        EXPECT_EQ(Flushes().Seen, std::vector<std::string>{"new\n"});
    }
}

}  // namespace
}  // namespace quillmere::data

// Every flush in this test program goes through here, so that a test can see which folders are
// flushed; the flush itself is the system's.
extern "C" int fsync(int fd) {
    using Flush = int (*)(int);
    static const auto systemFlush = reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, "fsync"));
    quillmere::data::NoteFlush(fd);
    return systemFlush(fd);
}
