#!/usr/bin/env bash
# Measures the CPU time the display uses while idle, under SDL's dummy video
# driver (no X connection to sleep on): first with no controller on the line,
# then with the simulator sending 20 frames a second. Each program given is
# measured in turn in the same run, so that a baseline can stand beside it.
#
#   scripts/idle-cpu.sh [SECONDS] PROGRAM...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=10
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
[ $# -gt 0 ] || set -- build/m74clcd
sim=build/m74sim
[ -x "$sim" ] || { echo "idle-cpu: build $sim first" >&2; exit 1; }
run=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# CPU seconds (user + system) of a process so far.
cpu() { awk -v hz="$hz" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"; }

# measure PROGRAM LINE: starts the display on LINE, lets it settle, then
# counts the CPU it uses over $seconds.
measure() {
  local program=$1 line=$2
  (cd "$run" && SDL_VIDEODRIVER=dummy M74CLCD_COM1="$line" exec "$program" 2>/dev/null) &
  local pid=$!
  sleep 1
  local before; before=$(cpu "$pid")
  sleep "$seconds"
  local after; after=$(cpu "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v a="$after" -v b="$before" -v s="$seconds" 'BEGIN { printf "%.2f %%", (a - b) * 100 / s }'
}

"$sim" --pty --link "$run/tty" --quiet --loop scenarios/tour.m74 > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$run/tty" ] && break; sleep 0.1; done

printf '%-40s %14s %14s\n' "program" "no controller" "20 frames/s"
for program in "$@"; do
  program=$(realpath "$program")
  quiet=$(measure "$program" /nonexistent/tty)
  busy=$(measure "$program" "$run/tty")
  printf '%-40s %14s %14s\n' "$program" "$quiet" "$busy"
done
