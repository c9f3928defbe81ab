#!/usr/bin/env bash
# dpkg-shlibdeps for a cross-built package: the build host's knows only its
# own libraries and packages, so the target root's own is run inside that
# root (through qemu-user's binfmt registration where the root is of another
# processor), on a copy of CPack's staging tree. CPack runs this in the
# staging tree, as it would dpkg-shlibdeps (cpack-cross.cmake names it).
#
#   shlibdeps-in-root.sh ROOT DPKG_SHLIBDEPS_ARG...
# Needs root (chroot).
set -euo pipefail
root=$1
shift
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin LC_ALL=C "$@"; }
case "${1-}" in
  --version|--help) in_root dpkg-shlibdeps "$1"; exit ;;
esac
copy=$(mktemp -d "$root/tmp/shlibdeps.XXXXXX")
trap 'rm -rf "$copy"' EXIT
cp -a . "$copy"
in_root sh -c 'cd "$1" && shift && exec dpkg-shlibdeps "$@"' sh "/tmp/${copy##*/}" "$@"
