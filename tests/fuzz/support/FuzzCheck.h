#pragma once

#include <concepts>
#include <string>
#include <string_view>

// How a fuzz target reports that the code under test broke its contract: the failure is printed with
// the target (and, when replaying, the corpus file) and the process aborts, so that libFuzzer keeps
// the input and a replay run fails.
namespace quillmere::fuzz {

// What is running, for the failure message: the target's name and the input's file, if any.
void SetRunContext(std::string_view target, std::string_view inputFile);
std::string RunContext();

// Prints "<context>: <what>" to standard error and aborts.
[[noreturn]] void Fail(std::string_view what);

// Fails with `what` unless `holds`.
inline void Check(bool holds, std::string_view what) {
    if (!holds) Fail(what);
}

// Fails with the text `describe()` makes unless `holds`; the text is only made for a failure, since
// checks run millions of times and their messages show whole inputs.
template <std::invocable Describe>
void Check(bool holds, Describe&& describe) {
    if (!holds) Fail(describe());
}

// A text shown in a failure message: printable ASCII as it is, every other byte as \xHH.
std::string Shown(std::string_view bytes);

}  // namespace quillmere::fuzz
