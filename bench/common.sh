# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables are for the scripts that source this
# Sourced by the bench scripts: the settings they share, the core every timed run is pinned to,
# and the builds they time. Sets here (bench/), root, runs, seed, cpu, scratch, pin, binary
# (LINEVET, or a Release build in build-bench) and baseline (BASELINE made absolute, or empty).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-11}
seed=${SEED:-1}
cpu=${CPU:-2}
scratch=${BENCH_DIR:-${TMPDIR:-/tmp}/linevet-bench}

# The peak memory of a run comes from GNU time, not the shell's keyword.
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y time >/dev/null
  else
    echo "${0##*/}: /usr/bin/time is missing (Debian package 'time')" >&2
    exit 1
  fi
fi
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi

binary=${LINEVET:-}
if [ -z "$binary" ]; then
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-bench" --target linevet >/dev/null
  binary=$root/build-bench/src/linevet
fi
binary=$(realpath "$binary")
baseline=${BASELINE:+$(realpath "$BASELINE")}
