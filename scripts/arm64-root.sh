#!/usr/bin/env bash
# Makes the arm64 Debian 12 root the cross-build compiles against (its
# headers and libraries are the sysroot of cmake/aarch64.cmake) and in which
# the arm64 unit tests run under qemu-user. It holds every -dev package the
# build needs, for arm64, and the programs the tests start (Xvfb and the
# rest), but no compiler: the host's cross compilers do the building.
#
# The root is its own, never the development machine's multiarch: some of
# Debian 12's -dev packages (libvncserver-dev among them) cannot be installed
# for two architectures at once, and the arm64 one would remove the amd64 one.
#
# Made once by mmdebstrap from the mirror the machine's own apt uses; made
# again when this script (and so its list of packages) changes. Needs root,
# mmdebstrap and a binfmt registration of qemu-user-static for arm64 (apt
# runs the root's own maintainer scripts).
#
#   arm64-root.sh DIR     leaves DIR/root, and DIR/root.key once complete
#
# Exits 77 with one line naming what is missing when the root cannot be made.
set -euo pipefail
dir=$1
skip() { echo "arm64 root: skipped: $*"; exit 77; }
fail() { echo "arm64 root: $*" >&2; exit 1; }

# The build's libraries (the C++ runtime for clang's --target build too),
# then what the tests run: ctest itself, the X server and its tools, the
# broker, the VNC client and the image tools.
packages=(libc6-dev libstdc++-12-dev libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev
          libpng-dev libx11-dev libvncserver-dev libmosquitto-dev libssl-dev libmicrohttpd-dev
          zlib1g-dev libprotobuf-c-dev libgnutls28-dev libdrm-dev libinput-dev libudev-dev
          cmake xvfb xauth xdotool x11-apps x11-utils imagemagick python3 python3-pil recode
          xfonts-terminus vncsnapshot mosquitto mosquitto-clients openssl dpkg-dev procps)

key=$(cat "$0" | sha256sum | cut -d' ' -f1)
root=$dir/root
[ -f "$dir/root.key" ] && [ "$(cat "$dir/root.key")" = "$key" ] && [ -d "$root" ] && exit 0

[ "$(id -u)" -eq 0 ] || skip "making the root needs root"
command -v mmdebstrap > /dev/null || skip "no mmdebstrap (scripts/deps.sh installs it)"
if [ "$(dpkg --print-architecture)" != arm64 ]; then
  [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] && grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 \
    || skip "no binfmt registration of qemu-aarch64 (qemu-user-static and binfmt-support; scripts/deps.sh)"
fi

# The mirror the machine's own apt uses (as tests/kiosk/image.sh finds it).
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
[ -n "$mirror" ] || fail "no Debian mirror in /etc/apt/sources.list*"

mkdir -p "$dir"
rm -rf "$root" "$dir/root.key"
if ! mmdebstrap --arch=arm64 --variant=apt --include="$(IFS=,; echo "${packages[*]}")" \
       --aptopt='APT::Install-Recommends "false"' \
       --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
       --dpkgopt='path-exclude=/usr/share/locale/*' \
       bookworm "$root" "$mirror" > "$dir/mmdebstrap.log" 2>&1; then
  tail -n 20 "$dir/mmdebstrap.log"
  rm -rf "$root"
  fail "mmdebstrap"
fi
# Some of the root's library links are absolute (libz.so -> /lib/...): seen
# from the host they point at the host's files, or nowhere. Made relative,
# they point inside the root from wherever it is looked at.
find "$root/usr/lib" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  ln -sfr "$root$(readlink "$link")" "$link"
done
# The tests reach their servers by the name localhost.
printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"
echo "$key" > "$dir/root.key"
