#!/usr/bin/env bash
# Builds the native build with AddressSanitizer and UndefinedBehaviorSanitizer (preset asan:
# g++, build/asan) and runs its whole test suite; any sanitizer report fails the test it
# happens in, with its stack in the test's output.
#
#   scripts/sanitizers.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$(nproc)" "$@"
