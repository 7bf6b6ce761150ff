// libFuzzer's entry point for one fuzz target, chosen when it is built (QUILLMERE_FUZZ_TARGET_NAME).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"

// Looks the target up once, while initialising the static, so later inputs go straight to Run. An
// unknown name aborts on the first call, before an input is run. The run context gets no input
// name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quillmere::fuzz::FuzzTarget* const target = [] {
        const auto* found = quillmere::fuzz::FindTarget(QUILLMERE_FUZZ_TARGET_NAME);
        if (found == nullptr) {
            std::fprintf(stderr, "no fuzz target named %s\n", QUILLMERE_FUZZ_TARGET_NAME);
            std::abort();
        }
        quillmere::fuzz::SetRunContext(found->Name, {});
        return found;
    }();
    return target->Run(data, size);
}
