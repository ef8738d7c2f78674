#!/usr/bin/env bash
# Runs a Windows program under Wine against simulated encoder boxes on COM ports.
#
# usage: run-under-wine.sh [options] -- PROGRAM.exe [ARGS...]
#        run-under-wine.sh [--wine-dir DIR] --prepare
#
#   --box N         a simulated box on COMn (1..16); may be repeated. Without any --box (and
#                   without --no-box) there is one box, on COM1.
#   --no-box        no simulated box at all.
#   --pace          the boxes pace their answers as at 9600 baud (boxsim --pace).
#   --box-arg ARG   one more argument for every box's command line (boxsim --step 2 1, say:
#                   --box-arg --step --box-arg 2 --box-arg 1); may be repeated.
#   --boxsim PATH   the native boxsim program (default: $BOXSIM_EXECUTABLE, else
#                   build/native/tools/boxsim/boxsim of this source tree).
#   --dll PATH      the plug-in DLL: TAVINEL_DLL names it, and its folder goes on WINEPATH.
#   --wine-dir DIR  where the prefix, the COM port links and the logs live (default:
#                   $TAVINEL_WINE_DIR, else build/win32/wine of this source tree).
#   --timeout S     the program's time limit in seconds (default 300); exit 124 past it.
#   --prepare       only make (or check) the prefix, then exit.
#
# The program sees:
#   DISPLAY                 a private Xvfb server
#   TAVINEL_BOX_CONTROL     127.0.0.1:PORT, the control port of the box on COM1 (when it runs)
#   TAVINEL_BOX_CONTROL_N   127.0.0.1:PORT, the control port of the box on COMn, for each box
#   TAVINEL_DLL             Z:\...\Tavinel_telescope.dll (with --dll)
#   WINEPATH                the DLL's folder first (with --dll)
#
# One prefix, DIR/prefix, serves every run. It is made once (WINEARCH=win32), with COM1..COM16
# pointing at the fixed paths DIR/ports/com1..com16 (HKLM\Software\Wine\Ports; the machine's
# own serial ports come after them, from COM17 on) and unmanaged X11 windows (no window manager
# runs on Xvfb). A box keeps DIR/ports/comN a link to its pseudo-terminal, so the registry
# never changes. For a port with no box the path is a Unix socket file, which cannot be opened:
# CreateFileW then fails with ERROR_NO_SUCH_DEVICE. (With nothing at the path, Wine would open
# a stub serial device instead, on which GetCommState fails with ERROR_INVALID_FUNCTION.)
#
# A prefix has one Wine server, whose COM ports and desktop every program in it shares, so runs
# take turns: each holds DIR/lock (flock) from start to end. A run first kills what an earlier,
# killed run left behind, and stops all it started (boxes, Xvfb, the Wine server and every
# Windows process in the prefix) when it ends, however it ends. Logs of the last run: DIR/run/.
#
# Exit: the program's exit code; 124 when it ran out of time; 2 when the harness could not run
# it (missing wine, Xvfb or boxsim, a box or Xvfb that did not start).
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$script_dir/../.." && pwd)

readonly max_port=16
readonly config_version="tavinel-wine-prefix 1 ports=$max_port"

say() { echo "run-under-wine: $*" >&2; }
die() {
  say "error: $*"
  exit 2
}

wine_dir=${TAVINEL_WINE_DIR:-$source_dir/build/win32/wine}
boxsim=${BOXSIM_EXECUTABLE:-$source_dir/build/native/tools/boxsim/boxsim}
boxes=()
no_box=0
pace=0
extra_box_args=()
dll=""
timeout_s=300
prepare_only=0

