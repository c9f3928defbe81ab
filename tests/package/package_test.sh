#!/usr/bin/env bash
# The Debian package: built by CPack from a Release build of its own (no
# tests; warnings are errors, as a user's optimising build is where a newer
# compiler finds new ones), inspected with dpkg-deb, extracted and run, checked by lintian, and
# its service unit checked by systemd-analyze with the program's path moved
# to the extracted package.
#
#   package_test.sh SOURCE_DIR WORK_DIR VERSION ARCH CMAKE_ARG...
#
# ARCH is the Debian architecture the package must be of: the host's, or
# that of a cross-build, whose toolchain file and root the CMAKE_ARGs give.
# A cross-built program runs through qemu-user's binfmt registration, on the
# libraries of the root that QEMU_LD_PREFIX names.
set -euo pipefail
src=$1 work=$2 version=$3 arch=$4
shift 4
fail() { echo "package_test: $*" >&2; exit 1; }
mkdir -p "$work"
build=$work/build
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The build keeps the default prefix (/usr/local): the package is under /usr whatever it is.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DM74_TESTS=OFF -DM74_WERROR=ON \
  "$@" "${launcher[@]}" > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" -j "$(nproc)" > "$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; fail "build"; }
rm -rf "$build/package"
(cd "$build" && cpack -G DEB > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$build/package/m74clcd_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$build/package")"

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = m74clcd ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
field Depends | grep -q "libsdl2-2.0-0" || fail "Depends lacks SDL2: $(field Depends)"
field Depends | grep -q "libpng16" || fail "Depends lacks libpng: $(field Depends)"
# The console's output and input: libdrm and libinput; no GL stack.
for lib in libdrm2 libinput10; do
  field Depends | grep -qw "$lib" || fail "Depends lacks $lib: $(field Depends)"
done
for gl in libegl1 libgles2 libgl1-mesa-dri; do
  if field Depends | grep -qw "$gl"; then fail "Depends holds $gl: $(field Depends)"; fi
done
[ -n "$(field Description)" ] || fail "no Description"
for script in postinst prerm postrm; do
  grep -q " $script" <<< "$info" || fail "no $script"
done
grep -q " conffiles" <<< "$info" || fail "no conffiles"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for f in ./usr/bin/m74clcd ./usr/bin/m74sim ./usr/bin/m74render ./usr/share/m74clcd/scenarios/tour.m74 \
         ./usr/share/man/man1/m74clcd.1.gz ./usr/share/man/man1/m74sim.1.gz ./usr/share/man/man1/m74render.1.gz \
         ./usr/share/doc/m74clcd/copyright ./usr/share/doc/m74clcd/README.md ./etc/default/m74clcd \
         ./usr/share/doc/m74clcd/docs/kiosk.md ./usr/share/doc/m74clcd/docs/remote.md \
         ./usr/share/doc/m74clcd/docs/mqtt.md ./usr/share/doc/m74clcd/docs/capture.md \
         ./usr/share/doc/m74clcd/docs/capture-format.md ./usr/share/doc/m74clcd/docs/performance.md \
         ./usr/share/doc/m74clcd/docs/faults.md ./usr/share/doc/m74clcd/docs/source-map.md \
         ./usr/share/doc/m74clcd/docs/panel.png ./usr/share/doc/m74clcd/examples/README.md \
         ./usr/share/doc/m74clcd/examples/serial-device.conf ./usr/share/doc/m74clcd/examples/web-https.conf \
         ./usr/share/doc/m74clcd/examples/capture.conf ./usr/share/doc/m74clcd/examples/mqtt-tls.conf \
         ./usr/lib/systemd/system/m74clcd.service ./usr/lib/udev/rules.d/60-m74clcd-ftdi.rules \
         ./usr/lib/udev/rules.d/60-m74clcd-drm.rules \
         ./usr/lib/sysusers.d/m74clcd.conf ./usr/lib/modules-load.d/m74clcd.conf; do
  grep -qx -- "$f" <<< "$contents" || fail "the package lacks $f"
done

root=$work/root
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/m74clcd" --version)" = "m74clcd $version" ] || fail "the packaged m74clcd --version"
zcat "$root/usr/share/man/man1/m74clcd.1.gz" | grep -q "m74clcd $version" || fail "the man page is not of version $version"
zcat "$root/usr/share/man/man1/m74clcd.1.gz" | grep -qx ".I /etc/default/m74clcd" || fail "the man page names another settings file"
if zcat "$root"/usr/share/man/man1/*.gz | grep -q /usr/local; then fail "the man pages name /usr/local"; fi
zcat "$root/usr/share/man/man1/m74clcd.1.gz" | grep -qx ".IR /usr/share/doc/m74clcd/examples/ ." \
  || fail "m74clcd(1) does not name the drop-ins' folder"
# The documents' links resolve in the package as in the checkout; the man
# pages' sources and the checkout's own files stay out of it.
"$src/tests/docs/docs_test.py" links "$root/usr/share/doc/m74clcd" || fail "links in the packaged documents"
if grep -q -- "docs/man/\|\.in$" <<< "$contents"; then fail "the package holds the man pages' sources"; fi

# Errors and warnings both fail; the informational tags are left.
# lintian keeps a file of its own in TMPDIR: give it a folder of the test's.
mkdir -p "$work/lintian-tmp"
lint=$(TMPDIR="$work/lintian-tmp" lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E "^[EW]: " || true)
rm -rf "$work/lintian-tmp"
[ -z "$lint" ] || fail "lintian: $lint"

unit=$work/m74clcd.service
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$root/usr/lib/systemd/system/m74clcd.service" > "$unit"
grep -q "^ExecStart=$root/usr/bin/m74clcd " "$unit" || fail "no ExecStart to move"
verify=$(MANPATH="$root/usr/share/man" systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"
# The packaged drop-ins, all at once beside the unit, are drop-ins systemd takes.
mkdir -p "$work/m74clcd.service.d"
cp "$root"/usr/share/doc/m74clcd/examples/*.conf "$work/m74clcd.service.d/"
verify=$(MANPATH="$root/usr/share/man" systemd-analyze verify "$unit" 2>&1) || fail "the drop-ins: $verify"
[ -z "$verify" ] || fail "the drop-ins: $verify"
rm -rf "$work/m74clcd.service.d"
echo "package_test: ok ($(basename "$deb"))"
