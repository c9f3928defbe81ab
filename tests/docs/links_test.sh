#!/usr/bin/env bash
# Every relative link and anchor of the Markdown files resolves: in the
# checkout, and in an installation of the build (cmake --install into a
# temporary folder), where the README, docs/ and examples/ stand in the
# package's documentation folder.
#
#   links_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
here=$(dirname "$0")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" > "$root/install.log" 2>&1 || { cat "$root/install.log"; exit 1; }
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
doc=$root$prefix/share/doc/m74clcd
for f in README.md docs/kiosk.md docs/remote.md docs/mqtt.md docs/capture.md docs/capture-format.md \
         docs/performance.md docs/faults.md docs/source-map.md docs/panel.png examples/web-https.conf; do
  [ -f "$doc/$f" ] || { echo "links_test: the installation lacks share/doc/m74clcd/$f" >&2; exit 1; }
done
"$here/docs_test.py" links "$src" "$doc"
