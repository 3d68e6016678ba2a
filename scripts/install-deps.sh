#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing;
# with everything present it does nothing.
# Usage: scripts/install-deps.sh [build|web|test]
#   build: what the default preset configures and builds (zebfix, the
#          examples, the tests and the benchmarks)
#   web:   what scripts/web.sh builds the browser page with (emscripten)
#   test:  both, the tools the tests drive (tmux, Xvfb and xdotool, valgrind, groff for
#          the manual page, strace for the opens of special files, chromium, node
#          and npm, dosbox and nasm for the DOS reference), the fuzz preset's
#          compiler and runtime, and clang-format for the format check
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
    lean_packages=("${web_packages[@]}" chromium fonts-liberation dosbox nasm)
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
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_lean < <(missing_of "${lean_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0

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
echo "Installing missing packages: ${missing[*]} ${missing_lean[*]}"
apt update -qq
[ ${#missing[@]} -eq 0 ] || apt install -y -qq "${missing[@]}"
[ ${#missing_lean[@]} -eq 0 ] || apt install -y -qq --no-install-recommends "${missing_lean[@]}"
