#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any
# of them is missing (through sudo when not root).
set -euo pipefail
packages=(cmake g++ clang libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev libpng-dev
          xvfb xauth xdotool x11-apps x11-utils imagemagick python3 python3-pil recode
          xfonts-terminus libx11-dev libclang-rt-14-dev pkg-config libvncserver-dev vncsnapshot
          libmosquitto-dev libssl-dev mosquitto mosquitto-clients openssl
          libprotobuf-c-dev protobuf-c-compiler
          libmicrohttpd-dev libgnutls28-dev zlib1g-dev chromium websockify novnc
          libdrm-dev libinput-dev libudev-dev
          dpkg-dev lintian man-db systemd gzip
          qemu-system-x86 qemu-utils debootstrap e2fsprogs
          qemu-system-arm qemu-user-static binfmt-support mmdebstrap arch-test
          g++-aarch64-linux-gnu)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js for the tests' Sparkplug decoder: Debian's, unless a node with its
# own npm is there already (a packaged node of another source carries npm).
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The independent Sparkplug B decoder the tests read payloads with, from the
# npm registry at the versions of the committed lock file.
tools=$(cd "$(dirname "$0")/../tools/sparkplug" && pwd)
if [ ! -d "$tools/node_modules/sparkplug-payload" ] || [ "$tools/package-lock.json" -nt "$tools/node_modules" ]; then
  npm ci --prefix "$tools" --no-audit --no-fund
fi
# The arm64 tests run arm64 programs through qemu-user, which the kernel
# starts for them once binfmt-support has registered it. A container may
# come without the kernel's binfmt_misc mounted, and the registration then
# waits for it; without either, those tests are skipped.
if [ "$(dpkg --print-architecture)" != arm64 ] && [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  [ -e /proc/sys/fs/binfmt_misc/register ] \
    || $sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || true
  $sudo update-binfmts --enable qemu-aarch64 2>/dev/null || true
fi
