#include "app/CodeStore.h"
#include "app/TextTransform.h"
#include "tests/support/LeftoverFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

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

std::string Repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Codes nobody can type on the settings page: refused with a message that says why, never shows the
// code, and leaves the stored code as it was.
struct UntypeableCode {
    const char* name;
    std::string code;
    const char* why;  // a part of the message
};

const UntypeableCode UntypeableCodes[] = {
    {"NUL inside", std::string("47\0" "11", 5), "control character"},
    {"NUL at the end", std::string("4711\0", 5), "control character"},
    {"escape sequence", "47\x1B[0m11", "control character"},
    {"tab inside", "47\t11", "control character"},
    {"DEL", "4711\x7F", "control character"},
    {"C1 control", "47\xC2\x9B" "11", "control character"},
    {"next line inside", "47\xC2\x85" "11", "control character"},
    {"invalid byte", "47\xFF" "11", "not valid UTF-8"},
    {"truncated sequence", "4711\xE2\x82", "not valid UTF-8"},
    {"overlong form", "47\xC0\xAF" "11", "not valid UTF-8"},
    {"surrogate", "47\xED\xA0\x80" "11", "not valid UTF-8"},
    {"forty thousand characters", Repeated("4711", 10'000), "longer than 256 characters"},
    {"one character too many", "47" + std::string(255, 'x'), "longer than 256 characters"},
};

TEST(CodeStoreTest, CodesThatCannotBeTypedAreRefusedAndChangeNothing) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    const std::string before = ReadWhole(CodeStore::CodesFilePath());
    for (const UntypeableCode& c : UntypeableCodes) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CodeStore::SetCode(CodeKind::Access, c.code));
        std::istringstream input{c.code + "\n"};
        std::ostringstream errors;
        EXPECT_EQ(CodeStore::SetCodeFromInput(CodeKind::Access, input, errors), 1);
        EXPECT_NE(errors.str().find(c.why), std::string::npos) << errors.str();
        EXPECT_NE(errors.str().find("nothing was changed"), std::string::npos) << errors.str();
        EXPECT_EQ(errors.str().find("47"), std::string::npos) << errors.str();
    }
    EXPECT_EQ(ReadWhole(CodeStore::CodesFilePath()), before);
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "4711"));
}

TEST(CodeStoreTest, CodesOfAnyTypeableTextAreStored) {
    const TempFolder folder;
    // Letters beyond ASCII, inner spaces; white space (also a CR of a CR LF line) around is trimmed.
    // The longest codes: characters, not bytes, are counted, and only once the code is trimmed.
    for (const std::string& code : {std::string("Gr\u00F6\u00DFe \u65E5\u672C"), std::string("two words"),
                                    std::string("\u00A0pin 12\r"), " " + std::string(256, 'x') + " ",
                                    Repeated("\u00E9", 256), Repeated("\U0001F600", 256)}) {
        std::istringstream input{std::string(code) + "\n"};
        std::ostringstream errors;
        EXPECT_EQ(CodeStore::SetCodeFromInput(CodeKind::Maintenance, input, errors), 0) << code;
        EXPECT_EQ(errors.str(), "") << code;
        EXPECT_TRUE(CodeStore::Matches(CodeKind::Maintenance, TransformText(code))) << code;
    }
}

// A source of one character without end (as /dev/zero is), that counts what is taken from it; it
// ends after a while all the same, so that a reader that waits for the end of the line stops.
class EndlessInput : public std::streambuf {
  public:
    static constexpr std::size_t GivesUpAfter = 64U << 20U;
    explicit EndlessInput(char character) { block_.assign(4096, character); }
    std::size_t Taken() const { return taken_; }

  protected:
    int_type underflow() override {
        if (taken_ >= GivesUpAfter) return traits_type::eof();
        taken_ += block_.size();
        setg(block_.data(), block_.data(), block_.data() + block_.size());
        return traits_type::to_int_type(block_.front());
    }

  private:
    std::string block_;
    std::size_t taken_ = 0;
};

// Input that never ends a line is refused as too long once it is longer than any code could be,
// without being read to its end (the program would grow until it ran out of memory).
TEST(CodeStoreTest, InputWithoutEndIsRefusedWithoutReadingItAll) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    const std::string before = ReadWhole(CodeStore::CodesFilePath());
    for (const char character : {'x', '\0'}) {
        EndlessInput endless(character);
        std::istream input(&endless);
        std::ostringstream errors;
        EXPECT_EQ(CodeStore::SetCodeFromInput(CodeKind::Access, input, errors), 1);
        EXPECT_NE(errors.str().find("longer than 256 characters"), std::string::npos) << errors.str();
        EXPECT_LT(endless.Taken(), 1U << 20U);
    }
    EXPECT_EQ(ReadWhole(CodeStore::CodesFilePath()), before);
}

