#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# Usage: scripts/install-deps.sh [build|test]   (test adds the test tools)
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libpng-dev zlib1g-dev libsdl2-dev
          console-setup-linux googletest libgtest-dev)
if [ "${1:-build}" = test ]; then
  packages+=(libbenchmark-dev tmux xvfb valgrind clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
