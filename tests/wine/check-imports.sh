#!/usr/bin/env bash
# Checks that a Windows DLL or program imports Windows system DLLs only, so that it runs from a
# single copied file: no libgcc_s, libstdc++ or libwinpthread beside it; and none of the system
# functions that older Windows lacks and the code looks up at run time instead, so that it still
# loads there.
#
# usage: check-imports.sh OBJDUMP FILE
# exit:  0 when every import is allowed, 1 when one is not, 2 when the check cannot be made.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: check-imports.sh OBJDUMP FILE" >&2
  exit 2
fi
objdump=$1
file=$2

if ! command -v "$objdump" >/dev/null 2>&1; then
  echo "check-imports: objdump not found: $objdump" >&2
  exit 2
fi
if [ ! -f "$file" ]; then
  echo "check-imports: no such file: $file" >&2
  exit 2
fi

if ! dump=$("$objdump" -p "$file" 2>&1); then
  echo "check-imports: $objdump -p failed on $file:" >&2
  printf '%s\n' "$dump" >&2
  exit 2
fi

# "	DLL Name: KERNEL32.dll" lines of the import directory.
mapfile -t imports < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
if [ ${#imports[@]} -eq 0 ]; then
  echo "check-imports: no import table found in $file (is it a PE file?)" >&2
  exit 2
fi

allowed() {
  local name=${1,,}
  case "$name" in
    kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | advapi32.dll | \
      version.dll | shell32.dll | ole32.dll | oleaut32.dll | ws2_32.dll | msvcrt.dll | \
      api-ms-win-crt-*.dll)
      return 0 ;;
  esac
  return 1
}

bad=()
for name in "${imports[@]}"; do
  if allowed "$name"; then
    echo "check-imports: $name"
  else
    echo "check-imports: not a Windows system DLL: $name"
    bad+=("$name")
  fi
done

if [ ${#bad[@]} -ne 0 ]; then
  echo "check-imports: FAIL: $file imports ${#bad[@]} DLL(s) that Windows does not have: ${bad[*]}"
  exit 1
fi

# Windows 8 on: looked up with GetProcAddress.
late_functions=(GetSystemTimePreciseAsFileTime)
# The import directory lists a function by name as "	<address>	  <hint>  <name>".
for function in "${late_functions[@]}"; do
  if printf '%s\n' "$dump" | grep -Eq "[[:space:]]$function\$"; then
    echo "check-imports: FAIL: $file imports $function, which older Windows lacks"
    exit 1
  fi
done
echo "check-imports: OK: $file imports ${#imports[@]} Windows system DLL(s) only"
