#!/usr/bin/env bash
# The update gap a healthy VNC viewer sees from the remote view, without a
# hostile peer and with each kind of one (build/m74remotegap): the display
# runs under SDL's dummy driver on a simulator playing the tour. Each program
# given is measured in turn in the same run, so a baseline can stand beside it.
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

printf '%-40s %-10s %8s %12s %10s\n' program peer pictures "median (ms)" "max (ms)"
for program in "$@"; do
  program=$(realpath "$program")
  for peer in none cuttext stuck handshake; do
    mkdir -p "$run/d"
    (cd "$run/d" && exec env SDL_VIDEODRIVER=dummy M74CLCD_COM1="$run/tty" \
       M74CLCD_VNC="127.0.0.1:$port" "$program" > /dev/null 2>&1) &
    display=$!
    pids+=($display)
    sleep 1
    printf '%-40s ' "$program"
    timeout $((seconds + 30)) "$root/build/m74remotegap" "$port" "$seconds" "$peer" || echo "(no figure)"
    kill "$display" 2>/dev/null || true
    # A display held up by a viewer is given 10 s to end, then killed.
    for _ in $(seq 100); do kill -0 "$display" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$display" 2>/dev/null || true
    wait "$display" 2>/dev/null || true
  done
done
