#!/usr/bin/env bash
# Checks that a native shared library's dynamic symbol table defines exactly the names that a
# module-definition file exports: the plug-in's entry points, and none of its inner C++ symbols.
#
# usage: check-exports.sh NM FILE DEF
# exit:  0 when the two lists are the same, 1 when they differ, 2 when the check cannot be made.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: check-exports.sh NM FILE DEF" >&2
  exit 2
fi
nm=$1
file=$2
def=$3

if ! command -v "$nm" >/dev/null 2>&1; then
  echo "check-exports: nm not found: $nm" >&2
  exit 2
fi
for path in "$file" "$def"; do
  if [ ! -f "$path" ]; then
    echo "check-exports: no such file: $path" >&2
    exit 2
  fi
done

if ! dump=$("$nm" -D --defined-only "$file" 2>&1); then
  echo "check-exports: $nm -D failed on $file:" >&2
  printf '%s\n' "$dump" >&2
  exit 2
fi

# "0000000000001234 T Name" lines of the dynamic symbol table; "  Name @1" lines of EXPORTS.
mapfile -t defined < <(printf '%s\n' "$dump" | awk 'NF >= 3 { print $3 }' | sort -u)
mapfile -t expected < <(sed -n 's/^[[:space:]]\+\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]\+@[0-9]\+.*$/\1/p' \
  "$def" | sort -u)
if [ ${#expected[@]} -eq 0 ]; then
  echo "check-exports: no exported names found in $def" >&2
  exit 2
fi

mapfile -t extra < <(comm -23 <(printf '%s\n' "${defined[@]}") <(printf '%s\n' "${expected[@]}"))
mapfile -t missing < <(comm -13 <(printf '%s\n' "${defined[@]}") <(printf '%s\n' "${expected[@]}"))
# comm gives one empty line for an empty list.
[ "${extra[*]}" = "" ] && extra=()
[ "${missing[*]}" = "" ] && missing=()

for name in "${extra[@]}"; do echo "check-exports: not an entry point: $name"; done
for name in "${missing[@]}"; do echo "check-exports: missing entry point: $name"; done
if [ ${#extra[@]} -ne 0 ] || [ ${#missing[@]} -ne 0 ]; then
  echo "check-exports: FAIL: $file defines ${#defined[@]} dynamic symbol(s): ${#extra[@]} beyond" \
    "the ${#expected[@]} entry points of $def, ${#missing[@]} of them missing"
  exit 1
fi
echo "check-exports: OK: $file exports the ${#expected[@]} entry points of $def and nothing else"
