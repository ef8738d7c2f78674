#!/usr/bin/env bash
# The shipped-DLL check against a pair with one fault each: it must exit 1 (rejected, not "could
# not check") and name the fault.
#
# usage: check-shipped-dll-faults.sh OBJDUMP ADDR2LINE BUILT_DLL SHIPPED_DIR SCRATCH_DIR
#   BUILT_DLL    the DLL as the linker wrote it, its debug information inside
#   SHIPPED_DIR  the installed pair: Tavinel_telescope.dll and Tavinel_telescope.dll.debug
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: check-shipped-dll-faults.sh OBJDUMP ADDR2LINE BUILT_DLL SHIPPED_DIR SCRATCH_DIR" >&2
  exit 2
fi
objdump=$1
addr2line=$2
built=$3
shipped=$4
scratch=$5
check=$(dirname "${BASH_SOURCE[0]}")/check-shipped-dll.sh

# Each fault: a folder made from a copy of the shipped pair.
fault_built() { cp "$built" "$1/Tavinel_telescope.dll"; }
fault_no_debug_file() { rm "$1/Tavinel_telescope.dll.debug"; }
# One byte of the debug file changed: its CRC no longer matches the one in the link.
fault_other_debug_file() {
  printf '\xff' | dd of="$1/Tavinel_telescope.dll.debug" bs=1 seek=4096 conv=notrunc status=none
}
# DllCharacteristics (2 bytes, 94 bytes after the "PE\0\0" signature that e_lfanew points to)
# cleared.
fault_no_aslr_nor_dep() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1/Tavinel_telescope.dll" | tr -d ' ')
  printf '\0\0' | dd of="$1/Tavinel_telescope.dll" bs=1 seek=$((pe + 94)) conv=notrunc status=none
}

# fault|what the check must say (one or more phrases, separated by ";")
cases=(
  "built|debug sections left in the DLL: .debug_;no .gnu_debuglink section"
  "no_debug_file|names Tavinel_telescope.dll.debug, which is not beside the DLL;resolves to no source line"
  "other_debug_file|resolves to no source line"
  "no_aslr_nor_dep|DllCharacteristics lack DYNAMIC_BASE;DllCharacteristics lack NX_COMPAT"
)

failed=0
for entry in "${cases[@]}"; do
  fault=${entry%%|*}
  IFS=';' read -r -a phrases <<<"${entry#*|}"
  dir=$scratch/$fault
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$shipped/Tavinel_telescope.dll" "$shipped/Tavinel_telescope.dll.debug" "$dir/"
  "fault_$fault" "$dir"

  rc=0
  out=$(bash "$check" "$objdump" "$addr2line" "$dir/Tavinel_telescope.dll") || rc=$?
  problem=""
  if [ "$rc" -ne 1 ]; then
    problem="exit $rc, expected 1"
  else
    for phrase in "${phrases[@]}"; do
      grep -qF -- "$phrase" <<<"$out" || problem+="${problem:+; }no '$phrase'"
    done
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: $fault: $problem; the check said:"
    printf '%s\n' "$out" | sed 's/^/  /'
    failed=$((failed + 1))
  else
    echo "ok: $fault rejected"
  fi
done
[ "$failed" -eq 0 ]
