#!/usr/bin/env bash
# The layers the README names, lowest first, are the include graph's: every folder of src/
# includes only the folders below it, so the graph has no circle and no arrow back up.
# Usage: include_graph_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

layers=$(awk '/^The layers, lowest first/ { inside = 1 } inside { text = text " " $0 }
              inside && /^$/ { exit } END { print text }' "$source_dir/README.md" |
  sed 's/^[^:]*://' | grep -o '`[a-z_]*`' | tr -d '`' | tr '\n' ' ')
[ -n "$layers" ] || fail "no list of layers in README.md"
for folder in "$source_dir"/src/*/; do
  name=$(basename "$folder")
  [[ " $layers " == *" $name "* ]] || fail "src/$name is not among the README's layers: $layers"
done
"$source_dir/scripts/include_graph.sh" --check $layers >"$scratch/graph" ||
  { cat "$scratch/graph"; fail "an include goes against the layers $layers"; }
echo "PASS"
