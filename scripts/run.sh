#!/usr/bin/env bash
# Builds the plug-in and, under Wine, asks the simulated encoder box on COM1 for its counts
# through the plug-in's serial code.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset native >/dev/null
cmake --build --preset native --target boxsim
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Tavinel_telescope query_box

exec tests/wine/run-under-wine.sh --box 1 -- build/win32/examples/query_box.exe 1
