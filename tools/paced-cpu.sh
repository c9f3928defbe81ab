#!/usr/bin/env bash
# What a real serial line costs the display next to a pseudo-terminal. The
# simulator's bytes reach the display either unpaced (a frame in one write, as
# on a pseudo-terminal) or through build/m74pace, which hands them over as a
# 115200-baud 8E1 line behind a USB adapter does: about 10.5 bytes a
# millisecond, in 1 ms pieces (a 145-byte frame in 14). For 20 changing frames
# a second, 20 frames a second of unchanged content, and no frames at all, it
# prints the display's whole-process CPU (the scheduler's count), its passes
# of the main loop per second (a uprobe on AppPass counted by perf, Debian
# package linux-perf; "—" without perf or root) and its wake-ups per second
# (voluntary context switches), under Xvfb; medians of RUNS (default 3) runs
# of SECONDS each (default 20). Then wire to glass over 200 frames.
#
#   tools/paced-cpu.sh [SECONDS]
#
# With BASELINE=path/to/another/build (a folder holding m74clcd) the same cases
# are measured for that build in the same run, each run of the two side by side.
# Then what one wake-up costs by itself (build/m74wakecost), and each case's
# CPU beyond the wake-ups it counted.
#
# Needs a build in build/ (m74clcd, m74sim, m74pace, m74wakecost, m74wire2glass).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
runs=${RUNS:-3}
settle=3
bin=$PWD/build
builds=("$bin")
names=("this build")
[ -n "${BASELINE:-}" ] && builds+=("$(realpath "$BASELINE")") && names+=("baseline")

work=$(mktemp -d /tmp/m74paced.XXXXXX)
pids=()
probes=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for e in "${probes[@]}"; do perf probe -q -d "$e" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")

ln -s "$PWD/scenarios/base.m74" "$work/base.m74"
cat > "$work/changing.m74" << SCENARIO
include base.m74
REZIM=0 TLAC=0x10
move 10 ZOSX=230.000 ZOSA=230.000 XOSA=45.100
move 10 ZOSX=100.000 ZOSA=100.000 XOSA=20.000
SCENARIO
cat > "$work/unchanged.m74" << SCENARIO
include base.m74
REZIM=0 TLAC=0x10
hold 600
SCENARIO
cat > "$work/idle.m74" << SCENARIO
include base.m74
REZIM=0
hold 1
silence 600
SCENARIO

# A uprobe on AppPass of each build counts its passes; perf names the event.
event=()
for k in "${!builds[@]}"; do
  event[$k]=""
  if command -v perf > /dev/null && [ "$(id -u)" = 0 ]; then
    name=m74pass$$_$k
    if perf probe -q -x "${builds[$k]}/m74clcd" -a "$name=AppPass" 2> /dev/null; then
      event[$k]=probe_m74clcd:$name
      probes+=("probe_m74clcd:$name")
    fi
  fi
done

# CPU time in nanoseconds over every thread of process $1 (the scheduler's
# own count: finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2> /dev/null | awk '{t += $1} END {printf "%d", t}'; }
wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status"; }

# "cpu passes/s wakeups/s" of process $1 over the run; $2 the pass event.
measure() {
  sleep "$settle"
  local c0 w0 c1 w1 passes="—"
  c0=$(cpu_ns "$1") w0=$(wakeups "$1")
  if [ -n "$2" ]; then
    passes=$(perf stat -x, -e "$2" -p "$1" -- sleep "$seconds" 2>&1 | awk -F, -v s="$seconds" '/m74pass/ {printf "%.1f", $1 / s}')
  else
    sleep "$seconds"
  fi
  c1=$(cpu_ns "$1") w1=$(wakeups "$1")
  awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v s="$seconds" -v p="$passes" \
    'BEGIN {printf "%.3f %s %.1f\n", 100 * c / 1e9 / s, p, w / s}'
}

