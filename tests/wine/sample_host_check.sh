#!/usr/bin/env bash
# The main command's host on the real DLL under Wine, against a box that paces its answers as at
# 9600 baud, ends each with a CR and slews by (3, 2) counts a query: the host calibrates on Vega
# right after the start, and every position it prints is Vega moved by the box's slew since.
#
# usage: sample_host_check.sh RUNNER WINE_DIR BOXSIM DLL SAMPLE_HOST
set -euo pipefail
runner=$1 wine_dir=$2 boxsim=$3 dll=$4 host=$5
seconds=4

# The box on COM1, no sidereal correction, so that the positions are the slew alone.
printf '[Configuration]\r\nPort=1\r\n[Parameters]\r\nSendInit=0\r\nCORR_SID=0\r\nResol_AD=8192\r\nResol_DEC=8192\r\n' \
  >"$wine_dir/prefix/drive_c/windows/tavinel2.ini"
out=$(bash "$runner" --wine-dir "$wine_dir" --boxsim "$boxsim" --box 1 --pace \
  --box-arg --end --box-arg cr --box-arg --step --box-arg 3 --box-arg 2 --timeout 60 \
  --dll "$dll" -- "$host" --seconds "$seconds")
printf '%s\n' "$out"

fail() { echo "sample_host_check: $*" >&2; exit 1; }
grep -q '^encoder device started: yes' <<<"$out" || fail "the start failed"
grep -qF "calibrated on RA 18h 36m 56.2s  Dec +38° 47' 01\": yes" <<<"$out" ||
  fail "the calibration on Vega failed"
grep -q '^encoder device closed: yes' <<<"$out" || fail "the close failed"

# The start's query answered (0, 0) and the calibration (3, 2); check k answers (3k + 3, 2k + 2):
# k × 3 steps of right ascension (24 h / 8192 each) from Vega, k × 2 steps of declination back.
awk -v seconds="$seconds" '
  # "18h 37m 27.8s" or "+38° 41\x27 45\"" as seconds of time or of arc.
  function Sexagesimal(text,    parts) {
    gsub(/[^0-9. ]/, "", text)
    split(text, parts, " ")
    return parts[1] * 3600 + parts[2] * 60 + parts[3]
  }
  /^ *[0-9]+ s  RA / {
    k = $1
    raSeconds = Sexagesimal($4 " " $5 " " $6)
    decSeconds = Sexagesimal($8 " " $9 " " $10)  # north of the equator: "+"
    wantRa = 18.6156 * 3600 + k * 3 * 86400 / 8192
    wantDec = 38.7837 * 3600 - k * 2 * 1296000 / 8192
    # The host prints a tenth of a second of time and a whole second of arc.
    if (raSeconds - wantRa > 0.06 || wantRa - raSeconds > 0.06 ||
        decSeconds - wantDec > 0.6 || wantDec - decSeconds > 0.6) {
      printf "check %d: printed RA %.1f s Dec %.0f\", expected %.2f s %.2f\"\n", k, raSeconds,
             decSeconds, wantRa, wantDec
      bad = 1
    }
    ++lines
  }
  END { if (bad || lines != seconds) { print "positions do not follow the box"; exit 1 } }
' <<<"$out" || fail "the positions printed do not follow the box"
