#!/usr/bin/env bash
# Fails when a C++ file under src, tests, fuzz or bench differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests fuzz bench \( -name '*.cc' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror
