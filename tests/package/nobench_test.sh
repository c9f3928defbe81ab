#!/usr/bin/env bash
# Google Benchmark is optional: a tree configured as if it were not installed
# (CMAKE_DISABLE_FIND_PACKAGE_benchmark) configures, says in one line for each
# benchmark that it is not built, has no target of theirs, and builds a
# program. The tree is kept in WORK_DIR (under the build folder) so that a
# second run only checks.
#
#   nobench_test.sh SOURCE_DIR WORK_DIR CXX_COMPILER
set -euo pipefail
src=$1 work=$2 cxx=$3
fail() { echo "nobench_test: $*" >&2; exit 1; }
mkdir -p "$work"
build=$work/build
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -DM74_TESTS=OFF -DM74_WERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" > "$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "configure without Google Benchmark"; }
for bench in m74bench m74presentbench; do
  grep -qx -- "-- Google Benchmark not found: $bench is not built" "$work/configure.log" \
    || fail "no line saying $bench is not built"
done
targets=$(cmake --build "$build" --target help)
grep -qE '\bm74(present)?bench\b' <<< "$targets" && fail "a benchmark target without Google Benchmark"
grep -qw m74render <<< "$targets" || fail "no m74render target"
cmake --build "$build" -j "$(nproc)" --target m74render > "$work/build.log" 2>&1 \
  || { tail -n 40 "$work/build.log"; fail "build of m74render without Google Benchmark"; }
echo "nobench_test: ok"
