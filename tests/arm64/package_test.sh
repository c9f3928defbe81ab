#!/usr/bin/env bash
# The arm64 package: the arm64 root made (scripts/arm64-root.sh, kept in
# ARM64_DIR/root), the package cross-built with GCC against it
# (cmake/aarch64.cmake), then checked as the amd64 one is
# (tests/package/package_test.sh): its Architecture and file name arm64, its
# dependencies read in the root, lintian content, its program run under
# qemu-user on the root's libraries.
#
#   package_test.sh SOURCE_DIR ARM64_DIR VERSION
# leaves ARM64_DIR/package-test/build/package/m74clcd_VERSION_arm64.deb.
# Skipped (77, one line naming what is missing) where the root cannot be made.
set -euo pipefail
mkdir -p "$2"
src=$(cd "$1" && pwd) dir=$(cd "$2" && pwd) version=$3
"$src/scripts/arm64-root.sh" "$dir"
QEMU_LD_PREFIX=$dir/root exec "$src/tests/package/package_test.sh" "$src" "$dir/package-test" "$version" arm64 \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64.cmake" -DM74_ARM64_ROOT="$dir/root" -DM74_CROSS_COMPILER=gcc
