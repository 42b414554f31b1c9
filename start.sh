#!/usr/bin/env bash
# Builds LINEVET (installing the build packages when they are missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLINEVET_TESTS=OFF >/dev/null
cmake --build build-release --target linevet >/dev/null
exec build-release/src/linevet
