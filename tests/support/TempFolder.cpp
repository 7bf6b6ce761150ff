/*
 * Makes a randomly named folder under the system's temporary folder and points two XDG variables
 * into it, keeping their earlier values for the destructor. The environment belongs to the whole
 * process, so objects whose lives overlap must end in reverse order of creation for the first
 * values to come back.
 */
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace quillmere::testing {
namespace {

// A variable that was unset is removed again, because setting it to an empty string would leave it
// present.
void Restore(const char* name, bool had, const std::string& value) {
    if (had) {
        ::setenv(name, value.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace

TempFolder::TempFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("quillmere-test-" + std::to_string(random()));
        // The call returns false when the folder already exists, so a folder some other run made
        // is never adopted and another number is tried.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
    }
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
    if (const char* v = std::getenv("XDG_DATA_HOME")) hadData_ = true, oldData_ = v;
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) hadConfig_ = true, oldConfig_ = v;
    ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
}

TempFolder::~TempFolder() {
    Restore("XDG_DATA_HOME", hadData_, oldData_);
    Restore("XDG_CONFIG_HOME", hadConfig_, oldConfig_);
    std::error_code ignored;
    // The error code overload reports a failed removal without throwing, which matters inside a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quillmere::testing
