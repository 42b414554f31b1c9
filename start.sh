#!/usr/bin/env bash
# Builds LINEVET in build-release (installing the build packages when they are missing) and
# starts it in the directory this script was called from, with the arguments given.
set -euo pipefail
caller=$PWD
repository=$(cd "$(dirname "$0")" && pwd)
cd "$repository"
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" >&2
# A build directory configured before keeps its own generator, whichever that was.
generator=(-G Ninja)
if [ -f build-release/CMakeCache.txt ]; then generator=(); fi
cmake -S . -B build-release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DLINEVET_TESTS=OFF \
  >/dev/null
cmake --build build-release --target linevet >/dev/null
cd "$caller"
exec "$repository/build-release/src/linevet" "$@"