while [ $# -gt 0 ]; do
  case "$1" in
    --box)
      [ $# -ge 2 ] || die "--box needs a port number"
      [[ "$2" =~ ^[1-9][0-9]*$ ]] && [ "$2" -le "$max_port" ] ||
        die "--box $2: expected a COM port number from 1 to $max_port"
      boxes+=("$2")
      shift 2 ;;
    --no-box) no_box=1; shift ;;
    --pace) pace=1; shift ;;
    --box-arg)
      [ $# -ge 2 ] || die "--box-arg needs an argument"
      extra_box_args+=("$2"); shift 2 ;;
    --boxsim)
      [ $# -ge 2 ] || die "--boxsim needs a path"
      boxsim=$2; shift 2 ;;
    --dll)
      [ $# -ge 2 ] || die "--dll needs a path"
      dll=$2; shift 2 ;;
    --wine-dir)
      [ $# -ge 2 ] || die "--wine-dir needs a path"
      wine_dir=$2; shift 2 ;;
    --timeout)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || die "--timeout needs a number of seconds"
      timeout_s=$2; shift 2 ;;
    --prepare) prepare_only=1; shift ;;
    --) shift; break ;;
    *) die "unknown option '$1' (the program comes after --)" ;;
  esac
done

if [ "$prepare_only" -eq 0 ]; then
  [ $# -ge 1 ] || die "no program given; usage: run-under-wine.sh [options] -- PROGRAM.exe [ARGS...]"
  program=$1
  shift
  [ -f "$program" ] || die "no such program: $program"
  if [ "$no_box" -eq 1 ]; then
    boxes=()
  elif [ ${#boxes[@]} -eq 0 ]; then
    boxes=(1)
  fi
  if [ ${#boxes[@]} -gt 0 ]; then
    mapfile -t boxes < <(printf '%s\n' "${boxes[@]}" | sort -nu)
  fi
else
  boxes=()
fi

# --- What the harness needs: all of it, or a clear failure (never a skip) ---
for tool in wine wineserver flock timeout setsid perl; do
  command -v "$tool" >/dev/null 2>&1 ||
    die "'$tool' not found: install Wine (wine, wine32:i386), coreutils, util-linux, perl (scripts/install-deps.sh)"
done
if [ "$prepare_only" -eq 0 ]; then
  command -v Xvfb >/dev/null 2>&1 || die "'Xvfb' not found: install xvfb (scripts/install-deps.sh)"
  if [ ${#boxes[@]} -gt 0 ] && [ ! -x "$boxsim" ]; then
    die "the simulated box is not built: $boxsim (cmake --preset native && cmake --build build/native --target boxsim)"
  fi
  if [ -n "$dll" ] && [ ! -f "$dll" ]; then
    die "no such DLL: $dll"
  fi
fi

mkdir -p "$wine_dir"
wine_dir=$(cd "$wine_dir" && pwd)
prefix=$wine_dir/prefix
ports_dir=$wine_dir/ports
run_dir=$wine_dir/run
pid_file=$wine_dir/pids

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Wine links the prefix's user folders into $HOME: keep them inside the build tree.
export HOME=$wine_dir/home
mkdir -p "$HOME"
# Wine draws the title bar's buttons with its Marlett font, which it finds through fontconfig
# only: without it they show as the letters "0 1 r". The user's font folder of this HOME
# offers it (fonts-wine installs it).
wine_marlett=/usr/share/wine/fonts/marlett.ttf
if [ -f "$wine_marlett" ]; then
  mkdir -p "$HOME/.fonts"
  ln -sfn "$wine_marlett" "$HOME/.fonts/marlett.ttf"
fi
unset DISPLAY WAYLAND_DISPLAY TAVINEL_DLL TAVINEL_BOX_CONTROL
while read -r name; do unset "$name"; done < <(compgen -e | grep '^TAVINEL_BOX_CONTROL_' || true)

# The Windows form of a Unix path (drive Z: is the Unix root in every prefix).
windows_path() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}

# --- One run at a time per prefix ---
# Nothing this run starts keeps fd 9 (9>&- on each), so a killed run leaves the lock free.
exec 9>"$wine_dir/lock"
if ! flock -n 9; then
  say "waiting for another run on $prefix to end"
  flock 9
fi

# Stops the processes listed in the pid file ("PID COMMAND" lines; each leads its own process
# group) that are still those commands, with all of their group: what this run started, or
# what a killed run left behind.
stop_listed() {
  [ -f "$pid_file" ] || return 0
  local pid cmd live=()
  while read -r pid cmd; do
    [ -n "$pid" ] || continue
    if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$cmd"; then
      kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
      live+=("$pid")
    fi
  done <"$pid_file"
  local i still
  for ((i = 0; i < 50 && ${#live[@]} > 0; i++)); do
    still=()
    for pid in "${live[@]}"; do
      if kill -0 -- "-$pid" 2>/dev/null; then still+=("$pid"); fi
    done
    live=(${still[@]+"${still[@]}"})
    [ ${#live[@]} -eq 0 ] || sleep 0.1
  done
  for pid in ${live[@]+"${live[@]}"}; do
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  rm -f "$pid_file"
}

# Ends the prefix's Wine server and every Windows process in it, if one is running.
stop_wineserver() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

stop_listed
if [ -f "$prefix/system.reg" ]; then
  stop_wineserver
fi

# --- The prefix: made once, then reused ---
# Two stamps: the Wine version that made the prefix, and the settings last written into it.
wine_version=$(wine --version)

make_prefix() {
  say "making the Wine prefix $prefix with $wine_version (once; this can take a minute)"
  rm -rf "$prefix"
  if ! wineboot -i >"$wine_dir/prefix.log" 2>&1 9>&-; then
    cat "$wine_dir/prefix.log" >&2
    die "wineboot could not make the prefix (log above)"
  fi
  wineserver -w
  printf '%s\n' "$wine_version" >"$prefix/.tavinel-wine"
}

configure_prefix() {
  say "setting the COM ports and the X11 driver in the prefix's registry"
  local reg=$wine_dir/settings.reg n target
  {
    printf 'REGEDIT4\r\n\r\n'
    printf '[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for ((n = 1; n <= max_port; n++)); do
      target=$(printf '%s' "$ports_dir/com$n" | sed 's/\\/\\\\/g; s/"/\\"/g')
      printf '"COM%d"="%s"\r\n' "$n" "$target"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n'
    # A crash prints a backtrace and ends the program; no dialog waits for a click.
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
  } >"$reg"
  if ! wine regedit /S "$(windows_path "$reg")" >"$wine_dir/settings.log" 2>&1 9>&-; then
    cat "$wine_dir/settings.log" >&2
    die "could not write the prefix's registry (log above)"
  fi
  # The server writes the registry to disk as it exits; the Ports values take effect when
  # the next server starts (its mount manager makes dosdevices/comN from them).
  wineserver -w

  grep -qF "\"COM$max_port\"=" "$prefix/system.reg" ||
    die "the COM port settings did not reach $prefix/system.reg"
  grep -qF '"Managed"="N"' "$prefix/user.reg" ||
    die "the X11 driver setting did not reach $prefix/user.reg"
  printf '%s\n' "$config_version" >"$prefix/.tavinel-config"
}

if [ ! -f "$prefix/system.reg" ] || [ "$(cat "$prefix/.tavinel-wine" 2>/dev/null)" != "$wine_version" ]; then
  make_prefix
fi
if [ "$(cat "$prefix/.tavinel-config" 2>/dev/null)" != "$config_version" ]; then
  configure_prefix
fi
if [ "$prepare_only" -eq 1 ]; then
  say "prefix $prefix is ready; COM1..COM$max_port -> $ports_dir/com1..com$max_port"
  exit 0
fi

# --- This run ---
rm -rf "$run_dir"
mkdir -p "$run_dir"

# A Unix socket file at each port path without a box: see above.
block_ports() {
  perl -MSocket -e '
    for my $path (@ARGV) {
      unlink $path;
      socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die "socket: $!\n";
      bind($s, pack_sockaddr_un($path)) or die "bind $path: $!\n";
    }' "$@"
}
rm -rf "$ports_dir"
mkdir -p "$ports_dir"
empty_ports=()
for ((n = 1; n <= max_port; n++)); do
  if [[ " ${boxes[*]:-} " != *" $n "* ]]; then empty_ports+=("$ports_dir/com$n"); fi
done
block_ports "${empty_ports[@]}" || die "could not make the port placeholders in $ports_dir"

program_pid=""
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -TERM "$program_pid" 2>/dev/null || true
  fi
  stop_wineserver
  stop_listed
  rm -f "$ports_dir"/com*
  exit "$rc"
}
trap cleanup EXIT
trap 'say "interrupted"; exit 130' INT
trap 'say "terminated"; exit 143' TERM HUP

# Starts a command in the background, in a process group of its own, and lists it for
# stopping: start_listed LOG CMD...
start_listed() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 </dev/null 9>&- &
  local pid=$!
  echo "$pid $1" >>"$pid_file"
  started_pid=$pid
}

# Waits up to 10 s for a test to hold while the process lives: wait_for PID WHAT TEST...
wait_for() {
  local pid=$1 what=$2 i
  shift 2
  for ((i = 0; i < 200; i++)); do
    if "$@"; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  say "$what did not come up within 10 s"
  return 1
}

# Xvfb on a display it picks itself, written to a file once it accepts clients.
say "starting Xvfb"
started_pid=""
start_listed "$run_dir/xvfb.log" Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 \
  3>"$run_dir/display"
xvfb_pid=$started_pid
display_written() { [ -s "$run_dir/display" ] && grep -q '^[0-9][0-9]*$' "$run_dir/display"; }
if ! wait_for "$xvfb_pid" Xvfb display_written; then
  cat "$run_dir/xvfb.log" >&2 || true
  die "Xvfb did not start (log above)"
fi
export DISPLAY=":$(cat "$run_dir/display")"

box_ready() { [ -s "$run_dir/box$1.port" ] && [ -e "$ports_dir/com$1" ]; }
for n in ${boxes[@]+"${boxes[@]}"}; do
  say "starting the simulated box on COM$n"
  box_args=(--link "$ports_dir/com$n" --control-file "$run_dir/box$n.port")
  [ "$pace" -eq 0 ] || box_args+=(--pace)
  box_args+=(${extra_box_args[@]+"${extra_box_args[@]}"})
  start_listed "$run_dir/boxsim-$n.log" "$boxsim" "${box_args[@]}"
  box_pid=$started_pid
  if ! wait_for "$box_pid" "the box on COM$n" box_ready "$n"; then
    cat "$run_dir/boxsim-$n.log" >&2 || true
    die "the simulated box on COM$n did not start (log above)"
  fi
  port=$(tr -d '[:space:]' <"$run_dir/box$n.port")
  [[ "$port" =~ ^[0-9]+$ ]] || die "the box on COM$n wrote no port number: '$port'"
  export "TAVINEL_BOX_CONTROL_$n=127.0.0.1:$port"
  if [ "$n" -eq 1 ]; then
    export TAVINEL_BOX_CONTROL="127.0.0.1:$port"
  fi
done

if [ -n "$dll" ]; then
  export TAVINEL_DLL
  TAVINEL_DLL=$(windows_path "$dll")
  dll_dir=$(windows_path "$(dirname "$dll")")
  export WINEPATH="$dll_dir${WINEPATH:+;$WINEPATH}"
fi

say "running $(basename "$program") on $DISPLAY (boxes on: ${boxes[*]:-none}; limit ${timeout_s} s)"
rc=0
timeout --kill-after=10 "$timeout_s" wine "$program" "$@" </dev/null 9>&- &
program_pid=$!
wait "$program_pid" || rc=$?
program_pid=""
if [ "$rc" -eq 124 ]; then
  say "$(basename "$program") ran out of time after ${timeout_s} s"
fi
exit "$rc"
