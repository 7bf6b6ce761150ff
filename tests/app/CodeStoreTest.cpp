#include "app/CodeStore.h"
#include "app/TextTransform.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quillmere::app {
namespace {

using testing::TempFolder;

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

unsigned ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777U;
}

TEST(TextTransformTest, RemovesSurroundingWhiteSpaceOnly) {
    struct Case {
        std::string_view typed, expected;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"4711", "4711"},
        {" \t4711\r\n", "4711"},
        {"47 11", "47 11"},
        {"\u00A0\u30004711\u2003", "4711"},   // no-break, ideographic and em space
        {"\u00E9t\u00E9 ", "\u00E9t\u00E9"},  // é keeps both of its bytes
        {"x\u00A0", "x"},
        {"\u200B4711", "\u200B4711"},  // zero-width space is no white space
    };
    for (const Case& c : cases) EXPECT_EQ(TransformText(c.typed), c.expected) << '"' << c.typed << '"';
}

TEST(CodeStoreTest, CodesFileFollowsTheConfigurationHome) {
    const TempFolder folder;
    EXPECT_EQ(CodeStore::CodesFilePath(), folder.ConfigFolder() / "codes");
}

TEST(CodeStoreTest, UnsetCodesMatchNothing) {
    const TempFolder folder;
    for (const CodeKind kind : {CodeKind::Access, CodeKind::Maintenance}) {
        EXPECT_FALSE(CodeStore::Matches(kind, ""));
        EXPECT_FALSE(CodeStore::Matches(kind, "4711"));
    }
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    EXPECT_FALSE(CodeStore::Matches(CodeKind::Maintenance, "4711"));
    EXPECT_FALSE(CodeStore::Matches(CodeKind::Maintenance, ""));
}

TEST(CodeStoreTest, StoresASaltedHashInAPrivateFile) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, " open-sesame\t"));
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, "open-sesame"));

    const std::string text = ReadWhole(CodeStore::CodesFilePath());
    EXPECT_EQ(text.find("open-sesame"), std::string::npos);
    const auto first = text.find("$argon2");
    ASSERT_NE(first, std::string::npos);
    const auto second = text.find("$argon2", first + 1);
    ASSERT_NE(second, std::string::npos);
    // Same code, two salts: the two lines differ.
    EXPECT_NE(text.substr(first, text.find('\n', first) - first),
              text.substr(second, text.find('\n', second) - second));
    EXPECT_EQ(ModeOf(CodeStore::CodesFilePath()), 0600U);
    EXPECT_EQ(ModeOf(folder.ConfigFolder()), 0700U);

    // Set with stray blanks, it is the trimmed code that matches.
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "open-sesame"));
    EXPECT_FALSE(CodeStore::Matches(CodeKind::Access, " open-sesame\t"));
    EXPECT_FALSE(CodeStore::Matches(CodeKind::Access, "open-sesamE"));
}

TEST(CodeStoreTest, ReplacingOneCodeKeepsTheOther) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "first"));
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, "service"));
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "second"));

    EXPECT_FALSE(CodeStore::Matches(CodeKind::Access, "first"));
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "second"));
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Maintenance, "service"));
    EXPECT_EQ(ModeOf(CodeStore::CodesFilePath()), 0600U);
}

TEST(CodeStoreTest, AnEmptyCodeIsRefusedAndChangesNothing) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    const std::string before = ReadWhole(CodeStore::CodesFilePath());
    for (const std::string_view empty : {"", " \t ", "\r"}) {
        EXPECT_FALSE(CodeStore::SetCode(CodeKind::Access, empty));
        std::istringstream input{std::string(empty) + "\n"};
        std::ostringstream errors;
        EXPECT_NE(CodeStore::SetCodeFromInput(CodeKind::Access, input, errors), 0);
        EXPECT_NE(errors.str(), "");
    }
    EXPECT_EQ(ReadWhole(CodeStore::CodesFilePath()), before);
}

// A write of the codes file killed before its rename leaves a hidden temporary file beside it; the
// next code that is set removes it, and nothing else of the folder.
TEST(CodeStoreTest, SettingACodeRemovesALeftoverTemporaryFile) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    std::ofstream(folder.ConfigFolder() / ".codes.Ab12Cd") << "access $argon2id$half";
    std::ofstream(folder.ConfigFolder() / "codes.backup") << "kept";
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, "0815"));
    EXPECT_FALSE(std::filesystem::exists(folder.ConfigFolder() / ".codes.Ab12Cd"));
    EXPECT_EQ(ReadWhole(folder.ConfigFolder() / "codes.backup"), "kept");
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "4711"));
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Maintenance, "0815"));
}

TEST(CodeStoreTest, InputGivesOneLineAndNeverShowsIt) {
    const TempFolder folder;
    std::istringstream input("s3cret-code\nsecond line\n");
    std::ostringstream errors;
    EXPECT_EQ(CodeStore::SetCodeFromInput(CodeKind::Maintenance, input, errors), 0);
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Maintenance, "s3cret-code"));
    EXPECT_EQ(errors.str().find("s3cret"), std::string::npos);
}

TEST(CodeStoreTest, AnUnwritableFolderLeavesTheCodeUnset) {
    const TempFolder folder;
    // A file where the codes folder belongs: nothing can be created below it.
    std::filesystem::create_directories(folder.ConfigFolder().parent_path());
    std::ofstream(folder.ConfigFolder()) << "in the way";
    std::istringstream input("4711\n");
    std::ostringstream errors;
    EXPECT_NE(CodeStore::SetCodeFromInput(CodeKind::Access, input, errors), 0);
    EXPECT_EQ(errors.str().find("4711"), std::string::npos);
    EXPECT_FALSE(CodeStore::Matches(CodeKind::Access, "4711"));
}

// The executable's own command, fed through a pipe as a script would.
TEST(CodeStoreTest, CommandLineSetsTheAccessCode) {
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "quillmere";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "the quillmere executable is not built at " << program;
    const TempFolder folder;

    const std::string command = program.string() + " --set-access-code 2>&1";
    FILE* pipe = ::popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    std::fputs("4711\n", pipe);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "4711"));
    EXPECT_FALSE(CodeStore::Matches(CodeKind::Maintenance, "4711"));
    EXPECT_EQ(ReadWhole(CodeStore::CodesFilePath()).find("4711"), std::string::npos);
    EXPECT_EQ(ModeOf(CodeStore::CodesFilePath()), 0600U);
}

}  // namespace
}  // namespace quillmere::app
