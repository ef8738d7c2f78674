#!/usr/bin/env bash
# The main job: under Wine, the sample host loads the real Tavinel_telescope.dll, starts the
# encoder device on COM1, where the simulated box slews slowly at real timing (9600 baud, a CR
# after each answer), calibrates on a star, prints the position about once a second, and closes
# the device.
#
# usage: scripts/run.sh [sample_host options]   (--ra HOURS --dec DEGREES --seconds N)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset native >/dev/null
cmake --build --preset native --target boxsim
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Tavinel_telescope sample_host

runner=tests/wine/run-under-wine.sh
wine_dir=build/win32/wine
bash "$runner" --wine-dir "$wine_dir" --prepare

# A fresh settings file in the prefix's Windows folder: the box on COM1, nothing sent at start.
printf '[Configuration]\r\nPort=1\r\n[Parameters]\r\nSendInit=0\r\nCORR_SID=1\r\nResol_AD=8192\r\nResol_DEC=8192\r\n' \
  >"$wine_dir/prefix/drive_c/windows/tavinel2.ini"

# The box answers as a real one does: at 9600 baud, each answer ended with a CR.
exec bash "$runner" --wine-dir "$wine_dir" --box 1 --pace --box-arg --end --box-arg cr \
  --box-arg --step --box-arg 3 --box-arg 2 \
  --dll build/win32/Tavinel_telescope.dll -- build/win32/examples/sample_host.exe "$@"
