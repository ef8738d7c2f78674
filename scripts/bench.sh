#!/usr/bin/env bash
# Prints the serial benchmarks' figures for both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target serial_bench boxsim
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target wine_serial_bench

build/native/tests/bench/serial_bench
tests/wine/run-under-wine.sh --box 1 -- build/win32/tests/bench/wine_serial_bench.exe
