#!/usr/bin/env bash
# Lets the kernel run CPU's programs through qemu-user (the tool and the tests start programs
# of their own, which the test runner's emulator prefix does not reach). Registers the entry
# that qemu-user-binfmt ships, for machines without systemd-binfmt, such as containers.
# Usage: scripts/binfmt.sh CPU   (aarch64, arm)
set -euo pipefail
cpu=$1
misc=/proc/sys/fs/binfmt_misc
[ -e "$misc/qemu-$cpu" ] && exit 0
if [ ! -e "$misc/register" ]; then
  mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null || {
    echo "cannot mount $misc: run as root, or register qemu-$cpu with binfmt yourself" >&2
    exit 1
  }
fi
[ -e "$misc/qemu-$cpu" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "qemu-$cpu is not registered with binfmt: run this as root" >&2
  exit 1
fi
cat "/usr/lib/binfmt.d/qemu-$cpu.conf" >"$misc/register"
echo "registered qemu-$cpu with binfmt_misc" >&2
