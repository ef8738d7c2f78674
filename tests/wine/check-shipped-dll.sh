#!/usr/bin/env bash
# Checks a Windows DLL as it ships: stripped of its debug information, which lies in a separate
# file beside it that the DLL names through its .gnu_debuglink section; still marked for address
# space layout randomisation (DYNAMIC_BASE, with its base relocations) and for non-executable
# data (NX_COMPAT); and every exported entry point's address turns, through the linked debug
# file, into a line of the head of the function of that name in its source file, and into that
# function wherever addr2line names one (for some functions that gcc also inlined it finds the
# line only, with the debug information inside the DLL too).
#
# usage: check-shipped-dll.sh OBJDUMP ADDR2LINE DLL
# exit:  0 when all holds, 1 when something does not, 2 when the check cannot be made.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: check-shipped-dll.sh OBJDUMP ADDR2LINE DLL" >&2
  exit 2
fi
objdump=$1
addr2line=$2
dll=$3

for tool in "$objdump" "$addr2line"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-shipped-dll: tool not found: $tool" >&2
    exit 2
  fi
done
if [ ! -f "$dll" ]; then
  echo "check-shipped-dll: no such file: $dll" >&2
  exit 2
fi
if ! headers=$("$objdump" -p "$dll" 2>&1) || ! sections=$("$objdump" -h "$dll" 2>&1); then
  echo "check-shipped-dll: $objdump failed on $dll:" >&2
  printf '%s\n' "$headers" "${sections:-}" >&2
  exit 2
fi

failures=0
fail() {
  echo "check-shipped-dll: FAIL: $*"
  failures=$((failures + 1))
}

# --- The PE header's DLL characteristics, and the relocations that DYNAMIC_BASE needs ---
characteristics=$(printf '%s\n' "$headers" |
  sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')
for flag in DYNAMIC_BASE NX_COMPAT; do
  grep -qw "$flag" <<<"$characteristics" || fail "DllCharacteristics lack $flag"
done
# "  10 .reloc        00002a58  6c5d4000 ..." in the section list.
reloc_size=$(awk '$2 == ".reloc" { print $3 }' <<<"$sections")
if [ -z "$reloc_size" ] || [ $((16#$reloc_size)) -eq 0 ]; then
  fail "no base relocations (.reloc): the loader could not move the DLL"
fi

# --- No debug information inside; the link to the file that holds it ---
debug_sections=$(awk '$2 ~ /^\.(debug_|zdebug_|stab)/ { print $2 }' <<<"$sections" | xargs)
[ -z "$debug_sections" ] || fail "debug sections left in the DLL: $debug_sections"
if ! grep -qw '\.gnu_debuglink' <<<"$sections"; then
  fail "no .gnu_debuglink section"
else
  # The section holds the debug file's name up to a zero byte, then its CRC. In the dump
  # " 6c5d7000 54617669 6e656c5f 74656c65 73636f70  Tavinel_telescop" the bytes are in columns
  # 11 to 45.
  hex=$("$objdump" -s -j .gnu_debuglink "$dll" |
    awk '/^ [0-9a-f]+ / { s = substr($0, 11, 35); gsub(/ /, "", s); printf "%s", s }')
  link=""
  for ((i = 0; i < ${#hex}; i += 2)); do
    [ "${hex:i:2}" != 00 ] || break
    link+=$(printf "\\x${hex:i:2}")
  done
  if [ -z "$link" ]; then
    fail ".gnu_debuglink names no file"
  elif [ ! -f "$(dirname "$dll")/$link" ]; then
    fail ".gnu_debuglink names $link, which is not beside the DLL"
  else
    echo "check-shipped-dll: .gnu_debuglink names $link, beside the DLL"
  fi
fi

# --- Every export's address through the linked debug file: its function and a source line ---
image_base=$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")
# "	[   0] +base[   1] 1570 Export RVA" lines (index, RVA) and "	[  34] GetDLLVer" lines
# (index, name).
declare -A rva_of_index
while read -r index rva; do
  rva_of_index[$index]=$rva
done < <(sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA$/\1 \2/p' \
  <<<"$headers")
mapfile -t named < <(printf '%s\n' "$headers" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \([A-Za-z_][A-Za-z0-9_]*\)$/\1 \2/p')
if [ -z "$image_base" ] || [ ${#named[@]} -eq 0 ]; then
  fail "no image base or no named exports in the export table"
fi
resolved=0
for entry in "${named[@]}"; do
  read -r index name <<<"$entry"
  rva=${rva_of_index[$index]:-}
  if [ -z "$rva" ]; then
    fail "$name: no address in the export address table"
    continue
  fi
  address=$(printf '0x%x' $((16#$image_base + 16#$rva)))
  # Two lines: the function ("??" where addr2line finds only the line; stdcall names carry
  # their "@bytes"), then "file:line".
  mapfile -t where < <("$addr2line" -f -e "$dll" "$address")
  function=${where[0]:-??}
  function=${function%@*}
  location=${where[1]:-??:0}
  file=${location%:*}
  line=${location##*:}
  line=${line%% *}
  if [ "$function" != "??" ] && [ "$function" != "$name" ]; then
    fail "$name at $address resolves to the function '${where[0]}'"
  elif ! [[ "$line" =~ ^[1-9][0-9]*$ ]] || [ ! -f "$file" ]; then
    fail "$name at $address resolves to no source line: '$location'"
  # The entry address is on a line of the function's head: from the line that names it to the
  # first line with a "{".
  elif ! awk -v name="$name" -v line="$line" '
      !head && $0 ~ ("(^|[^A-Za-z0-9_])" name "[(]") { head = FNR }
      head && index($0, "{") { if (head <= line && line <= FNR) found = 1; head = 0 }
      END { exit !found }' "$file"; then
    fail "$name at $address resolves to $location, which is not where $name is defined"
  else
    resolved=$((resolved + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "check-shipped-dll: FAIL: $dll: $failures check(s) failed"
  exit 1
fi
echo "check-shipped-dll: OK: $dll is stripped, keeps DYNAMIC_BASE and NX_COMPAT, and its" \
  "$resolved exports resolve to their functions and lines through its debug file"
