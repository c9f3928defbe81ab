#!/usr/bin/env bash
# The layers run one way: the elements and the drawing below the screens, and
# the extras beside them, include no screen's header and no platform backend's
# header (they reach the platform through the service headers of platform/).
# Usage: layers_test.sh SRC_DIR; prints every include against the layers and
# fails when there is one.
set -euo pipefail
src=${1:?usage: layers_test.sh SRC_DIR}

# The folders below (or beside) the screens, and the headers they must not see.
lower=(ui graphics link input touch cli capture remote mqtt web platform/common)
forbidden='screens|platform/posix|platform/output|platform/sdl|platform/kms|platform/headless'

found=0
for dir in "${lower[@]}"; do
  [ -d "$src/$dir" ] || continue
  if grep -rnE --include='*.h' --include='*.cpp' \
       "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($forbidden)/" "$src/$dir"; then
    found=1
  fi
done
if [ "$found" -ne 0 ]; then
  echo "includes against the layers (above); move what they take below the screens" >&2
  exit 1
fi
echo "layers: no include against them"
