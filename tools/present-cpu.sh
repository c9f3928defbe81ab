#!/usr/bin/env bash
# Whole-process CPU and private memory of the display showing 20 changing
# frames a second (the simulator moving the axes, on a pseudo-terminal, under
# Xvfb), next to the plainest SDL loop that presents a whole 640 x 480
# streaming texture 20 times a second (tools/naive-present.c), at window sizes
# 640 x 480 and 1920 x 1440; the display's idle CPU; and wire to glass over
# 200 frames (build/m74wire2glass). Medians of 3 runs of SECONDS each (default
# 30); prints a Markdown table with the ratios.
#
#   tools/present-cpu.sh [SECONDS]
#
# With BASELINE=path/to/an/older/m74clcd the idle CPU of that one is measured
# in the same run too. With VIEWS="panel:fit screen:fit ..." (M74CLCD_VIEW:
# M74CLCD_SCALE pairs) the display at 20 changing frames a second is also
# measured in windows of 1024 x 768 and 1920 x 1080 in each of those modes,
# beside the default one (screen:integer) at the same sizes.
#
# Needs a build in build/ (m74clcd, m74sim, m74wire2glass); builds the
# baseline there.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
runs=3
settle=3
bin=$PWD/build
cc -O2 tools/naive-present.c -o "$bin/naive-present" $(sdl2-config --cflags --libs)

work=$(mktemp -d /tmp/m74cpu.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it when it is ready.
Xvfb -displayfd 3 -screen 0 2000x1500x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")

# A scenario includes files from its own folder.
ln -s "$PWD/scenarios/base.m74" "$work/base.m74"
cat > "$work/moving.m74" << SCENARIO
include base.m74
REZIM=0 TLAC=0x10
move 10 ZOSX=230.000 ZOSA=230.000 XOSA=45.100
move 10 ZOSX=100.000 ZOSA=100.000 XOSA=20.000
SCENARIO
cat > "$work/idle.m74" << SCENARIO
include base.m74
REZIM=0
hold 1
silence 600
SCENARIO

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
private_kb() { awk '/^Private_Dirty/ {print $2}' "/proc/$1/smaps_rollup"; }

# Waits for a window titled $1 and gives it $2 x $3 pixels.
place_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --name "^$1\$" 2> /dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window $1" >&2; exit 1; }
  xdotool windowmove "$id" 0 0 windowsize "$id" "$2" "$3"
}

# Share of a core (percent) and Private_Dirty (kB) of process $1 over the run.
measure() {
  sleep "$settle"
  local before after
  before=$(cpu_ticks "$1")
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  echo "$(awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" 'BEGIN {printf "%.2f", 100 * t / hz / s}') $(private_kb "$1")"
}

# One run of the display with scenario $1 at $2 x $3 (program $4, the
# environment's settings $5): "cpu private".
run_display() {
  local program=${4:-$bin/m74clcd}
  local -a settings=(${5:-})
  "$bin/m74sim" --pty --link "$work/tty" --loop --quiet "$1" > /dev/null 2>&1 &
  local sim=$!
  pids+=($sim)
  for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
  (cd "$work" && M74CLCD_COM1="$work/tty" exec env "${settings[@]}" "$program" > /dev/null 2>&1) &
  local shown=$!
  pids+=($shown)
  place_window m74clcd "$2" "$3"
  local result
  result=$(measure "$shown")
  kill -0 "$sim" || { echo "the simulator ended early" >&2; exit 1; }
  kill "$shown" "$sim"
  wait "$shown" "$sim" 2> /dev/null || true
  rm -f "$work/tty"
  # Only now: the caller reads this line and starts the next run, whose link
  # the ending simulator would otherwise remove.
  echo "$result"
}

run_naive() {
  "$bin/naive-present" "$1" "$2" &
  local naive=$!
  pids+=($naive)
  place_window naive-present "$1" "$2"
  measure "$naive"
  kill "$naive"
  wait "$naive" 2> /dev/null || true
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "| case | m74clcd | naive SDL loop | ratio |"
echo "|---|---|---|---|"
for size in 640x480 1920x1440; do
  w=${size%x*} h=${size#*x}
  d_cpu=() d_mem=() n_cpu=() n_mem=()
  for _ in $(seq $runs); do
    read -r c m < <(run_display "$work/moving.m74" "$w" "$h")
    d_cpu+=("$c") d_mem+=("$m")
    read -r c m < <(run_naive "$w" "$h")
    n_cpu+=("$c") n_mem+=("$m")
  done
  dc=$(printf '%s\n' "${d_cpu[@]}" | median) nc=$(printf '%s\n' "${n_cpu[@]}" | median)
  dm=$(printf '%s\n' "${d_mem[@]}" | median) nm=$(printf '%s\n' "${n_mem[@]}" | median)
  awk -v s="$size" -v dc="$dc" -v nc="$nc" 'BEGIN {printf "| 20 changing frames/s, %s, CPU (%% of a core) | %.2f | %.2f | %.2f |\n", s, dc, nc, dc / nc}'
  awk -v s="$size" -v dm="$dm" -v nm="$nm" 'BEGIN {printf "| private memory (Private_Dirty), %s | %.1f MB | %.1f MB | %.2f |\n", s, dm / 1024, nm / 1024, dm / nm}'
done
idle=()
settle=8   # the link loss shows after 5 s of silence; then nothing changes
for _ in $(seq $runs); do
  read -r c _ < <(run_display "$work/idle.m74" 640 480)
  idle+=("$c")
done
echo "| idle, no frames, CPU (% of a core) | $(printf '%s\n' "${idle[@]}" | median) | — | — |"
if [ -n "${BASELINE:-}" ]; then
  idle=()
  for _ in $(seq $runs); do
    read -r c _ < <(run_display "$work/idle.m74" 640 480 "$(realpath "$BASELINE")")
    idle+=("$c")
  done
  echo "| idle, no frames, CPU (% of a core), $BASELINE | $(printf '%s\n' "${idle[@]}" | median) | — | — |"
fi
if [ -n "${VIEWS:-}" ]; then
  echo
  echo "| 20 changing frames/s, mode, window | CPU (% of a core) | private memory |"
  echo "|---|---|---|"
  for size in 1024x768 1920x1080; do
    w=${size%x*} h=${size#*x}
    for mode in screen:integer $VIEWS; do
      cpu=() mem=()
      for _ in $(seq $runs); do
        read -r c m < <(run_display "$work/moving.m74" "$w" "$h" "" \
          "M74CLCD_VIEW=${mode%:*} M74CLCD_SCALE=${mode#*:}")
        cpu+=("$c") mem+=("$m")
      done
      awk -v s="$size" -v v="${mode/:/ }" -v c="$(printf '%s\n' "${cpu[@]}" | median)" \
        -v m="$(printf '%s\n' "${mem[@]}" | median)" \
        'BEGIN {printf "| %s, %s | %.2f | %.1f MB |\n", v, s, c, m / 1024}'
    done
  done
fi
"$bin/m74wire2glass" "$bin/m74clcd" 200
