// Replays the checked-in corpus through the fuzz targets, without a fuzzing engine:
//
//     quillmere_fuzz_replay <target> <folder>...   every file of the folders through that target
//     quillmere_fuzz_replay                        every target through its folder of the corpus
//
// A broken contract aborts with the target and the file named (see FuzzCheck.h); an exception that
// escapes a target is reported the same way and fails the run.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"

// The header is found in every build, but its functions exist only in a sanitizer's run-time, so the
// build says when there is one.
#ifdef QUILLMERE_HAVE_SANITIZER_INTERFACE
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

namespace fs = std::filesystem;
using quillmere::fuzz::FuzzTarget;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs every file of the folder through the target; false when one fails or there is none.
bool Replay(const FuzzTarget& target, const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "fuzz target %s: no corpus folder %s\n", std::string(target.Name).c_str(),
                     folder.c_str());
        return false;
    }
    const std::vector<fs::path> files = FilesIn(folder);
    if (files.empty()) {
        std::fprintf(stderr, "fuzz target %s: the corpus folder %s is empty\n",
                     std::string(target.Name).c_str(), folder.c_str());
        return false;
    }
    for (const fs::path& file : files) {
        quillmere::fuzz::SetRunContext(target.Name, file.string());
        const std::vector<std::uint8_t> input = ReadFile(file);
        try {
            target.Run(input.data(), input.size());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: an exception escaped: %s\n", quillmere::fuzz::RunContext().c_str(),
                         e.what());
            return false;
        } catch (...) {
            std::fprintf(stderr, "%s: an exception escaped\n", quillmere::fuzz::RunContext().c_str());
            return false;
        }
    }
    std::printf("fuzz target %s: %zu inputs of %s replayed\n", std::string(target.Name).c_str(), files.size(),
                folder.c_str());
    quillmere::fuzz::SetRunContext(target.Name, {});
    return true;
}

#ifdef QUILLMERE_HAVE_SANITIZER_INTERFACE
// A sanitizer's report ends the process without passing through Fail: name the input all the same.
void NameInputOnDeath() { std::fprintf(stderr, "while running %s\n", quillmere::fuzz::RunContext().c_str()); }
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef QUILLMERE_HAVE_SANITIZER_INTERFACE
    __sanitizer_set_death_callback(NameInputOnDeath);
#endif
    bool passed = true;
    if (argc == 1) {
        for (const FuzzTarget& target : quillmere::fuzz::AllTargets())
            passed = Replay(target, fs::path(QUILLMERE_FUZZ_CORPUS_DIR) / std::string(target.Name)) && passed;
        return passed ? 0 : 1;
    }
    const FuzzTarget* target = quillmere::fuzz::FindTarget(argv[1]);
    if (target == nullptr || argc < 3) {
        std::fprintf(stderr, "usage: %s [<target> <corpus folder>...]\ntargets:", argv[0]);
        for (const FuzzTarget& t : quillmere::fuzz::AllTargets())
            std::fprintf(stderr, " %s", std::string(t.Name).c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) passed = Replay(*target, argv[i]) && passed;
    return passed ? 0 : 1;
}
