#!/usr/bin/env bash
# The layer check itself: it passes a clean tree and fails on each kind of
# include against the layers, also written with blanks inside the directive.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

plant() {   # plant FOLDER LINE: a tree with one file of FOLDER holding LINE
  rm -rf "$work/src" && mkdir -p "$work/src/$1" "$work/src/screens" "$work/src/core"
  printf '#include "core/records.h"\n%s\n' "$2" > "$work/src/$1/a.cpp"
  printf '#include "screens/screen.h"\n' > "$work/src/core/app.cpp"   # the top may
}

plant ui '#include "ui/util.h"'
"$here/layers_test.sh" "$work/src" > /dev/null || { echo "a clean tree was refused"; exit 1; }

cases=(
  'ui|#include "screens/screen.h"'
  'mqtt|  #  include "screens/programs.h"'
  'web|#include "platform/posix/linux.h"'
  'touch|#include "platform/sdl/present.h"'
  'capture|#include "platform/kms/kms.h"'
  'input|#include "platform/output/output.h"'
  'graphics|#include "platform/headless/headless.h"'
  'platform/common|#include "platform/sdl/present.h"'
)
for c in "${cases[@]}"; do
  plant "${c%%|*}" "${c#*|}"
  if "$here/layers_test.sh" "$work/src" > /dev/null 2>&1; then
    echo "not caught: ${c%%|*}: ${c#*|}"
    exit 1
  fi
done
echo "layer check: 1 clean tree passed, ${#cases[@]} includes against the layers caught"
