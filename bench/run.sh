#!/usr/bin/env bash
# Times LINEVET at scale: an ALL-mode run with every mismatch listed, to the list file and to the
# screen (standard output to a file). Each run is paired in turn with
# `sh -c 'cat procs.prg src/* > /dev/null'` in the same directory (A B A B), the floor of reading
# every byte once, all pinned to one core; prints one table of the medians of the pairwise
# ratios, the system calls per procedure (strace -c -f, when strace is installed), the peak
# resident memory, and the growth from 10,000 to 30,000 procedures. Checks that the list holds
# the verdicts the corpus was built to give and that the screen report equals the list file's
# body; with BASELINE set, also that another build writes the same bytes.
#
# Usage: bench/run.sh [CORPUS ...]
#   CORPUS is KIND:P, or P alone for crlf:P (corpus.py's kinds: crlf, lf, big, mismatch,
#   joined, big-joined). Default: crlf:1000 crlf:10000 crlf:30000 lf:30000 joined:30000 big:100
#   big-joined:100 mismatch:10000
# Environment: RUNS (pairs per mode, default 11), SEED (default 1), CPU (the core to pin to,
# default 2), BENCH_DIR (scratch, default ${TMPDIR:-/tmp}/linevet-bench), LINEVET (a built
# binary; default: a Release build in build-bench), BASELINE (a binary whose list and screen
# output must be the same bytes), ALLOCS=1 (also the heap allocations per procedure under
# valgrind, from the growth between 1,000 and 3,000 procedures).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-11}
seed=${SEED:-1}
cpu=${CPU:-2}
scratch=${BENCH_DIR:-${TMPDIR:-/tmp}/linevet-bench}
if [ $# -gt 0 ]; then corpora=("$@"); else
  corpora=(crlf:1000 crlf:10000 crlf:30000 lf:30000 joined:30000 big:100 big-joined:100
    mismatch:10000)
fi
for i in "${!corpora[@]}"; do
  case ${corpora[$i]} in *:*) ;; *) corpora[$i]=crlf:${corpora[$i]} ;; esac
done

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y time >/dev/null
  else
    echo "run.sh: /usr/bin/time is missing (Debian package 'time')" >&2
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

# Answers: procedure file PROCS.PRG, every procedure, path SRC\, destination, all mismatches.
list_answers=$'procs\r\nall\r\nsrc\r\nfile\r\ny\r\n'
screen_answers=$'procs\r\nall\r\nsrc\r\nscreen\r\ny\r\n'
floor=(sh -c 'cat procs.prg src/* > /dev/null')

