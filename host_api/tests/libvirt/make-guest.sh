#!/usr/bin/env bash
# Builds the real-hypervisor suite's guest into CACHE_DIR: a Debian cloud
# kernel (downloaded as a package and unpacked, never installed) and a
# busybox initramfs. Both are kept, so a second run fetches nothing; the
# initramfs is rebuilt only when this script, busybox or the kernel changes.
#
# Usage: make-guest.sh CACHE_DIR
# Leaves CACHE_DIR/vmlinuz and CACHE_DIR/initramfs.cpio.gz.
set -euo pipefail

cache=${1:?usage: make-guest.sh CACHE_DIR}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
kernel_dir=$cache/kernel
scratch=$(mktemp -d "$cache/scratch.XXXXXX")
trap 'rm -rf "$scratch" "$kernel_dir.new" "$cache/initramfs.cpio.gz.new"' EXIT
# apt downloads as its own user, which must reach the fetch folder.
chmod 0755 "$scratch"

# What the init needs: the disk (virtio over PCI), the power button and the
# input events it arrives as, and the panic device that tells the host a
# guest crashed.
wanted_modules=(virtio_pci virtio_blk button evdev pvpanic-mmio)

fetch_kernel() {
  local meta=linux-image-cloud-amd64 package work
  package=$(apt-cache depends "$meta" 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }' || true)
  if [[ -z "$package" ]]; then
    # A machine that never read the package lists yet.
    apt-get update -qq
    package=$(apt-cache depends "$meta" | awk '/Depends: linux-image-/ { print $2; exit }')
  fi
  [[ -n "$package" ]] || { echo "make-guest: cannot find the package behind $meta" >&2; exit 1; }

  work=$scratch/fetch
  mkdir "$work"
  echo "make-guest: fetching $package"
  # apt's download user cannot write into a private folder; a world-writable
  # one keeps apt from warning about an unsandboxed download.
  chmod 0777 "$work"
  (cd "$work" && apt-get download -qq "$package")
  dpkg-deb -x "$work"/"$package"_*.deb "$work/root"

  local release=${package#linux-image-}
  local modules=$work/root/lib/modules/$release
  rm -rf "$kernel_dir.new"
  mkdir -p "$kernel_dir.new/modules"
  cp "$work/root/boot/vmlinuz-$release" "$kernel_dir.new/vmlinuz"

  # Load order: every module after the modules it depends on, read from the
  # modules' own "depends=" field (the unpacked package has no modules.dep).
  declare -A seen=()
  local order=()
  add_module() {
    local name=${1//-/_} file deps dep
    [[ -n "${seen[$name]:-}" ]] && return 0
    seen[$name]=1
    file=$(find "$modules/kernel" \( -name "$name.ko" -o -name "${name//_/-}.ko" \) -print -quit)
    [[ -n "$file" ]] || { echo "make-guest: $release has no module $name" >&2; exit 1; }
    deps=$(tr '\0' '\n' <"$file" | sed -n 's/^depends=//p' | head -n1)
    for dep in ${deps//,/ }; do
      add_module "$dep"
    done
    cp "$file" "$kernel_dir.new/modules/"
    order+=("$(basename "$file")")
  }
  for m in "${wanted_modules[@]}"; do
    add_module "$m"
  done
  printf '%s\n' "${order[@]}" >"$kernel_dir.new/modules/order"
  echo "$package" >"$kernel_dir.new/package"
  rm -rf "$kernel_dir"
  mv "$kernel_dir.new" "$kernel_dir"
}

build_initramfs() {
  local root=$scratch/initramfs
  mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc/acpi/PWRF,lib/modules,var/log,var/run}
  cp /bin/busybox "$root/bin/busybox"
  for applet in $(/bin/busybox --list); do
    [[ "$applet" == busybox ]] || ln -s busybox "$root/bin/$applet"
  done
  cp "$kernel_dir"/modules/*.ko "$kernel_dir/modules/order" "$root/lib/modules/"

  cat >"$root/init" <<'INIT'
#!/bin/sh
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $(cat /lib/modules/order); do
  insmod /lib/modules/$module
done
# The power button's event runs /etc/acpi/PWRF/00000080.
acpid
disk=none
[ -e /sys/block/vda ] && disk="vda $(( $(cat /sys/block/vda/size) / 2048 )) MiB"
echo "*** Vellmoor test guest up: disk $disk ***"
export PS1='guest# '
while true; do
  setsid cttyhack sh
done
INIT
  cat >"$root/etc/acpi/PWRF/00000080" <<'POWER'
#!/bin/sh
echo "*** Vellmoor test guest: power button, powering off ***" >/dev/console
sync
poweroff -f
POWER
  chmod 0755 "$root/init" "$root/etc/acpi/PWRF/00000080"
  (cd "$root" && find . | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0 | gzip -1 >"$cache/initramfs.cpio.gz.new")
  mv "$cache/initramfs.cpio.gz.new" "$cache/initramfs.cpio.gz"
}

if [[ ! -f "$kernel_dir/package" ]]; then
  fetch_kernel
fi
ln -sf kernel/vmlinuz "$cache/vmlinuz"

stamp=$( (cat "$0" /bin/busybox "$kernel_dir/package") | sha256sum | cut -c1-64)
if [[ ! -f "$cache/initramfs.cpio.gz" || "$(cat "$cache/initramfs.stamp" 2>/dev/null)" != "$stamp" ]]; then
  build_initramfs
  echo "$stamp" >"$cache/initramfs.stamp"
fi
