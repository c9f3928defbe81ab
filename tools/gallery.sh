#!/usr/bin/env bash
# Redraws the pictures in docs/ from the scenario files: one picture of the
# screen for each scenarios/*.m74 (but the shared base and the tour) into
# docs/screens/, and the message-strip examples into docs/.
#
#   tools/gallery.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target m74render > /dev/null
render() { "$build/m74render" --picture --scale 2 "$@"; }

rm -f docs/screens/*.png
for f in scenarios/*.m74; do
  name=$(basename "$f" .m74)
  case "$name" in base|tour) continue ;; esac
  render -o "docs/screens/$name.png" --scenario "$f"
done
render -o docs/strip-link-lost.png --scenario scenarios/plunge-cycle.m74 ComErr=1
render -o docs/strip-error.png --scenario scenarios/error.m74
render -o docs/strip-warning.png --scenario scenarios/warning.m74
render -o docs/strip-help.png --scenario scenarios/plunge-params.m74
echo "gallery: $(ls docs/screens/*.png | wc -l) screens in docs/screens/"