# Runs "$@" pinned, in a new session (no controlling terminal), with stdin $1 and stdout $2
# redirected; sets elapsed (seconds) and peak (KiB) and fails on a non-zero exit.
measure() {
  local in=$1 out=$2
  shift 2
  local start=$EPOCHREALTIME
  setsid -w /usr/bin/time -f %M -o "$work/rss" "${pin[@]}" "$@" <"$in" >"$out"
  local end=$EPOCHREALTIME
  elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  peak=$(tail -n 1 "$work/rss")
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# System calls of one run of "$@" (stdin $1), all processes counted.
syscalls() {
  local in=$1
  shift
  rm -f LINEVET.LST
  setsid -w strace -c -f -o "$work/strace" "$@" <"$in" >/dev/null
  awk '$NF == "total" { print ($4 ~ /^[0-9]+$/ ? $4 : $3) }' "$work/strace"
}
# Counts in the list what expected.txt predicts; prints the differences, returns 1 on any.
check_list() {
  local list=$1 expected=$2
  awk -v expected="$expected" '
    { sub(/\r$/, "") }
    /^Line/ { got["procedures"]++ }
    /^Line.* matches file$/ { got["matches file"]++ }
    /^Line.* is shorter than file$/ { got["is shorter than file"]++ }
    /^Line.* is longer than file$/ { got["is longer than file"]++ }
    /^Line.* file not found$/ { got["file not found"]++ }
    /^ Lines mismatching = / { got["Lines mismatching"]++; got["mismatched pairs"] += $4 }
    /^ Proc/ { pairs++ }
    $0 == " (Proc is shorter than file)" { got["(Proc is shorter than file)"]++ }
    $0 == " (Proc is longer than file)" { got["(Proc is longer than file)"]++ }
    END {
      bad = 0
      while ((getline line < expected) > 0) {
        split(line, f, "\t")
        if (got[f[1]] + 0 != f[2]) { printf "  %s: expected %d, listed %d\n", f[1], f[2], got[f[1]]; bad = 1 }
        if (f[1] == "mismatched pairs" && pairs != f[2]) { printf "  detail pairs: expected %d, listed %d\n", f[2], pairs; bad = 1 }
      }
      exit bad
    }' "$list"
}

mkdir -p "$scratch"
generator_stamp=$(cksum <"$here/corpus.py" | cut -d' ' -f1)
declare -A list_time screen_time cat_time list_ratio screen_ratio list_peak screen_peak megabytes
declare -A list_calls screen_calls cat_calls
status=0

for c in "${corpora[@]}"; do
  kind=${c%%:*} p=${c#*:}
  work=$scratch/$kind-p$p-seed$seed
  if [ "$(cat "$work/.stamp" 2>/dev/null)" != "$generator_stamp" ]; then
    rm -rf "$work"
    python3 "$here/corpus.py" --procs "$p" --seed "$seed" --kind "$kind" --out "$work"
    echo "$generator_stamp" >"$work/.stamp"
  fi
  cd "$work"
  printf '%s' "$list_answers" >answers.list
  printf '%s' "$screen_answers" >answers.screen
  bytes=$(cat procs.prg src/* | wc -c)
  megabytes[$c]=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')

  cats=() lists=() screens=() lratios=() sratios=() list_peaks=() screen_peaks=()
  for ((i = 0; i < runs; i++)); do
    measure /dev/null /dev/null "${floor[@]}"
    cats+=("$elapsed")
    floor_time=$elapsed
    rm -f LINEVET.LST
    measure answers.list /dev/null "$binary"
    lists+=("$elapsed") list_peaks+=("$peak")
    lratios+=("$(awk -v a="$elapsed" -v b="$floor_time" 'BEGIN { print a / b }')")
    if [ "$i" = 0 ]; then
      mv LINEVET.LST list.first
    elif ! cmp -s LINEVET.LST list.first; then
      echo "$c: the list file differs between runs" >&2
      status=1
    fi
    measure /dev/null /dev/null "${floor[@]}"
    cats+=("$elapsed")
    floor_time=$elapsed
    measure answers.screen screen.out "$binary"
    screens+=("$elapsed") screen_peaks+=("$peak")
    sratios+=("$(awk -v a="$elapsed" -v b="$floor_time" 'BEGIN { print a / b }')")
    if [ "$i" = 0 ]; then
      mv screen.out screen.first
    elif ! cmp -s screen.out screen.first; then
      echo "$c: the screen output differs between runs" >&2
      status=1
    fi
  done

  if ! check_list list.first expected.txt; then
    echo "$c: the list does not hold the expected verdicts" >&2
    status=1
  fi
  # The screen carries the same report as the list file, without its four header lines.
  tail -n +5 list.first >list.body
  if ! tail -c "$(wc -c <list.body)" screen.first | cmp -s - list.body; then
    echo "$c: the screen report differs from the list file's body" >&2
    status=1
  fi
  if [ -n "$baseline" ]; then
    rm -f LINEVET.LST
    setsid -w "$baseline" <answers.list >/dev/null
    setsid -w "$baseline" <answers.screen >screen.baseline
    if ! cmp -s LINEVET.LST list.first || ! cmp -s screen.baseline screen.first; then
      echo "$c: the output differs from the baseline build's" >&2
      status=1
    fi
  fi
  if command -v strace >/dev/null; then
    list_calls[$c]=$(syscalls answers.list "$binary")
    screen_calls[$c]=$(syscalls answers.screen "$binary")
    cat_calls[$c]=$(syscalls /dev/null "${floor[@]}")
  fi
  rm -f LINEVET.LST

  cat_time[$c]=$(median "${cats[@]}")
  list_time[$c]=$(median "${lists[@]}")
  screen_time[$c]=$(median "${screens[@]}")
  list_ratio[$c]=$(median "${lratios[@]}")
  screen_ratio[$c]=$(median "${sratios[@]}")
  list_peak[$c]=$(median "${list_peaks[@]}")
  screen_peak[$c]=$(median "${screen_peaks[@]}")
  list_bytes=$(wc -c <list.first)
  echo "$c: ${megabytes[$c]} MB in, list file $list_bytes bytes, $runs pairs each" >&2
done

echo
printf '%-15s %6s | %7s | %7s %6s %6s | %7s %6s %6s | %8s %8s\n' \
  corpus MB "cat s" "list s" "x cat" "calls" "scrn s" "x cat" "calls" "list KiB" "scrn KiB"
for c in "${corpora[@]}"; do
  p=${c#*:}
  awk -v name="$c" -v p="$p" -v mb="${megabytes[$c]}" -v cs="${cat_time[$c]}" \
    -v l="${list_time[$c]}" -v s="${screen_time[$c]}" -v lr="${list_ratio[$c]}" \
    -v sr="${screen_ratio[$c]}" -v lc="${list_calls[$c]:-}" -v sc="${screen_calls[$c]:-}" \
    -v lk="${list_peak[$c]}" -v sk="${screen_peak[$c]}" 'BEGIN {
      lcp = lc == "" ? "-" : sprintf("%.2f", lc / p); scp = sc == "" ? "-" : sprintf("%.2f", sc / p)
      printf "%-15s %6.1f | %7.3f | %7.3f %6.2f %6s | %7.3f %6.2f %6s | %8d %8d\n",
        name, mb, cs, l, lr, lcp, s, sr, scp, lk, sk }'
done
for c in "${corpora[@]}"; do
  if [ -n "${cat_calls[$c]:-}" ]; then
    awk -v name="$c" -v p="${c#*:}" -v n="${cat_calls[$c]}" 'BEGIN {
      printf "%s: cat makes %.2f system calls per procedure\n", name, n / p }'
  fi
done

# Targets: at most 0.45 x cat and 5.25 system calls per procedure at 30,000 procedures (CR LF,
# LF and joined alike), and LF no slower than CR LF; 100 procedures of 1 MB at most 3.3 x cat,
# and 2.0 x when joined; growth from 10,000 to 30,000 at most 3.1; peak memory under 4 MiB and
# within 0.5 MiB at every size.
echo
peaks=()
for c in "${corpora[@]}"; do
  kind=${c%%:*} p=${c#*:}
  peaks+=("${list_peak[$c]}" "${screen_peak[$c]}")
  for mode in list screen; do
    declare -n ratio=${mode}_ratio calls=${mode}_calls
    if [ "$p" = 30000 ] && [ "$kind" != mismatch ]; then
      awk -v c="$c" -v m="$mode" -v r="${ratio[$c]}" -v n="${calls[$c]:-}" -v p="$p" 'BEGIN {
        printf "target %s %s at most 0.45 x cat: %.2f %s\n", c, m, r, (r <= 0.45 ? "met" : "MISSED")
        if (n != "") printf "target %s %s at most 5.25 calls per procedure: %.2f %s\n", c, m,
          n / p, (n / p <= 5.25 ? "met" : "MISSED") }'
    fi
    if [ "$kind" = big ] || [ "$kind" = big-joined ]; then
      limit=$([ "$kind" = big ] && echo 3.3 || echo 2.0)
      awk -v c="$c" -v m="$mode" -v r="${ratio[$c]}" -v t="$limit" 'BEGIN {
        printf "target %s %s at most %.1f x cat: %.2f %s\n", c, m, t, r, (r <= t ? "met" : "MISSED") }'
    fi
    if [ "$kind" = lf ] && [ -n "${ratio[crlf:$p]:-}" ]; then
      awk -v p="$p" -v m="$mode" -v a="${ratio[$c]}" -v b="${ratio[crlf:$p]}" 'BEGIN {
        printf "target P=%d %s LF no slower than CR LF (3 %% for noise): %.2f against %.2f %s\n", p, m, a, b,
          (a <= b * 1.03 ? "met" : "MISSED") }'
    fi
    unset -n ratio calls
  done
done
if [ -n "${list_time[crlf:10000]:-}" ] && [ -n "${list_time[crlf:30000]:-}" ]; then
  for mode in list screen cat; do
    declare -n times=${mode}_time
    awk -v m="$mode" -v a="${times[crlf:10000]}" -v b="${times[crlf:30000]}" 'BEGIN {
      printf "growth P=30000 / P=10000, %s: %.2f %s\n", m, b / a,
        (m == "cat" ? "(floor)" : (b / a <= 3.1 ? "met" : "MISSED")) }'
    unset -n times
  done
fi
# Heap allocations that grow with the procedures: the difference of two runs, so that those of
# the start (tables, buffers) drop out.
if [ "${ALLOCS:-}" = 1 ] && command -v valgrind >/dev/null; then
  declare -A allocs
  for p in 1000 3000; do
    work=$scratch/crlf-p$p-seed$seed
    if [ "$(cat "$work/.stamp" 2>/dev/null)" != "$generator_stamp" ]; then
      rm -rf "$work"
      python3 "$here/corpus.py" --procs "$p" --seed "$seed" --kind crlf --out "$work"
      echo "$generator_stamp" >"$work/.stamp"
    fi
    cd "$work"
    printf '%s' "$list_answers" >answers.list
    rm -f LINEVET.LST
    valgrind "$binary" <answers.list >/dev/null 2>"$work/valgrind"
    rm -f LINEVET.LST
    allocs[$p]=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/valgrind" | tr -d ,)
  done
  awk -v a="${allocs[1000]}" -v b="${allocs[3000]}" 'BEGIN {
    printf "heap allocations per procedure (1,000 to 3,000, list file): %.2f\n", (b - a) / 2000 }'
fi
low=$(printf '%s\n' "${peaks[@]}" | sort -n | head -n 1)
high=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1)
awk -v lo="$low" -v hi="$high" 'BEGIN {
  printf "peak memory %d to %d KiB (under 4096, spread within 512): %s\n", lo, hi,
    (hi < 4096 && hi - lo <= 512 ? "met" : "MISSED") }'
exit $status
