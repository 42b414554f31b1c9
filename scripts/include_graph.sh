#!/usr/bin/env bash
# The include graph of src/ by folder: a line "FROM -> TO" for each folder whose files include a
# header of another folder ("main" is src/main.cc).
# With --check and the layers, lowest first, it fails on any arrow that does not point down the
# list (so on every circle too) or that names a folder not in it; main may point anywhere.
# Usage: scripts/include_graph.sh [--check LAYER...]   (SRC overrides the folder, default src/)
set -euo pipefail
src=${SRC:-$(dirname "$0")/../src}
graph=$(cd "$src" && grep -rHo --include='*.h' --include='*.cc' '^#include "[a-z_]*/' . |
  sed -E 's|^\./([a-z_]+)/[^:]*:#include "([a-z_]+)/$|\1 \2|; s|^\./[^/:]*:#include "([a-z_]+)/$|main \1|' |
  awk '$1 != $2 { print $1 " -> " $2 }' | sort -u)
[ -n "$graph" ] && echo "$graph"
[ "${1:-}" = "--check" ] || exit 0
shift
awk -v layers="$*" '
  BEGIN { n = split(layers, order, " "); for (i = 1; i <= n; ++i) rank[order[i]] = i }
  {
    from = $1; to = $3
    if (!(to in rank) || (from != "main" && !(from in rank))) {
      print "not a layer: " $0; bad = 1
    } else if (from != "main" && rank[to] >= rank[from]) {
      print "points up: " $0; bad = 1
    }
  }
  END { exit bad }' <<<"$graph"
