#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for the given seconds (default 60).
# usage: scripts/fuzz.sh [seconds] [workers]
# The corpus grows in a temporary directory, seeded from fuzz/corpus/<target> when it exists.
# An input that breaks a property is kept in build-fuzz/artifacts/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages clang
install_clang_runtime
seconds=${1:-60}
workers=${2:-1}
build=${LINEVET_FUZZ_BUILD:-build-fuzz}
# The compatibility header only acts where clang lacks what std::source_location needs.
instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -include $PWD/fuzz/source_location_compat.h"

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLINEVET_FUZZ=ON -DLINEVET_TESTS=OFF -DLINEVET_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS=$instrument" \
  >/dev/null
# fuzz/CMakeLists.txt names the targets and their longest input.
targets=()
declare -A max_len=()
while read -r target length; do
  targets+=("$target")
  max_len[$target]=$length
done <"$build/fuzz/targets.txt"
cmake --build "$build" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  seeds=()
  if [ -d "fuzz/corpus/$target" ]; then seeds=("fuzz/corpus/$target"); fi
  echo "== $target: ${seconds}s"
  parallel=()
  if [ "$workers" -gt 1 ]; then parallel=(-fork="$workers"); fi
  "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=1024 \
    -timeout=20 -max_len="${max_len[$target]}" -print_final_stats=1 "${parallel[@]}" \
    -artifact_prefix="$build/artifacts/$target-" "$work/$target" "${seeds[@]}"
done
