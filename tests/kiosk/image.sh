#!/usr/bin/env bash
# The virtual machine the kiosk test boots: a minimal Debian 12 (debootstrap
# --variant=minbase, the kernel, systemd and udev, no recommends) with the
# package installed by apt and its service enabled, as an administrator would.
# The base system is made once; the machine is made again when the package
# (or this script) changes. Needs root (debootstrap, chroot; for another
# architecture than the host's, qemu-user's binfmt registration).
#
#   image.sh DEB CACHE_DIR [ARCH]
# leaves CACHE_DIR/disk.img (ext4, no partitions), vmlinuz and initrd.img.
# With --base for DEB, only the base system is made (while the package is
# still being built).
#
# M74_IMAGE_EXTRA: packages installed beside it, for a machine to compare
# with (tools/kiosk-cost.py installs the GL stack so).
#
# In the machine of ARCH amd64 (the default): ttyS0 is the console, ttyS1 the
# controller's line (the service's M74CLCD_COM1), ttyS2 a root shell for the
# test. On arm64 (qemu's virt board): ttyAMA0 is the console, ttyS0 the
# controller's line (a PCI serial card), hvc0 (a virtio console) the shell.
set -euo pipefail
deb=$1 cache=$2 arch=${3:-amd64}
extra=${M74_IMAGE_EXTRA:-}
case $arch in
  amd64) line=/dev/ttyS1 shell=ttyS2 ;;
  arm64) line=/dev/ttyS0 shell=hvc0 ;;
  *) echo "kiosk image: no machine for the architecture $arch" >&2; exit 1 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "kiosk image: $*" >&2; exit 1; }
mkdir -p "$cache"
# The package's contents (its control files hold the checksum of every file),
# not its build time, and what goes into the machine from here.
if [ "$deb" != --base ]; then
  control=$(mktemp -d)
  dpkg-deb -e "$deb" "$control"
  key=$( (cat "$control"/* "$0" "$here/kiosk-shell.service"; echo "$extra") | sha256sum | cut -d' ' -f1)
  rm -rf "$control"
  [ -f "$cache/disk.key" ] && [ "$(cat "$cache/disk.key")" = "$key" ] && [ -f "$cache/disk.img" ] && exit 0
  rm -f "$cache/disk.key" "$cache/disk.img"
fi

# The mirror the machine's own apt uses.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
[ -n "$mirror" ] || fail "no Debian mirror in /etc/apt/sources.list*"

base=$cache/base
if [ ! -f "$cache/base.done" ]; then
  rm -rf "$base"
  # Debian's initramfs holds most of the kernel's drivers: under emulation
  # it takes minutes to make, unpack and load. The arm64 board's disk needs
  # the few below (those built into the kernel are left out by the tools;
  # udev loads the rest from the disk), so there the kernel is installed
  # once the initramfs is told so.
  kernel=linux-image-$arch
  [ "$arch" = amd64 ] || kernel=initramfs-tools
  debootstrap --arch="$arch" --variant=minbase --include="systemd-sysv,udev,$kernel,kmod" \
    bookworm "$base" "$mirror" > "$cache/debootstrap.log" 2>&1 || { tail -n 20 "$cache/debootstrap.log"; fail "debootstrap"; }
  if [ "$arch" != amd64 ]; then
    printf 'MODULES=list\n' > "$base/etc/initramfs-tools/conf.d/board"
    printf '%s\n' virtio_pci virtio_mmio virtio_blk ext4 >> "$base/etc/initramfs-tools/modules"
    cp /etc/resolv.conf "$base/etc/resolv.conf"
    chroot "$base" /usr/bin/env -i PATH=/usr/sbin:/usr/bin DEBIAN_FRONTEND=noninteractive sh -c \
      "apt-get update -qq && apt-get install -y -qq --no-install-recommends linux-image-$arch && apt-get clean" \
      >> "$cache/debootstrap.log" 2>&1 || { tail -n 20 "$cache/debootstrap.log"; fail "the kernel"; }
    rm -rf "$base/etc/resolv.conf" "$base"/var/lib/apt/lists/*
  fi
  touch "$cache/base.done"
fi
[ "$deb" != --base ] || exit 0

root=$cache/root
rm -rf "$root"
cp -a "$base" "$root"
cleanup() { rm -rf "$root"; }
trap cleanup EXIT
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/m74clcd.deb"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq > "$cache/apt.log" 2>&1 || { cat "$cache/apt.log"; fail "apt-get update"; }
# shellcheck disable=SC2086
in_root apt-get install -y -qq --no-install-recommends /tmp/m74clcd.deb $extra >> "$cache/apt.log" 2>&1 \
  || { tail -n 30 "$cache/apt.log"; fail "apt install of the package"; }
in_root systemctl enable m74clcd.service >> "$cache/apt.log" 2>&1 || fail "systemctl enable"

sed -i "s|^M74CLCD_COM1=.*|M74CLCD_COM1=$line|" "$root/etc/default/m74clcd"
echo "/dev/vda / ext4 defaults 0 1" > "$root/etc/fstab"
echo kiosk > "$root/etc/hostname"
# The shell's line; a virtio console is there once its driver is loaded.
sed "s|^TTYPath=.*|TTYPath=/dev/$shell|" "$here/kiosk-shell.service" > "$root/etc/systemd/system/kiosk-shell.service"
if [ "$shell" = hvc0 ]; then
  sed -i 's|^After=.*|& dev-hvc0.device\nBindsTo=dev-hvc0.device|' "$root/etc/systemd/system/kiosk-shell.service"
fi
in_root systemctl enable kiosk-shell.service >> "$cache/apt.log" 2>&1 || fail "enable the shell"
# What no boot of the test needs.
rm -rf "$root"/tmp/* "$root"/var/lib/apt/lists/* "$root"/var/cache/apt/*.bin "$root"/var/cache/apt/archives/*.deb \
       "$root"/usr/share/doc/* "$root"/usr/share/man/* "$root"/usr/share/locale/* "$root/etc/resolv.conf"

# Kept for the test's upgrade and removal.
cp "$deb" "$root/root/m74clcd.deb"
cp "$root"/boot/vmlinuz-* "$cache/vmlinuz"
cp "$root"/boot/initrd.img-* "$cache/initrd.img"
size=$(( $(du -sm "$root" | cut -f1) + 256 ))
mkfs.ext4 -q -F -L kiosk -d "$root" "$cache/disk.img.new" "${size}M" || fail "mkfs.ext4"
mv "$cache/disk.img.new" "$cache/disk.img"
echo "$key" > "$cache/disk.key"
