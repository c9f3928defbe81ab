#!/usr/bin/env bash
# Idle CPU of the display with the remote view on (no client) and off, side by
# side in one run: two displays, each on a simulator of its own playing the
# same scenario, measured over the same seconds from /proc.
#
#   tools/remote-idle-cpu.sh [SECONDS [SCENARIO]]     (a built build/ is used)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
scenario=$(realpath "${2:-scenarios/tour.m74}")
port=${M74_IDLE_PORT:-5974}
run=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

# Starts simulator and display for variant $1 with extra environment $2...;
# the display's pid goes into $run/$1.pid.
start() {
  local name=$1
  shift
  "$root/build/m74sim" --pty --link "$run/tty-$name" --loop "$scenario" > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$run/tty-$name" ] && break; sleep 0.1; done
  mkdir -p "$run/$name"
  (cd "$run/$name" && exec env SDL_VIDEODRIVER=dummy M74CLCD_COM1="$run/tty-$name" "$@" \
     "$root/build/m74clcd" > "$run/$name.log" 2>&1) &
  pids+=($!)
  echo $! > "$run/$name.pid"
}

# CPU time of all the threads of a process, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ns += $1} END {printf "%d\n", ns}'; }

start off env -u M74CLCD_VNC
start on M74CLCD_VNC="127.0.0.1:$port"
sleep 2   # start-up done, the frames flowing
off=$(cat "$run/off.pid") on=$(cat "$run/on.pid")
off0=$(cpu_ns "$off") on0=$(cpu_ns "$on") t0=$(date +%s.%N)
sleep "$seconds"
off1=$(cpu_ns "$off") on1=$(cpu_ns "$on") t1=$(date +%s.%N)
awk -v a="$((off1 - off0))" -v b="$((on1 - on0))" -v t0="$t0" -v t1="$t1" 'BEGIN {
  s = t1 - t0
  printf "over %.1f s, as a share of one core\n", s
  printf "  remote view off:            %.3f %%\n", 100 * a / 1e9 / s
  printf "  remote view on, no client:  %.3f %%\n", 100 * b / 1e9 / s
  printf "  difference:                 %+.3f %%\n", 100 * (b - a) / 1e9 / s
}'
