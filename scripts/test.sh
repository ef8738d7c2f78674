#!/usr/bin/env bash
# Builds both builds and runs every test: the native suite, then the Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset native
cmake --build --preset native
ctest --preset native -j "$(nproc)"

# The native suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# run of every fuzz target from its committed seeds.
bash scripts/sanitizers.sh
bash scripts/fuzz.sh 15

cmake --preset win32
cmake --build --preset win32
ctest --preset win32
