#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing;
# with everything present it does nothing.
# Usage: scripts/install-deps.sh [build|web|test]
#   build: what the default preset configures and builds (zebfix, the
#          examples, the tests and the benchmarks)
#   web:   what scripts/web.sh builds the browser page with (emscripten)
#   test:  both, the tools the tests drive (tmux, Xvfb and xdotool, valgrind, groff for
#          the manual page, strace for the opens of special files, chromium,
#          node and npm, dosbox and nasm for the DOS reference, qemu,
#          busybox-static, mtools and Debian's cloud kernel for the card test
#          under the kernel's vfat), the fuzz preset's compiler and runtime,
#          and clang-format for the format check
set -euo pipefail

build_packages=(g++ cmake ninja-build pkg-config libpng-dev zlib1g-dev libsdl2-dev
                console-setup-linux googletest libgtest-dev libgmock-dev libbenchmark-dev)
# The page needs the build machine's compiler for its font converter.
web_packages=(g++ cmake ninja-build zlib1g-dev console-setup-linux emscripten)
# Installed without their recommendations (printer set-up, notification
# daemons), which neither the build nor a headless browser uses.
lean_packages=()
case "${1:-build}" in
  web)
    packages=()
    lean_packages=("${web_packages[@]}") ;;
  test)
    # dosfstools, exfatprogs, fusefat and exfat-fuse: FAT16 and exFAT images
    # for the tests of the palmtop's own media.
    packages=("${build_packages[@]}" tmux xvfb xdotool valgrind groff-base strace clang-14
              libclang-rt-14-dev clang-format-14 dosfstools exfatprogs fusefat exfat-fuse)
    # qemu, busybox-static, mtools and cpio: a small virtual machine that
    # mounts FAT12 and FAT16 images with the kernel's own vfat.
    lean_packages=("${web_packages[@]}" chromium fonts-liberation dosbox nasm
                   qemu-system-x86 busybox-static mtools cpio)
    # node and npm may come from elsewhere than Debian (NodeSource's nodejs
    # bundles npm); only a missing command asks for Debian's.
    command -v node >/dev/null || lean_packages+=(nodejs)
    command -v npm >/dev/null || lean_packages+=(npm) ;;
  *)
    packages=("${build_packages[@]}") ;;
esac

missing_of() {
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || echo "$p"
  done
}
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
# Another apt on the machine holds its locks for a while: wait for them
# (DPkg::Lock::Timeout), and try again when apt gave up all the same.
apt() {
  local try
  for try in 1 2 3 4 5; do
    # Through env, because sudo would drop the variable otherwise.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=300 "$@" && return 0
    echo "apt-get $1 failed (try $try); trying again" >&2
    sleep 10
  done
  return 1
}

mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_lean < <(missing_of "${lean_packages[@]}")
if [ ${#missing[@]} -ne 0 ] || [ ${#missing_lean[@]} -ne 0 ]; then
  echo "Installing missing packages: ${missing[*]} ${missing_lean[*]}"
  apt update -qq
  [ ${#missing[@]} -eq 0 ] || apt install -y -qq "${missing[@]}"
  [ ${#missing_lean[@]} -eq 0 ] || apt install -y -qq --no-install-recommends "${missing_lean[@]}"
fi

# The card test's kernel: the package linux-image-cloud-amd64 depends on,
# downloaded (not installed) and unpacked into the user's cache, with the
# modules.dep that installing it would have made. Fetched again only when
# Debian has another version.
fetch_vfat_kernel() {
  local home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
  local cache=${XDG_CACHE_HOME:-$home/.cache}/zebfix/vfat-kernel
  local package version
  package_of() { apt-cache depends linux-image-cloud-amd64 2>/dev/null |
                   awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'; }
  package=$(package_of)
  if [ -z "$package" ]; then
    apt update -qq
    package=$(package_of)
  fi
  [ -n "$package" ] || { echo "no linux-image-cloud-amd64 in the package lists" >&2; return 1; }
  version=$(apt-cache policy "$package" | awk '$1 == "Candidate:" { print $2 }')
  [ "$(cat "$cache/root/.package" 2>/dev/null)" = "$package $version" ] && return 0
  echo "Fetching $package $version for the vfat card test into $cache"
  rm -rf "$cache"
  mkdir -p "$cache/download"
  local try
  for try in 1 2 3; do
    (cd "$cache/download" &&
       apt-get -qq -o APT::Sandbox::User="$(id -un)" download "$package=$version") && break
    [ "$try" -lt 3 ] || return 1
    echo "apt-get download failed (try $try); trying again" >&2
    sleep 10
  done
  dpkg-deb -x "$cache"/download/*.deb "$cache/root.new"
  busybox depmod -b "$cache/root.new" "$(basename "$cache"/root.new/lib/modules/*)"
  echo "$package $version" >"$cache/root.new/.package"
  rm -rf "$cache/download"
  mv "$cache/root.new" "$cache/root"
}
if [ "${1:-build}" = test ]; then
  fetch_vfat_kernel
fi
