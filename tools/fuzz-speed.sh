#!/usr/bin/env bash
# Inputs a second of every fuzz target, one core each, both sanitizers on,
# beside the same target built without the coverage ignore list
# (tests/fuzz/coverage_ignorelist.txt), the two side by side in one run.
# Each runs SECONDS (default 60) from the committed corpus, -max_len=1024, new
# inputs into a scratch folder; prints a Markdown table with libFuzzer's
# average and what the target counted. With RUNS=N (default 1) each pair runs
# N times, one run after the other, and the table gives the median run (by
# inputs a second) of each build: a run's rate depends on the inputs it
# happens to make, and differs by a quarter from one run to the next.
#
#   tools/fuzz-speed.sh [SECONDS]
#
# TARGETS="wire records ..." measures only those.
#
# Builds build-fuzz/ and build-fuzz-plain/ (clang).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-6}
runs=${RUNS:-1}
read -r -a targets <<< "${TARGETS:-wire records capture settings mqtt_json viewer}"
fuzzers=()
for t in "${targets[@]}"; do fuzzers+=("fuzz_$t"); done
for variant in build-fuzz:ON build-fuzz-plain:OFF; do
  dir=${variant%%:*}
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DM74_FUZZ=ON \
    -DM74_FUZZ_IGNORELIST="${variant##*:}" > /dev/null
  cmake --build "$dir" -j "$jobs" --target "${fuzzers[@]}" > /dev/null
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs target $1 of build $2 into log $3, from the committed corpus alone.
run() {
  rm -rf "$work/$2-$1"
  mkdir -p "$work/$2-$1"
  "$PWD/$2/tests/fuzz/fuzz_$1" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/$2-$1" "$PWD/tests/fuzz/corpus/$1" > "$3" 2>&1
}
stat() { grep -m1 "$2" "$1" | awk '{print $NF}'; }
counted() { grep -m1 '^fuzz ' "$1" | cut -d: -f2- | sed 's/^ //'; }
# The log of the median run among $@ by inputs a second.
median_log() {
  for log in "$@"; do echo "$(stat "$log" average_exec_per_sec) $log"; done | sort -n |
    awk '{l[NR] = $2} END {print l[int((NR + 1) / 2)]}'
}

echo "| target | inputs/s | counted | inputs/s without the ignore list | counted |"
echo "|---|---|---|---|---|"
for t in "${targets[@]}"; do
  logs=() plain=()
  for r in $(seq "$runs"); do
    run "$t" build-fuzz "$work/$t.$r.log" &
    run "$t" build-fuzz-plain "$work/$t.plain.$r.log" &
    wait
    logs+=("$work/$t.$r.log") plain+=("$work/$t.plain.$r.log")
  done
  a=$(median_log "${logs[@]}") b=$(median_log "${plain[@]}")
  echo "| \`fuzz_$t\` | $(stat "$a" average_exec_per_sec) | $(counted "$a") |" \
       "$(stat "$b" average_exec_per_sec) | $(counted "$b") |"
done
