#!/usr/bin/env bash
# Builds LINEVET and runs the whole test suite (installing the packages it needs when missing).
# Warnings are errors in these builds.
# --sanitize builds and runs the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  options=(-DCMAKE_BUILD_TYPE=Debug -DLINEVET_SANITIZE=ON -DLINEVET_BENCHMARKS=OFF
           -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
fi
cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
