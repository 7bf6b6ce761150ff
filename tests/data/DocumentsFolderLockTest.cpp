#include "data/DocumentsFolderLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/TempFolder.h"

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using Outcome = DocumentsFolderLock::Outcome;

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A lock taken in this process conflicts with another taken here as with one of another process: each
// Take opens the file anew.
TEST(DocumentsFolderLockTest, OneHolderAtATimeAndTheLockGoesWithIt) {
    const quillmere::testing::TempFolder folder;
    ASSERT_FALSE(fs::exists(folder.DocumentsFolder()));
    std::optional<DocumentsFolderLock> first(DocumentsFolderLock::Take());
    ASSERT_EQ(first->Result(), Outcome::Held) << first->Failure();
    EXPECT_EQ(first->Folder(), folder.DocumentsFolder().string());
    EXPECT_EQ(NamesIn(folder.DocumentsFolder()), std::set<std::string>{DocumentsFolderLock::LockFileName});

    const DocumentsFolderLock second = DocumentsFolderLock::Take();
    EXPECT_EQ(second.Result(), Outcome::HeldByAnother);
    EXPECT_EQ(second.Failure(), "");

    first.reset();
    EXPECT_EQ(DocumentsFolderLock::Take().Result(), Outcome::Held);
}

// A lock file the user cannot write to (left by another account's start, or made read-only) still
// locks: a start only reads it.
TEST(DocumentsFolderLockTest, AReadOnlyLockFileStillLocks) {
    const quillmere::testing::TempFolder folder;
    fs::create_directories(folder.DocumentsFolder());
    const fs::path file = folder.DocumentsFolder() / DocumentsFolderLock::LockFileName;
    std::ofstream(file).put('x');
    fs::permissions(file, fs::perms::owner_read);
    fs::permissions(folder.DocumentsFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    quillmere::testing::AsOrdinaryUser([&] {
        const DocumentsFolderLock first = DocumentsFolderLock::Take();
        EXPECT_EQ(first.Result(), Outcome::Held) << first.Failure();
        EXPECT_EQ(DocumentsFolderLock::Take().Result(), Outcome::HeldByAnother);
    });
    fs::permissions(folder.DocumentsFolder(), fs::perms::owner_all);
}

// A lock file that is not a plain file this program can read (a symbolic link, a named pipe, a folder,
// a file without read permission) still keeps a second program out: the lock is then taken on the
// documents folder itself. Nothing is made or opened where a link points, and a named pipe never
// holds the start up waiting for a writer.
TEST(DocumentsFolderLockTest, ALockFileThatCannotBeUsedStillKeepsASecondProgramOut) {
    const struct {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& elsewhere)> make;
        bool asOrdinaryUser = false;
    } cases[] = {
        {"a link to nothing",
         [](const fs::path& file, const fs::path& elsewhere) { fs::create_symlink(elsewhere, file); }},
        {"a link to a file",
         [](const fs::path& file, const fs::path& elsewhere) {
             std::ofstream(elsewhere).put('x');
             fs::create_symlink(elsewhere, file);
         }},
        {"a named pipe",
         [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& file, const fs::path&) { fs::create_directory(file); }},
        {"a file without read permission",
         [](const fs::path& file, const fs::path&) {
             std::ofstream(file).put('x');
             fs::permissions(file, fs::perms::none);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quillmere::testing::TempFolder folder;
        fs::create_directories(folder.DocumentsFolder());
        const fs::path file = folder.DocumentsFolder() / DocumentsFolderLock::LockFileName;
        const fs::path elsewhere = folder.Path() / "elsewhere";
        c.make(file, elsewhere);
        const bool targetWasThere = fs::exists(elsewhere);
        const auto takeTwo = [&] {
            // Bounded: a start that waits on the pipe is let go by a writer, and fails.
            auto taking = std::async(std::launch::async, [] {
                std::optional<DocumentsFolderLock> first(DocumentsFolderLock::Take());
                const DocumentsFolderLock second = DocumentsFolderLock::Take();
                const std::pair results{first->Result(), second.Result()};
                first.reset();
                return std::tuple{results.first, results.second, DocumentsFolderLock::Take().Result()};
            });
            if (taking.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                ADD_FAILURE() << "the start waits";
                while (taking.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
                    if (writer >= 0) ::close(writer);
                }
            }
            const auto [first, second, third] = taking.get();
            EXPECT_EQ(first, Outcome::Held);
            EXPECT_EQ(second, Outcome::HeldByAnother);
            EXPECT_EQ(third, Outcome::Held);
        };
        if (c.asOrdinaryUser) {
            quillmere::testing::AsOrdinaryUser(takeTwo);
        } else {
            takeTwo();
        }
        EXPECT_EQ(fs::exists(elsewhere), targetWasThere);
        if (targetWasThere) {
            EXPECT_EQ(fs::file_size(elsewhere), 1U);
        }
        EXPECT_EQ(NamesIn(folder.DocumentsFolder()),
                  std::set<std::string>{DocumentsFolderLock::LockFileName});
    }
}

// Where the lock cannot be had at all it says why, and nothing else is made.
TEST(DocumentsFolderLockTest, WhatKeepsTheLockFromBeingTakenIsSaid) {
    const quillmere::testing::TempFolder folder;
    // The documents folder cannot be made: where it should be, there is a file.
    fs::create_directories(folder.DocumentsFolder().parent_path());
    std::ofstream(folder.DocumentsFolder()).put('x');
    const DocumentsFolderLock lock = DocumentsFolderLock::Take();
    EXPECT_EQ(lock.Result(), Outcome::CannotBeTaken);
    EXPECT_NE(lock.Failure(), "");
    EXPECT_EQ(fs::file_size(folder.DocumentsFolder()), 1U);
}

}  // namespace
}  // namespace quillmere::data