// A write of the codes file killed before its rename leaves a hidden temporary file beside it; the
// next code that is set removes it, and nothing else of the folder (not even a hidden file that is old).
TEST(CodeStoreTest, SettingACodeRemovesALeftoverTemporaryFile) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    const std::filesystem::path leftover = folder.ConfigFolder() / testing::TemporaryName("codes", "Ab12Cd");
    std::ofstream(leftover) << "access $argon2id$half";
    for (const char* kept : {"codes.backup", ".codes.backup"}) {
        std::ofstream(folder.ConfigFolder() / kept) << "kept";
        testing::Backdate(folder.ConfigFolder() / kept);
    }
    testing::Backdate(leftover);
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, "0815"));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(ReadWhole(folder.ConfigFolder() / "codes.backup"), "kept");
    EXPECT_EQ(ReadWhole(folder.ConfigFolder() / ".codes.backup"), "kept");
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "4711"));
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Maintenance, "0815"));
}

// Runs `body` on a thread of its own without the capabilities that let root read and search any file,
// so that a file without read permission cannot be read there even when the tests run as root.
void WithoutFileAccessOverride(const std::function<void()>& body) {
    std::thread thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // capset changes the calling thread only.
        if (::syscall(SYS_capget, &header, data) == 0) {
            data[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
            ::syscall(SYS_capset, &header, data);
        }
        body();
    });
    thread.join();
}

// A codes file that cannot be read is not one without codes: setting a code must not drop the other.
TEST(CodeStoreTest, ACodesFileThatCannotBeReadStaysAsItWas) {
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, "0815"));
    const std::filesystem::path path = CodeStore::CodesFilePath();
    const std::string before = ReadWhole(path);
    std::filesystem::permissions(path, std::filesystem::perms::none);
    WithoutFileAccessOverride([] {
        std::istringstream input("2222\n");
        std::ostringstream errors;
        EXPECT_EQ(CodeStore::SetCodeFromInput(CodeKind::Access, input, errors), 1);
        EXPECT_NE(errors.str().find("could not be stored"), std::string::npos) << errors.str();
    });
    using std::filesystem::perms;
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write);
    EXPECT_EQ(ReadWhole(path), before);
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

#ifndef QUILLMERE_PROGRAM
#error "QUILLMERE_PROGRAM must name the program under test"
#endif

// The program as CMake built it; a test that needs it fails when it is not there.
std::filesystem::path ProgramPath() { return QUILLMERE_PROGRAM; }

// The executable's own command, fed through a pipe as a script would.
TEST(CodeStoreTest, CommandLineSetsTheAccessCode) {
    const std::filesystem::path program = ProgramPath();
    ASSERT_TRUE(std::filesystem::is_regular_file(program))
        << "the quillmere executable is not built at " << program;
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

// The executable refuses a code it could never be given on the settings page: exit status 1, a message
// on standard error, the stored code unchanged.
TEST(CodeStoreTest, CommandLineRefusesCodesThatCannotBeTyped) {
    const std::filesystem::path program = ProgramPath();
    ASSERT_TRUE(std::filesystem::is_regular_file(program))
        << "the quillmere executable is not built at " << program;
    const TempFolder folder;
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Access, "4711"));
    ASSERT_TRUE(CodeStore::SetCode(CodeKind::Maintenance, "0815"));
    const std::string before = ReadWhole(CodeStore::CodesFilePath());
    const std::filesystem::path errorsFile = folder.Path() / "errors.txt";

    for (const UntypeableCode& c :
         {UntypeableCodes[0], UntypeableCodes[2], UntypeableCodes[7], UntypeableCodes[11]}) {
        for (const char* option : {"--set-access-code", "--set-maintenance-code"}) {
            SCOPED_TRACE(std::string(c.name) + " " + option);
            // Bounded: a program that waited for more input would be stopped after a minute.
            const std::string command =
                "timeout 60 " + program.string() + " " + option + " 2>" + errorsFile.string();
            FILE* pipe = ::popen(command.c_str(), "w");
            ASSERT_NE(pipe, nullptr);
            const std::string input = c.code + "\n";
            std::fwrite(input.data(), 1, input.size(), pipe);
            const int status = ::pclose(pipe);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            const std::string errors = ReadWhole(errorsFile);
            EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
            EXPECT_EQ(errors.find("47"), std::string::npos) << errors;
        }
    }
    EXPECT_EQ(ReadWhole(CodeStore::CodesFilePath()), before);
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "4711"));
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Maintenance, "0815"));
}

}  // namespace
}  // namespace quillmere::app
