# What every shell test starts with; sourced, not run.
# $scratch: a fresh directory, removed when the test exits however it ends.
# fail MESSAGE: says what went wrong on standard error and ends the test with status 1.

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
