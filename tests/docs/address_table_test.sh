#!/usr/bin/env bash
# The README's table of error-report addresses is the one the program uses.
# Usage: address_table_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# "0101 src/common/text.cc", one line per block, in the order of each table.
from_source=$(sed -n 's/^ *{"\(src\/[^"]*\)", 0x\([0-9A-Fa-f]\{4\}\)},*$/\2 \1/p' \
  "$source_dir/src/common/call_site.cc" | awk '{ print toupper($1), $2 }')
from_readme=$(sed -n '/^### The address in an error report/,/^## /p' "$source_dir/README.md" |
  sed -n 's/^| \([0-9A-F]\{4\}\) | \(src\/[^ ]*\) |$/\1 \2/p')
[ -n "$from_source" ] || fail "no table found in src/common/call_site.cc"
[ -n "$from_readme" ] || fail "no table found in README.md"
diff <(echo "$from_readme") <(echo "$from_source") ||
  fail "README.md (<) and src/common/call_site.cc (>) name different blocks"
# Every file named exists, so a renamed file cannot keep a stale row.
while read -r _ path; do
  [ -f "$source_dir/$path" ] || fail "$path is in the table but not in the sources"
done <<<"$from_source"
echo "PASS"
