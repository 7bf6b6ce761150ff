#include "data/DocumentsFolderLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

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

// Where the lock cannot be had at all it says why, and nothing else is made.
TEST(DocumentsFolderLockTest, WhatKeepsTheLockFromBeingTakenIsSaid) {
    const quillmere::testing::TempFolder folder;
    fs::create_directories(folder.DocumentsFolder());
    fs::create_symlink(folder.Path() / "elsewhere",
                       folder.DocumentsFolder() / DocumentsFolderLock::LockFileName);
    const DocumentsFolderLock lock = DocumentsFolderLock::Take();
    EXPECT_EQ(lock.Result(), Outcome::CannotBeTaken);
    EXPECT_NE(lock.Failure(), "");
    EXPECT_FALSE(fs::exists(folder.Path() / "elsewhere"));
}

}  // namespace
}  // namespace quillmere::data
