#include "app/CodeStore.h"

#include "app/CodesFile.h"
#include "app/TextTransform.h"
#include "data/Utf8Text.h"

#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

namespace quillmere::app {
namespace {

constexpr std::string_view CodesFolderName = "quillmere";
constexpr std::string_view CodesFileName = "codes";

std::string_view KeyOf(CodeKind kind) { return kind == CodeKind::Access ? "access" : "maintenance"; }

std::string_view NameOf(CodeKind kind) {
    return kind == CodeKind::Access ? "access code" : "maintenance code";
}

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Wipes a text that held a code once it is no longer needed.
class WipedText {
  public:
    std::string Text;
    ~WipedText() {
        if (!Text.empty()) sodium_memzero(Text.data(), Text.size());
    }
};

std::string StoredHash(CodeKind kind) {
    const std::filesystem::path path = CodeStore::CodesFilePath();
    if (path.empty()) return {};
    return CodesFile(path).ValueOf(KeyOf(kind));
}

// Creates the folder and each missing parent with mode 0700: the codes folder holds nothing others
// should list.
bool MakePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// Turns the terminal's echo off while it lives.
class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

// Why a code cannot be stored, if it cannot. A code must be something a user can type into the
// settings page's code entry: a code no one can type would lock the settings form for good.
enum class CodeProblem { None, Empty, NotUtf8, ControlCharacter, TooLong };

// C0 controls (NUL, tab, escape ...), DEL and the C1 controls U+0080 to U+009F, in UTF-8.
bool HoldsControlCharacter(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) return true;
        if (byte == 0xC2 && at + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// Checks the code as it will be stored: after TransformText.
CodeProblem ProblemOf(std::string_view code) {
    if (!data::Utf8Text::IsWellFormed(code)) return CodeProblem::NotUtf8;
    const WipedText transformed{TransformText(code)};
    if (transformed.Text.empty()) return CodeProblem::Empty;
    if (HoldsControlCharacter(transformed.Text)) return CodeProblem::ControlCharacter;
    if (data::Utf8Text::CodePointCount(transformed.Text) > CodeStore::MaxCodeLength)
        return CodeProblem::TooLong;
    return CodeProblem::None;
}

// The most bytes of a line of input that are read: far more than a code of MaxCodeLength characters
// with white space around it takes. A longer line is refused without reading it further, so that
// input that never ends a line (such as /dev/zero) cannot fill the memory.
constexpr std::size_t MostLineBytes = 64 * 1024;

// Reads one line of input, without its end, into `line`; whether the line ended (or the input did)
// within MostLineBytes.
bool ReadLine(std::istream& input, std::string& line) {
    line.clear();
    // Room for the whole line from the start: a code never lies in memory left behind by a growth.
    line.reserve(MostLineBytes);
    char character = 0;
    while (input.get(character)) {
        if (character == '\n') return true;
        if (line.size() == MostLineBytes) return false;
        line += character;
    }
    return true;
}

// Stores the code typed as `line` (`complete` when the whole line was read) or says why it cannot.
int StoreTypedCode(CodeKind kind, std::string_view line, bool complete, std::ostream& errors) {
    switch (complete ? ProblemOf(line) : CodeProblem::TooLong) {
        case CodeProblem::None:
            break;
        case CodeProblem::Empty:
            errors << "quillmere: the " << NameOf(kind) << " is empty; nothing was changed\n";
            return EXIT_FAILURE;
        case CodeProblem::NotUtf8:
            errors << "quillmere: the " << NameOf(kind)
                   << " is not valid UTF-8 text, so it could never be typed; nothing was changed\n";
            return EXIT_FAILURE;
        case CodeProblem::ControlCharacter:
            errors << "quillmere: the " << NameOf(kind)
                   << " holds a control character (such as NUL, a tab or an escape), which cannot be typed;"
                      " nothing was changed\n";
            return EXIT_FAILURE;
        case CodeProblem::TooLong:
            errors << "quillmere: the " << NameOf(kind) << " is longer than " << CodeStore::MaxCodeLength
                   << " characters, the most a code may have; nothing was changed\n";
            return EXIT_FAILURE;
    }
    if (!CodeStore::SetCode(kind, line)) {
        errors << "quillmere: the " << NameOf(kind) << " could not be stored in "
               << CodeStore::CodesFilePath().string() << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

std::filesystem::path CodeStore::CodesFilePath() {
    std::filesystem::path configHome;
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
        configHome = value;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        configHome = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return configHome / CodesFolderName / CodesFileName;
}

bool CodeStore::Matches(CodeKind kind, std::string_view text) {
    // No code can be empty (SetCode refuses it), so the empty text is answered without hashing.
    if (text.empty() || !SodiumReady()) return false;
    const std::string hash = StoredHash(kind);
    if (hash.empty()) return false;
    return crypto_pwhash_str_verify(hash.c_str(), text.data(), text.size()) == 0;
}

bool CodeStore::SetCode(CodeKind kind, std::string_view code) {
    if (!SodiumReady()) return false;
    const std::filesystem::path path = CodesFilePath();
    if (path.empty()) return false;
    if (ProblemOf(code) != CodeProblem::None) return false;
    const WipedText transformed{TransformText(code)};

    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, transformed.Text.data(), transformed.Text.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return false;
    }
    if (!MakePrivateFolders(path.parent_path())) return false;
    return CodesFile(path).SetValue(KeyOf(kind), hash);
}

int CodeStore::SetCodeFromInput(CodeKind kind, std::istream& input, std::ostream& errors) {
    WipedText line;
    const bool complete = ReadLine(input, line.Text);
    return StoreTypedCode(kind, line.Text, complete, errors);
}

int CodeStore::SetCodeFromStandardInput(CodeKind kind) {
    if (::isatty(STDIN_FILENO) == 0) return SetCodeFromInput(kind, std::cin, std::cerr);
    std::cerr << "New " << NameOf(kind) << ": " << std::flush;
    WipedText line;
    bool complete = false;
    {
        const EchoOff echoOff;
        complete = ReadLine(std::cin, line.Text);
    }
    std::cerr << '\n';
    return StoreTypedCode(kind, line.Text, complete, std::cerr);
}

}  // namespace quillmere::app
