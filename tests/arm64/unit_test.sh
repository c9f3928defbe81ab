#!/usr/bin/env bash
# The unit tests of the arm64 build, run under qemu-user: the whole tree
# cross-built with Clang (warnings are errors; the package is GCC's), then
# its ctest run inside the arm64 root (scripts/arm64-root.sh), where every
# program, from ctest to Xvfb and the broker, is the root's own. The X
# server's tests are among them. The package's tests are not (the amd64
# build runs them, and the arm64 package has its own), nor the few below.
#
# The root is entered in a mount and network namespace of the test's own:
# its binds (the checkout, the build tree, the pseudo-terminals) and its
# loopback end with it, and no port of the tests there meets one of the
# host's suite running beside it.
#
#   unit_test.sh SOURCE_DIR ARM64_DIR
# ARM64_DIR/root is the root; the build tree is kept in ARM64_DIR/unit, the
# tests' output in ARM64_DIR/unit-ctest.log.
# Skipped (77, one line) where the root could not be made.
set -euo pipefail
src=$(cd "$1" && pwd) dir=$(cd "$2" && pwd)
root=$dir/root build=$dir/unit
fail() { echo "arm64 unit tests: $*" >&2; exit 1; }
[ -f "$dir/root.key" ] || { echo "arm64 unit tests: skipped: no arm64 root (the arm64_package test says why)"; exit 77; }

cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64.cmake" -DM74_ARM64_ROOT="$root" \
  -DM74_CROSS_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DM74_WERROR=ON > "$dir/unit-configure.log" 2>&1 \
  || { cat "$dir/unit-configure.log"; fail "configure"; }
cmake --build "$build" -j "$(nproc)" > "$dir/unit-build.log" 2>&1 || { grep -E "error|warning" "$dir/unit-build.log" | head -n 40; fail "build"; }

# The test's files: a folder of its own under TMPDIR, seen at the same path
# inside the root.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
# Left out: the demo installs the development machine's packages first; and
# the MQTT tests over TLS that name the broker `localhost`. The root's hosts
# file gives ::1 for it before 127.0.0.1, where the test's broker listens
# alone; the display tries ::1 only and each attempt ends a keepalive later
# ("did not answer") without the broker seeing a connection. It is no TLS
# timeout nor an emulator's slowness: the amd64 build does the same with that
# hosts file. And the echoing line's, which reads the display's hold of the
# line through TIOCGEXCL, an ioctl qemu-user does not pass on. The amd64
# build runs them all. Under emulation the tests that wait on real clocks
# run several times slower and all at once, so a test that fails is run once
# more; the amd64 suite allows no second try.
skipped='^(Display\.TheDemoShowsTheTour|Mqtt\.(LogsInOverTlsWithThePasswordFromItsFile|ATlsRefusalIsNamedOnceAndTheRightCertificateLaterConnects|ConnectsWithAClientCertificateWhereTheBrokerRequiresOne)|Faults\.AnEchoingLineNeverSendsTheControllerAnythingButWholeReports)$'
# shellcheck disable=SC2016 # expanded by the inner shell
unshare --mount --net --propagation private /bin/sh -euc '
  root=$1 src=$2 build=$3 work=$4 jobs=$5 skipped=$6
  ip link set lo up
  mount -t proc proc "$root/proc"
  # The pseudo-terminals: a devpts instance of the namespace alone, and
  # its ptmx seen as the /dev/ptmx of the root.
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mount -t tmpfs tmpfs "$root/tmp"
  for d in "$src" "$build" "$work"; do
    mkdir -p "$root$d"
    mount --bind "$d" "$root$d"
  done
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TMPDIR="$work" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE package -E "$skipped" --repeat until-pass:2
' sh "$root" "$src" "$build" "$work" "$jobs" "$skipped" > "$dir/unit-ctest.log" 2>&1 || {
  grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$dir/unit-ctest.log" | tail -n 200
  fail "ctest in the arm64 root"
}
[ -z "$(ls -A "$work")" ] || fail "the tests left files behind: $(ls -A "$work")"
grep -E '^[0-9]+% tests passed' "$dir/unit-ctest.log" | sed 's/^/arm64 unit tests: /'
