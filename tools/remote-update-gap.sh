#!/usr/bin/env bash
# The update gap a healthy VNC viewer sees from the remote view, without a
# hostile peer and with each kind of one (build/m74remotegap): the display
# runs under SDL's dummy driver on a simulator playing the tour. Each program
# given is measured in turn in the same run, so a baseline can stand beside it.
# Then, with each peer at it, how long the display takes to end after SIGTERM.
#
#   tools/remote-update-gap.sh [SECONDS [PROGRAM...]]     (a built build/ is used)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=10
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
[ $# -gt 0 ] || set -- build/m74clcd
port=${M74_GAP_PORT:-5975}
run=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

"$root/build/m74sim" --pty --link "$run/tty" --quiet --loop scenarios/tour.m74 > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$run/tty" ] && break; sleep 0.1; done

# Starts the display $1; its pid in $display.
start() {
  mkdir -p "$run/d"
  (cd "$run/d" && exec env SDL_VIDEODRIVER=dummy M74CLCD_COM1="$run/tty" \
     M74CLCD_VNC="127.0.0.1:$port" "$1" > /dev/null 2>&1) &
  display=$!
  pids+=($display)
  sleep 1
}

# SIGTERM to the display; prints how long (ms) it took to end. One held up
# by a viewer is given 20 s, then killed.
end() {
  local t0; t0=$(date +%s%N)
  kill "$display" 2>/dev/null || true
  for _ in $(seq 2000); do kill -0 "$display" 2>/dev/null || break; sleep 0.01; done
  local t1; t1=$(date +%s%N)
  kill -9 "$display" 2>/dev/null || true
  wait "$display" 2>/dev/null || true
  echo $(((t1 - t0) / 1000000))
}

printf '%-40s %-10s %8s %12s %10s\n' program peer pictures "median (ms)" "max (ms)"
for program in "$@"; do
  program=$(realpath "$program")
  for peer in none cuttext stuck handshake; do
    start "$program"
    printf '%-40s ' "$program"
    timeout $((seconds + 30)) "$root/build/m74remotegap" "$port" "$seconds" "$peer" || echo "(no figure)"
    end > /dev/null
  done
done
echo
printf '%-40s %-10s %s\n' program peer "SIGTERM to exit (ms)"
for program in "$@"; do
  program=$(realpath "$program")
  for peer in none cuttext stuck handshake; do
    start "$program"
    "$root/build/m74remotegap" "$port" 8 "$peer" > /dev/null 2>&1 &
    viewer=$!
    pids+=($viewer)
    sleep 4   # the healthy viewer and the peer are at it
    printf '%-40s %-10s %s\n' "$program" "$peer" "$(end)"
    wait "$viewer" 2>/dev/null || true
  done
done
