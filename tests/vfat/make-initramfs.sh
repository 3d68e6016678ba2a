#!/usr/bin/env bash
# Builds the guest's initramfs: busybox, the zebfix executable with the
# libraries ldd lists for it, the kernel modules that let the kernel see a
# virtio disk and mount it with vfat (with their dependencies, in load
# order), the guest's init and the cases it runs.
# Usage: make-initramfs.sh KERNEL_ROOT ZEBFIX INIT CASES OUT
#   KERNEL_ROOT: the unpacked kernel package (boot/, lib/modules/VERSION/
#                with its modules.dep)
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 KERNEL_ROOT ZEBFIX INIT CASES OUT" >&2; exit 2; }
kernel_root=$1 zebfix=$2 init=$3 cases=$4 out=$5

fail() { echo "make-initramfs: $*" >&2; exit 1; }
modules_dir=$(find "$kernel_root/lib/modules" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$modules_dir" ] || fail "no lib/modules/VERSION under $kernel_root"
version=$(basename "$modules_dir")
config=$kernel_root/boot/config-$version
[ -f "$modules_dir/modules.dep" ] || fail "no modules.dep in $modules_dir (scripts/install-deps.sh test makes it)"
[ -f "$config" ] || fail "no $config"
busybox=$(command -v busybox || true)
[ -n "$busybox" ] || fail "no busybox"
# ldd fails on a static executable; its words say which it is.
libraries_of() { ldd "$1" 2>&1 || true; }
libraries_of "$busybox" | grep -q 'not a dynamic executable' ||
  fail "$busybox is not statically linked (busybox-static's is)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# The guest's root: open to the user the cases run as, as / is.
chmod 755 "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,mnt,results,lib/modules}
cp "$busybox" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
# The same code without its debug sections, a twentieth of the size to pack
# and unpack.
objcopy --strip-debug "$zebfix" "$root/bin/zebfix" 2>/dev/null || cp "$zebfix" "$root/bin/zebfix"
cp "$init" "$root/init"
cp "$cases" "$root/cases.sh"
chmod 755 "$root/init" "$root/bin/zebfix"

# Every library ldd names, at the path it names (the loader too); none for
# a static executable.
libraries_of "$zebfix" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' |
  while read -r lib; do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done

# vfat opens its default code page and character set when it mounts: their
# nls modules are needed too, unless they are built in.
setting() { sed -n "s/^$1=\"\{0,1\}\([^\"]*\)\"\{0,1\}$/\1/p" "$config"; }
codepage=$(setting CONFIG_FAT_DEFAULT_CODEPAGE)
iocharset=$(setting CONFIG_FAT_DEFAULT_IOCHARSET)
[ -n "$codepage" ] && [ -n "$iocharset" ] || fail "no default code page or character set in $config"
wanted=(virtio_pci virtio_blk vfat "nls_cp$codepage" "nls_$iocharset")

# Dependencies before the modules that need them, each once; a module that
# is built into the kernel needs no loading.
declare -A placed=()
order=()
place() {
  local path=$1 dep
  [ -n "${placed[$path]:-}" ] && return
  placed[$path]=1
  for dep in $(sed -n "s|^$path: *||p" "$modules_dir/modules.dep"); do place "$dep"; done
  order+=("$path")
}
for name in "${wanted[@]}"; do
  path=$(grep -E "(^|/)$name\.ko(\.[a-z]+)?:" "$modules_dir/modules.dep" | head -n 1 | cut -d: -f1 || true)
  if [ -z "$path" ]; then
    grep -qE "(^|/)$name\.ko$" "$modules_dir/modules.builtin" || fail "no module $name for $version"
    continue
  fi
  place "$path"
done
for path in "${order[@]}"; do
  case $path in *.ko) ;; *) fail "$path is compressed; the guest's insmod loads plain .ko files" ;; esac
  cp "$modules_dir/$path" "$root/lib/modules/"
  basename "$path" >>"$root/lib/modules/load-order"
done
touch "$root/lib/modules/load-order"

(cd "$root" && find . -print0 | cpio --null -o -H newc -R 0:0 --quiet) | gzip -1 >"$out"