# One run: build folder $1, scenario $2, "paced" or "unpaced" $3, event $4.
run_display() {
  local line=$work/tty sim_line
  if [ "$3" = paced ]; then
    "$bin/m74pace" "$work/ctl" "$line" &
    pids+=($!)
    local pace=$!
    for _ in $(seq 50); do [ -e "$work/ctl" ] && [ -e "$line" ] && break; sleep 0.1; done
    "$bin/m74sim" --device "$work/ctl" --loop --quiet "$2" > /dev/null 2>&1 &
  else
    "$bin/m74sim" --pty --link "$line" --loop --quiet "$2" > /dev/null 2>&1 &
  fi
  local sim=$!
  pids+=($sim)
  for _ in $(seq 50); do [ -e "$line" ] && break; sleep 0.1; done
  (cd "$work" && M74CLCD_COM1="$line" exec "$1/m74clcd" > /dev/null 2>&1) &
  local shown=$!
  pids+=($shown)
  measure "$shown" "$4"
  kill -0 "$sim" || { echo "the simulator ended early" >&2; exit 1; }
  kill "$shown" "$sim"
  wait "$shown" "$sim" 2> /dev/null || true
  if [ "$3" = paced ]; then
    kill "$pace"
    wait "$pace" 2> /dev/null || true
  fi
  rm -f "$line" "$work/ctl"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
column() { printf '%s\n' "${@:2}" | awk -v k="$1" '{print $k}' | median; }

cases=("changing paced" "changing unpaced" "unchanged paced" "unchanged unpaced" "idle unpaced")
declare -A result
for c in "${cases[@]}"; do
  read -r scenario line <<< "$c"
  for k in "${!builds[@]}"; do eval "r$k=()"; done
  for _ in $(seq $runs); do
    for k in "${!builds[@]}"; do
      [ "$scenario" = idle ] && settle=8 || settle=3   # the link loss shows after 5 s
      out=$(run_display "${builds[$k]}" "$work/$scenario.m74" "$line" "${event[$k]}")
      eval "r$k+=(\"\$out\")"
    done
  done
  for k in "${!builds[@]}"; do
    eval "vals=(\"\${r$k[@]}\")"
    result[$k,$c]="$(column 1 "${vals[@]}") $(column 2 "${vals[@]}") $(column 3 "${vals[@]}")"
  done
done

label() {
  case "$1" in
    "changing paced") echo "20 changing frames/s, paced line (11 bytes/ms)" ;;
    "changing unpaced") echo "20 changing frames/s, frame in one write" ;;
    "unchanged paced") echo "20 unchanged frames/s, paced line" ;;
    "unchanged unpaced") echo "20 unchanged frames/s, frame in one write" ;;
    "idle unpaced") echo "idle, no frames" ;;
  esac
}
header="| case |"
rule="|---|"
for name in "${names[@]}"; do
  header+=" $name: CPU (% of a core) | passes/s | wake-ups/s |"
  rule+="---|---|---|"
done
echo "$header"
echo "$rule"
for c in "${cases[@]}"; do
  row="| $(label "$c") |"
  for k in "${!builds[@]}"; do
    read -r cpu passes wakes <<< "${result[$k,$c]}"
    row+=" $cpu | $passes | $wakes |"
  done
  echo "$row"
done
# A wake-up by itself (tools/wakecost): what each wake-up a case needs costs
# before the display does anything. "Beyond the wake-ups" takes that out.
wake=$(for _ in 1 2 3; do "$bin/m74wakecost" 100; done | median)
echo
echo "one wake-up alone (m74wakecost, median of 3): $wake µs of CPU"
for k in "${!builds[@]}"; do
  read -r paced _ paced_w <<< "${result[$k,changing paced]}"
  read -r unpaced _ unpaced_w <<< "${result[$k,changing unpaced]}"
  read -r same _ same_w <<< "${result[$k,unchanged paced]}"
  awk -v b="${names[$k]}" -v p="$paced" -v u="$unpaced" -v s="$same" -v w="$wake" \
    -v pw="$paced_w" -v uw="$unpaced_w" -v sw="$same_w" '
    function beyond(cpu, wakes) { return cpu - wakes * w / 1e4 }   # % of a core
    BEGIN {
      printf "%s: paced / unpaced %.2f; unchanged / changing (paced) %.2f\n", b, p / u, s / p
      printf "%s beyond the wake-ups: paced %.3f, unpaced %.3f, unchanged %.3f %% of a core;", b,
             beyond(p, pw), beyond(u, uw), beyond(s, sw)
      printf " paced / unpaced %.2f; unchanged / changing %.2f\n",
             beyond(p, pw) / beyond(u, uw), beyond(s, sw) / beyond(p, pw)
    }'
done
echo "load average before wire to glass: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin/m74wire2glass" "$bin/m74clcd" 200
