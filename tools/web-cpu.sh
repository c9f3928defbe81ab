#!/usr/bin/env bash
# CPU of the display with one browser watching its web view, beside the same
# display without viewers, in one run: two displays under one virtual X
# server, each on a simulator of its own sending 20 frames a second that each
# move a value on the screen (tools/web-cpu.m74), measured over the same
# seconds from /proc. The headless Chromium (tests/web/cdp.py) is counted
# apart. With PICTURE set, a screenshot of the page is written there.
#
#   tools/web-cpu.sh [SECONDS]     (a built build/ is used; needs Xvfb, chromium)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
port=${M74_WEB_PORT:-18474}
run=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
sleep 1

# Starts simulator and display for variant $1 with extra environment $2...;
# the display's pid goes into $run/$1.pid.
start() {
  local name=$1
  shift
  "$root/build/m74sim" --pty --link "$run/tty-$name" --rate 20 --loop tools/web-cpu.m74 > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$run/tty-$name" ] && break; sleep 0.1; done
  mkdir -p "$run/$name"
  (cd "$run/$name" && exec env DISPLAY=:97 M74CLCD_COM1="$run/tty-$name" "$@" \
     "$root/build/m74clcd" > "$run/$name.log" 2>&1) &
  pids+=($!)
  echo $! > "$run/$name.pid"
}

# CPU time of all the threads of the processes given, in nanoseconds.
cpu_ns() {
  local ns=0 p
  for p in "$@"; do
    ns=$((ns + $(cat /proc/"$p"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d", ns}')))
  done
  echo "$ns"
}
browser_pids() { pgrep -f -- "--user-data-dir=$run/profile" || true; }

start alone env -u M74CLCD_WEB
start watched M74CLCD_WEB="$port"
sleep 2
# The browser: the page at 1:1, resource timings kept for the count of pictures.
mkfifo "$run/to-browser"
python3 tests/web/cdp.py "$run/profile" < "$run/to-browser" > "$run/from-browser" &
pids+=($!)
exec 3> "$run/to-browser"
echo "size 760 560" >&3
echo "goto http://127.0.0.1:$port/" >&3
echo "eval performance.setResourceTimingBufferSize(1000000)" >&3
sleep 3
alone=$(cat "$run/alone.pid") watched=$(cat "$run/watched.pid")
count='eval performance.getEntriesByType("resource").filter(e => e.name.includes("screen.png")).length'
echo "$count" >&3
sleep 1
a0=$(cpu_ns "$alone") w0=$(cpu_ns "$watched") b0=$(cpu_ns $(browser_pids)) t0=$(date +%s.%N)
sleep "$seconds"
a1=$(cpu_ns "$alone") w1=$(cpu_ns "$watched") b1=$(cpu_ns $(browser_pids)) t1=$(date +%s.%N)
echo "$count" >&3
[ -n "${PICTURE:-}" ] && echo "shot $(realpath -m "$PICTURE")" >&3
echo quit >&3
exec 3>&-
wait "${pids[-1]}" || true
pictures=$(grep '^ok [0-9]*$' "$run/from-browser" | tail -2 | awk 'NR == 1 {a = $2} NR == 2 {print $2 - a}')
awk -v a="$((a1 - a0))" -v w="$((w1 - w0))" -v b="$((b1 - b0))" -v t0="$t0" -v t1="$t1" \
    -v n="${pictures:-0}" 'BEGIN {
  s = t1 - t0
  printf "over %.1f s at 20 changing frames a second, as a share of one core\n", s
  printf "  display, no viewer:               %6.2f %%\n", 100 * a / 1e9 / s
  printf "  display, one browser watching:    %6.2f %%\n", 100 * w / 1e9 / s
  printf "  difference:                       %+6.2f %%\n", 100 * (w - a) / 1e9 / s
  printf "  the browser itself (all its processes): %6.2f %%\n", 100 * b / 1e9 / s
  printf "  pictures the browser loaded:      %.1f a second\n", n / s
}'
