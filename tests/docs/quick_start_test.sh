#!/usr/bin/env bash
# The README's Quick start: its five answers, given in the repository's root, give the screen it
# shows; a path answer with a trailing "/" gives the same report, and so does the Linux demo. Its
# findings with --locations are those the README shows.
# Usage: quick_start_test.sh PROGRAM SOURCE_DIR
set -uo pipefail
program=$1
source_dir=$2
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

# The README's screen: the code block that holds the first answer, without the shell's prompt
# and the empty rows above it.
awk '/^```/ { if (inside) { if (found) exit; inside = 0; block = "" } else inside = 1; next }
     inside { block = block $0 "\n"; if (index($0, "procedure file:  examples\\demo")) found = 1 }
     END { printf "%s", found ? block : "" }' "$source_dir/README.md" |
  sed '$ { /^\$ *$/d }' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$scratch/readme"
[ -s "$scratch/readme" ] || fail "no Quick start screen in README.md"
[ "$(wc -l <"$scratch/readme")" -le 25 ] || fail "the README's screen is taller than 25 rows"

# A scripted run writes the same dialogue and report to standard output, in order.
run() {
  local status=0
  printf '%s\r\n' "$@" >"$scratch/answers"
  (cd "$source_dir" && timeout 60 setsid -w "$program" <"$scratch/answers" >"$scratch/out") ||
    status=$?
  [ "$status" -eq 0 ] || { cat -A "$scratch/out"; fail "exit status $status for $*"; }
  tr -d '\r' <"$scratch/out" | sed 's/ *$//'
}

run 'examples\demo' '' 'examples\src' 's' 'y' >"$scratch/run"
rows=$(wc -l <"$scratch/readme")
tail -n "$rows" "$scratch/run" >"$scratch/tail"
diff "$scratch/readme" "$scratch/tail" >"$scratch/diff" ||
  { cat "$scratch/diff"; fail "README's Quick start screen differs from the run"; }

# The report part (after the dialogue's 13 lines) is the same with "examples/src/".
run 'examples\demo' '' 'examples/src/' 's' 'y' >"$scratch/slash"
diff <(tail -n +14 "$scratch/run") <(tail -n +14 "$scratch/slash") >"$scratch/diff" ||
  { cat "$scratch/diff"; fail "a path answer ending in / gives another report"; }
grep -q 'Proc CALC     mismatches:' "$scratch/slash" || fail "no report with examples/src/"
# The Linux demo (examples/linux, LF line ends) gives the same report, and so does either
# procedure file against the other's program files.
for pair in 'examples\linux\demo examples\linux\src' 'examples\demo examples\linux\src' \
  'examples\linux\demo examples\src'; do
  read -r procs path <<<"$pair"
  run "$procs" '' "$path" 's' 'y' >"$scratch/linux"
  diff <(tail -n +14 "$scratch/run") <(tail -n +14 "$scratch/linux") >"$scratch/diff" ||
    { cat "$scratch/diff"; fail "$procs against $path gives another report"; }
done
# The README's findings of the demo are those --locations writes, for either demo.
awk '/^```/ { if (inside) { if (found) exit; inside = 0; block = "" } else inside = 1; next }
     inside { block = block $0 "\n"; if (index($0, ": HELP: file not found")) found = 1 }
     END { printf "%s", found ? block : "" }' "$source_dir/README.md" >"$scratch/readme-locations"
[ -s "$scratch/readme-locations" ] || fail "no findings of the demo in README.md"
for demo in examples examples/linux; do
  (cd "$source_dir/$demo" && timeout 60 setsid -w "$program" -f demo -p all -d src -o screen -s \
    --locations="$scratch/locations" </dev/null >/dev/null) || fail "--locations run in $demo"
  diff "$scratch/readme-locations" "$scratch/locations" >"$scratch/diff" ||
    { cat "$scratch/diff"; fail "README's findings differ from those of $demo"; }
done
grep -q $'\r' "$source_dir/examples/linux/DEMO.PRG" "$source_dir"/examples/linux/src/* &&
  fail "a CR in the Linux demo"
git -C "$source_dir" status --porcelain -- examples 2>/dev/null | grep -q . &&
  fail "the run changed examples/"
echo "PASS"
