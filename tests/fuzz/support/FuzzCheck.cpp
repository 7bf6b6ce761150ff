/*
 * Keeps one process-wide record of the running target and input file and puts it in front of each
 * failure message. SetRunContext stores copies, so the caller's views need not outlive the call;
 * before it has run, messages show ? as the target.
 */
#include "tests/fuzz/support/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace quillmere::fuzz {
namespace {

struct Context {
    std::string Target;
    std::string InputFile;
};

Context& Current() {
    static Context context;
    return context;
}

}  // namespace

void SetRunContext(std::string_view target, std::string_view inputFile) {
    Current() = {std::string(target), std::string(inputFile)};
}

std::string RunContext() {
    const Context& context = Current();
    std::string text = "fuzz target " + (context.Target.empty() ? std::string("?") : context.Target);
    if (!context.InputFile.empty()) text += ", input " + context.InputFile;
    return text;
}

void Fail(std::string_view what) {
    // The view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(stderr, "%s: %.*s\n", RunContext().c_str(), static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

std::string Shown(std::string_view bytes) {
    std::string shown = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped too, so a shown \x0A can only stand for a newline
        // byte.
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown.push_back(c);
        } else {
            shown += fmt::format("\\x{:02X}", byte);
        }
    }
    return shown + "\"";
}

}  // namespace quillmere::fuzz
