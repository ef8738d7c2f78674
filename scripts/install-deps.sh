#!/usr/bin/env bash
# Installs everything the two builds and their tests need on a Debian machine, as root.
# Safe to run again: it installs only what is missing.
set -euo pipefail

need=()
have() { command -v "$1" >/dev/null 2>&1; }
pkg_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have cmake || need+=(cmake)
have g++ || need+=(g++)
have ninja || need+=(ninja-build)
have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
have i686-w64-mingw32-windres || need+=(binutils-mingw-w64-i686)
have Xvfb || need+=(xvfb)
have xdotool || need+=(xdotool)  # real input on the Xvfb display in the Wine tests
[ -d /usr/src/googletest/googletest ] || need+=(googletest)
pkg_installed libgtest-dev || need+=(libgtest-dev)
pkg_installed libgmock-dev || need+=(libgmock-dev)
[ -f /usr/share/i18n/locales/de_DE ] || need+=(locales)  # a decimal-comma locale for tests
have clang++ || need+=(clang)  # the fuzz targets
pkg_installed libclang-rt-14-dev || need+=(libclang-rt-14-dev)  # libFuzzer, clang's sanitizers
have wine || need+=(wine)
pkg_installed wine32:i386 || need+=(wine32:i386)
pkg_installed fonts-wine || need+=(fonts-wine)  # Marlett, for the title bars of the windows

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing ${need[*]}; run as root to install them" >&2
  exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}"
