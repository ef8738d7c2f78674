#!/usr/bin/env bash
# Prints one table of the serial and reduction figures for both builds: one whole operation on
# the port (reserve, open, configure, query, 13 bytes, close, release) against the simulated
# box, unpaced, at 9600 baud, and at 9600 baud with a CR after each answer, and the reduction
# of two counts alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2
cmake --preset native >/dev/null
cmake --build --preset native --target serial_bench boxsim >&2
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target wine_serial_bench >&2

build/native/tests/bench/serial_bench
tests/wine/run-under-wine.sh --box 1 -- build/win32/tests/bench/wine_serial_bench.exe 2>/dev/null
