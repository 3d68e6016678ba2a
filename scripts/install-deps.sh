#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing;
# with everything present it does nothing.
# Usage: scripts/install-deps.sh [build|test]
#   build: what the default preset configures and builds (zebfix, the
#          examples, the tests and the benchmarks)
#   test:  also the tools the tests drive (tmux, Xvfb, valgrind, groff for
#          the manual page) and the fuzz preset's compiler and runtime
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libpng-dev zlib1g-dev libsdl2-dev
          console-setup-linux googletest libgtest-dev libgmock-dev libbenchmark-dev)
if [ "${1:-build}" = test ]; then
  packages+=(tmux xvfb valgrind groff-base clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
# Through env, because sudo would drop the variable otherwise.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
