#!/usr/bin/env bash
# Builds both builds and runs every test: the native suite, then the Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset native
cmake --build --preset native
ctest --preset native -j "$(nproc)"

cmake --preset win32
cmake --build --preset win32
ctest --preset win32
