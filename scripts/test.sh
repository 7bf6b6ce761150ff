#!/usr/bin/env bash
# Installs what is missing, builds Quillmere with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite (GUI tests on Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
build=${QUILLMERE_TEST_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j"$(nproc)"
