#!/usr/bin/env bash
# Measures how long m74render takes to draw captures of one record whose
# files begin at growing base times (a FILE begun by rotation that long into
# the display's run). Each program given is measured on each capture in the
# same run, so that a baseline can stand beside it; a drawing that does not end
# within LIMIT seconds (default 120) is ended and shown as "> LIMIT s".
#
#   scripts/capture-render-time.sh [--limit LIMIT] PROGRAM...
set -euo pipefail
cd "$(dirname "$0")/.."
limit=120
if [ "${1:-}" = --limit ]; then limit=$2; shift 2; fi
[ $# -gt 0 ] || set -- build/m74render
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT

# capture FILE BASE_US: the header with that base time, then one R record of
# one byte 1 ms later (docs/capture-format.md).
capture() {
  local file=$1 base=$2 i
  printf 'M74CAP\001\000' >"$file"
  for i in 0 1 2 3 4 5 6 7; do printf "\\$(printf '%03o' $(((base >> (8 * i)) & 255)))" >>"$file"; done
  printf 'R\350\007\001\000' >>"$file"   # delta 1000 us (E8 07), count 1, the byte 0
}

# seconds PROGRAM FILE: the wall time of one drawing.
seconds() {
  local start end
  start=$(date +%s.%N)
  if ! timeout "$limit" "$1" -o "$run/out.png" --capture "$2" >/dev/null 2>&1; then
    echo "> $limit s"
    return
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f s", b - a }'
}

printf '| base time |'
for p in "$@"; do printf ' %s |' "$p"; done
printf '\n|---|'
for _ in "$@"; do printf -- '---|'; done
printf '\n'
for exp in 0 20 26 30 40; do
  base=$((exp == 0 ? 0 : 1 << exp))
  capture "$run/line.cap" "$base"
  label="2^$exp us ($(awk -v b="$base" 'BEGIN { printf "%.0f", b / 1e6 }') s)"
  printf '| %s |' "$([ "$exp" = 0 ] && echo 0 || echo "$label")"
  for p in "$@"; do printf ' %s |' "$(seconds "$p" "$run/line.cap")"; done
  printf '\n'
done
