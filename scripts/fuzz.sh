#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes each one from its seed corpus for the given number of
# seconds (default 15); prints runs, time and crashes for each target and fails when any
# target crashed, leaked, hung or ran out of memory.
#
#   scripts/fuzz.sh [seconds-per-target]
#
# What a target finds stays in build/fuzz/corpus/<target> for the next run; the input of a
# crash is kept in build/fuzz/artifacts/<target>/, and the target's output in
# build/fuzz/artifacts/<target>.log. A crash input replays with
#   build/fuzz/tests/fuzz/<target> <input>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds-per-target]" >&2
  exit 2
fi

targets=(encoder_answer_fuzz rtl_conversion_fuzz ini_fuzz exchange_fuzz)

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzz_targets

work=build/fuzz
# The targets' temporary files (the settings files of ini_fuzz) go in a folder of this run,
# in memory where the machine has /dev/shm, removed at the end whatever happened.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/tavinel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
failed=()
printf '\n%-22s %12s %8s %8s\n' target runs time crashes
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  artifacts=$work/artifacts/$target
  log=$work/artifacts/$target.log
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  start=$(date +%s)
  status=0
  "$work/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  elapsed=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ -z "$runs" ]; then
    runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
  fi
  crashes=$(find "$artifacts" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi  # died without an input
  printf '%-22s %12s %7ss %8s\n' "$target" "${runs:-?}" "$elapsed" "$crashes"
  if [ "$crashes" -ne 0 ]; then
    failed+=("$target")
    grep -m 3 -E 'check failed|ERROR: |runtime error' "$log" | sed 's/^/    /' || true
    find "$artifacts" -type f | sed 's/^/    input: /'
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: crashes in ${failed[*]}; the logs are in $work/artifacts/" >&2
  exit 1
fi
