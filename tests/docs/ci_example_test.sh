#!/usr/bin/env bash
# The README's CI job, run as written from a copy of the repository's root: the demo differs, so
# it prints the list after the dialogue and fails with 1; without the examples directory -C cannot enter it and the
# job says so and fails with 2.
# Usage: ci_example_test.sh PROGRAM SOURCE_DIR
set -uo pipefail
program=$(realpath "$1")
source_dir=$2
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

awk '/^```/ { if (inside) { if (found) exit; inside = 0; block = "" } else inside = 1; next }
     inside { block = block $0 "\n"; if (index($0, "linevet -C examples")) found = 1 }
     END { printf "%s", found ? block : "" }' "$source_dir/README.md" >"$scratch/job.sh"
[ -s "$scratch/job.sh" ] || fail "no CI job with -C in README.md"
mkdir "$scratch/bin" "$scratch/root"
ln -s "$program" "$scratch/bin/linevet"

job() {
  local status=0
  (cd "$scratch/root" && PATH="$scratch/bin:$PATH" timeout 60 setsid -w bash "$scratch/job.sh" \
    >"$scratch/out" 2>"$scratch/err") || status=$?
  echo "$status"
}

[ "$(job)" -eq 2 ] || fail "without examples/: $(cat "$scratch/out" "$scratch/err")"
grep -q "^linevet: -C/--chdir: cannot enter 'examples': No such file or directory$" \
  "$scratch/err" || fail "without examples/: $(cat -A "$scratch/err")"

cp -R "$source_dir/examples" "$scratch/root/examples"
[ "$(job)" -eq 1 ] || fail "on the demo: $(cat "$scratch/out" "$scratch/err")"
[ ! -s "$scratch/err" ] || fail "on the demo, standard error: $(cat "$scratch/err")"
# The dialogue, then the job's line and the list.
{ echo "procedures differ:"; cat "$scratch/root/examples/LINEVET.LST"; } >"$scratch/expected"
sed -n '/^procedures differ:$/,$p' "$scratch/out" >"$scratch/tail"
cmp -s "$scratch/tail" "$scratch/expected" || fail "on the demo: $(cat -A "$scratch/out")"
grep -q 'Proc CALC     mismatches:' "$scratch/out" || fail "no list in the job's output"
[ "$(ls -A "$scratch/root")" = "examples" ] || fail "the job wrote beside examples/"
echo "PASS"
