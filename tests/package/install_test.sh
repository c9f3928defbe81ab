#!/usr/bin/env bash
# cmake --install into a temporary folder (DESTDIR), and into another prefix
# than the build's (--prefix): every file where it belongs and none outside, the
# installed render tool drawing a screen from an installed scenario (with its
# include) outside any checkout, and every man page rendered without a warning.
#
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" > "$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; fail "cmake --install failed"; }
rm -f "$root.log"
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
top=$root$prefix
etc=$top/etc
[ "$prefix" = /usr ] && etc=$root/etc

for f in bin/m74clcd bin/m74sim bin/m74render \
         share/m74clcd/scenarios/tour.m74 share/m74clcd/scenarios/base.m74 share/m74clcd/scenarios/README.md \
         share/man/man1/m74clcd.1.gz share/man/man1/m74sim.1.gz share/man/man1/m74render.1.gz \
         share/doc/m74clcd/README.md share/doc/m74clcd/copyright share/doc/m74clcd/changelog.gz \
         lib/sysusers.d/m74clcd.conf lib/systemd/system/m74clcd.service lib/modules-load.d/m74clcd.conf \
         lib/udev/rules.d/60-m74clcd-ftdi.rules lib/udev/rules.d/60-m74clcd-drm.rules; do
  [ -f "$top/$f" ] || fail "missing $prefix/$f"
done
[ -f "$etc/default/m74clcd" ] || fail "missing ${etc#"$root"}/default/m74clcd"
unit=$top/lib/systemd/system/m74clcd.service
grep -qx "ExecStart=$prefix/bin/m74clcd \$M74CLCD_PORT" "$unit" || fail "the unit's ExecStart: $(grep ExecStart "$unit")"

# Another prefix at install time: everything under it, the unit naming it.
other=$root/other
cmake --install "$build" --prefix "$other" > "$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; fail "cmake --install --prefix failed"; }
rm -f "$root.log"
for f in bin/m74clcd lib/systemd/system/m74clcd.service lib/udev/rules.d/60-m74clcd-ftdi.rules \
         lib/sysusers.d/m74clcd.conf etc/default/m74clcd; do
  [ -f "$other/$f" ] || fail "--prefix: missing $f"
done
grep -qx "ExecStart=$other/bin/m74clcd \$M74CLCD_PORT" "$other/lib/systemd/system/m74clcd.service" \
  || fail "--prefix: the unit names another program"
grep -qx "EnvironmentFile=-$other/etc/default/m74clcd" "$other/lib/systemd/system/m74clcd.service" \
  || fail "--prefix: the unit names another settings file"
zcat "$other/share/man/man1/m74clcd.1.gz" | grep -qx ".I $other/etc/default/m74clcd" \
  || fail "--prefix: the man page names another settings file"
outside=$(find "$root" -type f ! -path "$other/*" ! -path "$top/*" ! -path "$etc/*")
[ -z "$outside" ] || fail "files outside the prefixes: $outside"
for f in m74clcd m74sim m74render; do [ -x "$top/bin/$f" ] || fail "bin/$f is not executable"; done
for s in "$src"/scenarios/*.m74; do
  [ -f "$top/share/m74clcd/scenarios/$(basename "$s")" ] || fail "scenario $(basename "$s") not installed"
done

# Away from the checkout and the build: a bare name is an installed scenario.
cd "$root"
"$top/bin/m74clcd" --version | grep -qx "m74clcd [0-9][0-9.]*" || fail "m74clcd --version"
"$top/bin/m74sim" --check tour || fail "the installed m74sim refuses the installed tour"
"$top/bin/m74render" -o installed.png --scenario plunge-cycle || fail "the installed m74render cannot draw plunge-cycle"
"$build/m74render" -o checkout.png --scenario "$src/scenarios/plunge-cycle.m74"
cmp -s installed.png checkout.png || fail "the installed scenario draws another screen than the checkout's"
if "$top/bin/m74render" -o none.png --scenario no-such-scenario 2> err.txt; then fail "an unknown scenario was accepted"; fi
grep -q "no-such-scenario" err.txt || fail "the error does not name the scenario: $(cat err.txt)"

for page in m74clcd m74sim m74render; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$top/share/man/man1/$page.1.gz" 2>&1 > "$page.txt") \
    || fail "man -l $page failed"
  [ -z "$out" ] || fail "man -l $page: $out"
  grep -q "EXIT STATUS" "$page.txt" || fail "$page(1) has no EXIT STATUS"
done
grep -q "M74CLCD_FULLSCREEN" m74clcd.txt || fail "m74clcd(1) does not name M74CLCD_FULLSCREEN"
echo "install_test: ok"
