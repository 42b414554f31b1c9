#!/usr/bin/env bash
# Times LINEVET at scale: an ALL-mode run with every mismatch listed, to the list file and to the
# screen (standard output to a file). Each run is paired in turn with the floor of reading every
# byte once, `cat` of the procedure file and every external file in the same directory (A B A B),
# all pinned to one core. Prints one table (Markdown, as bench/README.md keeps it): the medians of
# the pairwise ratios to `cat`, the time above `cat` a line, the system calls per procedure
# (strace -c -f, when strace is installed) and the peak resident memory; then the instructions
# per procedure and per line (callgrind, when valgrind is installed) and each goal, met or missed.
# Checks that the list holds the verdicts the corpus was built to give and that the screen report
# equals the list file's body; with BASELINE set, also that another build writes the same bytes.
#
# Usage: bench/run.sh [CORPUS ...]
#   CORPUS is KIND:P, or P alone for crlf:P (corpus.py's kinds: crlf, lf, big, mismatch,
#   joined, big-joined). Default: crlf:1000 crlf:10000 crlf:30000 lf:30000 joined:30000 big:100
#   big-joined:100 mismatch:10000 crlf:100000
# Environment: RUNS (pairs per mode, default 11), SEED (default 1), CPU (the core to pin to,
# default 2), BENCH_DIR (scratch, default ${TMPDIR:-/tmp}/linevet-bench), LINEVET (a built
# binary; default: a Release build in build-bench), BASELINE (a binary whose list and screen
# output must be the same bytes), VERSUS (another build, timed in the same loop right after this
# one, each against its own `cat`: its rows are marked "before", and each corpus gets the median
# of the pairwise time ratios of the two), CALLGRIND=0 (skip the instruction counts), PROFILE=1
# (also the functions that spend the instructions, callgrind_annotate), ALLOCS=1 (also the heap
# allocations per procedure under valgrind, from the growth between 1,000 and 3,000 procedures).
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
if [ $# -gt 0 ]; then corpora=("$@"); else
  corpora=(crlf:1000 crlf:10000 crlf:30000 lf:30000 joined:30000 big:100 big-joined:100
    mismatch:10000 crlf:100000)
fi
for i in "${!corpora[@]}"; do
  case ${corpora[i]} in *:*) ;; *) corpora[i]=crlf:${corpora[i]} ;; esac
done

versus=${VERSUS:+$(realpath "$VERSUS")}
builds=(now)
if [ -n "$versus" ]; then builds+=(before); fi
declare -A program=([now]=$binary [before]=$versus)

# Answers: procedure file PROCS.PRG, every procedure, path SRC\, destination, all mismatches.
list_answers=$'procs\r\nall\r\nsrc\r\nfile\r\ny\r\n'
screen_answers=$'procs\r\nall\r\nsrc\r\nscreen\r\ny\r\n'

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

# Makes the corpus KIND:P in $work (kept while corpus.py is unchanged) and enters it.
enter_corpus() {
  local kind=${1%%:*} p=${1#*:}
  work=$scratch/$kind-p$p-seed$seed
  if [ "$(cat "$work/.stamp" 2>/dev/null)" != "$generator_stamp" ]; then
    rm -rf "$work"
    python3 "$here/corpus.py" --procs "$p" --seed "$seed" --kind "$kind" --out "$work"
    echo "$generator_stamp" >"$work/.stamp"
  fi
  cd "$work"
  printf '%s' "$list_answers" >answers.list
  printf '%s' "$screen_answers" >answers.screen
}

# The floor: every byte read once. Named on one command line while the names fit in half the
# argument space; beyond that (100,000 files) find hands them to cat in batches.
floor_of() {
  local names
  names=$(find src -mindepth 1 -maxdepth 1 -printf 'src/%f\n' | wc -lc | awk '{ print $2 + 8 * $1 }')
  if [ "$names" -lt $(($(getconf ARG_MAX) / 2)) ]; then
    floor=(sh -c 'cat procs.prg src/* > /dev/null')
  else
    floor=(sh -c 'find procs.prg src -type f -exec cat {} + > /dev/null')
  fi
}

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
# Keyed by corpus, or by build and corpus ("now crlf:30000").
declare -A megabytes lines floor_kind cat_calls
declare -A list_time screen_time cat_time list_ratio screen_ratio list_peak screen_peak
# shellcheck disable=SC2034 # the goals read them by name (declare -n)
declare -A list_above screen_above list_calls screen_calls list_versus screen_versus
status=0

for c in "${corpora[@]}"; do
  p=${c#*:}
  enter_corpus "$c"
  floor_of
  floor_kind[$c]=$([ "${floor[2]#find}" = "${floor[2]}" ] && echo glob || echo find)
  bytes=$(find procs.prg src -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  megabytes[$c]=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
  lines[$c]=$(find procs.prg src -type f -exec cat {} + | wc -l)

  declare -A series=()
  for ((i = 0; i < runs; i++)); do
    for mode in list screen; do
      for b in "${builds[@]}"; do
        measure /dev/null /dev/null "${floor[@]}"
        series[$b cat]+=" $elapsed"
        floor_time=$elapsed
        rm -f LINEVET.LST
        measure "answers.$mode" "$mode.out" "${program[$b]}"
        series[$b $mode]+=" $elapsed"
        series[$b $mode peak]+=" $peak"
        series[$b $mode ratio]+=" $(awk -v a="$elapsed" -v b="$floor_time" 'BEGIN { print a / b }')"
        series[$b $mode above]+=" $(awk -v a="$elapsed" -v b="$floor_time" -v n="${lines[$c]}" \
          'BEGIN { print (a - b) / n * 1e9 }')"
        [ "$b" = now ] && now_time=$elapsed
        if [ "$b" = before ]; then
          series[$mode versus]+=" $(awk -v a="$now_time" -v b="$elapsed" 'BEGIN { print a / b }')"
        fi
        # Every run writes the same bytes; "now"'s first run is the reference.
        output=$([ "$mode" = list ] && echo LINEVET.LST || echo "$mode.out")
        if [ "$i" = 0 ] && [ "$b" = now ]; then
          cp "$output" "$mode.first"
        elif ! cmp -s "$output" "$mode.first"; then
          echo "$c: the $mode output of the $b build differs from the first run's" >&2
          status=1
        fi
      done
    done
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
  for b in "${builds[@]}"; do
    k="$b $c"
    # shellcheck disable=SC2086 # the series are lists of numbers
    {
      cat_time[$k]=$(median ${series[$b cat]})
      list_time[$k]=$(median ${series[$b list]})
      screen_time[$k]=$(median ${series[$b screen]})
      list_ratio[$k]=$(median ${series[$b list ratio]})
      screen_ratio[$k]=$(median ${series[$b screen ratio]})
      list_above[$k]=$(median ${series[$b list above]})
      screen_above[$k]=$(median ${series[$b screen above]})
      list_peak[$k]=$(median ${series[$b list peak]})
      screen_peak[$k]=$(median ${series[$b screen peak]})
      if [ "$b" = before ]; then
        list_versus[$c]=$(median ${series[list versus]})
        screen_versus[$c]=$(median ${series[screen versus]})
      fi
    }
    if command -v strace >/dev/null; then
      list_calls[$k]=$(syscalls answers.list "${program[$b]}")
      screen_calls[$k]=$(syscalls answers.screen "${program[$b]}")
    fi
  done
  if command -v strace >/dev/null; then cat_calls[$c]=$(syscalls /dev/null "${floor[@]}"); fi
  unset series
  rm -f LINEVET.LST list.out screen.out
  echo "$c: ${megabytes[$c]} MB in, ${lines[$c]} lines, list file $(wc -c <list.first) bytes," \
    "$runs pairs each" >&2
done

# Instructions in user space (callgrind): per procedure on 3,000 CR LF procedures, per line on
# 10 procedures of 1 MB laid out independently; the whole run, start-up included.
declare -A instructions
callgrind_corpora=(crlf:3000 big:10)
if [ "${CALLGRIND:-1}" = 1 ] && command -v valgrind >/dev/null; then
  for c in "${callgrind_corpora[@]}"; do
    enter_corpus "$c"
    lines[$c]=$(find procs.prg src -type f -exec cat {} + | wc -l)
    for b in "${builds[@]}"; do
      rm -f LINEVET.LST
      valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$b" "${program[$b]}" \
        <answers.list >/dev/null 2>"$work/callgrind.log"
      instructions[$b $c]=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log")
      if [ "${PROFILE:-}" = 1 ] && [ "$b" = now ]; then
        echo
        echo "Where the instructions go, $c (callgrind, the instructions of each function itself):"
        # awk reads to the end: a reader that stops early would end the script (pipefail).
        callgrind_annotate "$work/callgrind.$b" 2>/dev/null | awk '/^Ir/ { on = 1 } on && n++ < 25'
      fi
    done
    rm -f LINEVET.LST
  done
fi

echo
echo "| corpus | build | MB | lines | \`cat\` s | list s | x \`cat\` | screen s | x \`cat\` |" \
  "ns a line above \`cat\` | calls a procedure | peak KiB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for c in "${corpora[@]}"; do
  for b in "${builds[@]}"; do
    k="$b $c"
    awk -v name="$c" -v b="$b" -v p="${c#*:}" -v mb="${megabytes[$c]}" -v n="${lines[$c]}" \
      -v cs="${cat_time[$k]}" -v l="${list_time[$k]}" -v s="${screen_time[$k]}" \
      -v lr="${list_ratio[$k]}" -v sr="${screen_ratio[$k]}" -v la="${list_above[$k]}" \
      -v lc="${list_calls[$k]:-}" -v cc="${cat_calls[$c]:-}" -v f="${floor_kind[$c]}" \
      -v lk="${list_peak[$k]}" -v sk="${screen_peak[$k]}" 'BEGIN {
        calls = lc == "" ? "-" : sprintf("%.2f (`cat` %.2f)", lc / p, cc / p)
        peak = lk > sk ? lk : sk
        printf "| %s%s | %s | %.1f | %d | %.3f | %.3f | %.2f | %.3f | %.2f | %.1f | %s | %d |\n",
          name, (f == "find" ? " (floor: find)" : ""), b, mb, n, cs, l, lr, s, sr, la, calls, peak }'
  done
done
if [ -n "$versus" ]; then
  echo
  echo "Now against before, the median of the pairwise time ratios:"
  for c in "${corpora[@]}"; do
    printf '  %-16s list %.3f  screen %.3f\n' "$c" "${list_versus[$c]}" "${screen_versus[$c]}"
  done
fi
echo
for c in "${callgrind_corpora[@]}"; do
  for b in "${builds[@]}"; do
    [ -n "${instructions[$b $c]:-}" ] || continue
    awk -v c="$c" -v b="$b" -v ir="${instructions[$b $c]}" -v p="${c#*:}" -v n="${lines[$c]}" \
      'BEGIN { printf "instructions (callgrind), %s, %s: %d, %.0f a procedure, %.1f a line\n",
        c, b, ir, ir / p, ir / n }'
  done
done

# Goals: at most 0.45 x cat and 5.25 system calls per procedure at 30,000 procedures (CR LF and
# LF, list and screen), LF no slower than CR LF; 12,000 instructions a procedure (3,000 CR LF) and
# 90 a line (10 of 1 MB); against a VERSUS build, the time above cat a line on 1 MB at most 0.75
# times its, and the joined and mismatching corpora no slower; growth from 10,000 to 30,000 at
# most 3.1; peak memory under 4 MiB at 30,000 and at most 8 bytes a file more beyond.
echo
for c in "${corpora[@]}"; do
  kind=${c%%:*} p=${c#*:} k="now $c"
  for mode in list screen; do
    declare -n ratio=${mode}_ratio calls=${mode}_calls above=${mode}_above against=${mode}_versus
    if [ "$p" = 30000 ] && { [ "$kind" = crlf ] || [ "$kind" = lf ]; }; then
      awk -v c="$c" -v m="$mode" -v r="${ratio[$k]}" 'BEGIN {
        printf "goal %s %s at most 0.45 x cat: %.3f %s\n", c, m, r, (r <= 0.45 ? "met" : "MISSED") }'
    fi
    if [ "$p" = 30000 ] && [ "$kind" != mismatch ] && [ -n "${calls[$k]:-}" ]; then
      awk -v c="$c" -v m="$mode" -v n="${calls[$k]}" -v p="$p" 'BEGIN {
        printf "goal %s %s at most 5.25 calls per procedure: %.2f %s\n", c, m, n / p,
          (n / p <= 5.25 ? "met" : "MISSED") }'
    fi
    if [ "$kind" = lf ] && [ -n "${ratio[now crlf:$p]:-}" ]; then
      awk -v p="$p" -v m="$mode" -v a="${ratio[$k]}" -v b="${ratio[now crlf:$p]}" 'BEGIN {
        printf "goal P=%d %s LF no slower than CR LF (3 %% for noise): %.3f against %.3f %s\n", p, m,
          a, b, (a <= b * 1.03 ? "met" : "MISSED") }'
    fi
    if [ -n "$versus" ] && [ "$kind" = big ]; then
      awk -v c="$c" -v m="$mode" -v a="${above[$k]}" -v b="${above[before $c]}" 'BEGIN {
        printf "goal %s %s: ns a line above cat at most 0.75 x before: %.2f against %.2f (%.2f) %s\n",
          c, m, a, b, a / b, (a <= 0.75 * b ? "met" : "MISSED") }'
    fi
    if [ -n "$versus" ] && case $kind in joined | big-joined | mismatch) true ;; *) false ;; esac; then
      awk -v c="$c" -v m="$mode" -v r="${against[$c]}" 'BEGIN {
        printf "goal %s %s no slower than before (3 %% for noise): %.3f x %s\n", c, m, r,
          (r <= 1.03 ? "met" : "MISSED") }'
    fi
    unset -n ratio calls above against
  done
done
if [ -n "${instructions[now crlf:3000]:-}" ]; then
  awk -v ir="${instructions[now crlf:3000]}" 'BEGIN { v = ir / 3000
    printf "goal at most 12,000 instructions a procedure (3,000 CR LF): %.0f %s\n", v,
      (v <= 12000 ? "met" : "MISSED") }'
fi
if [ -n "${instructions[now big:10]:-}" ]; then
  awk -v ir="${instructions[now big:10]}" -v n="${lines[big:10]}" 'BEGIN { v = ir / n
    printf "goal at most 90 instructions a line (10 of 1 MB): %.1f %s\n", v, (v <= 90 ? "met" : "MISSED") }'
fi
if [ -n "${list_time[now crlf:10000]:-}" ] && [ -n "${list_time[now crlf:30000]:-}" ]; then
  for mode in list screen cat; do
    declare -n times=${mode}_time
    awk -v m="$mode" -v a="${times[now crlf:10000]}" -v b="${times[now crlf:30000]}" 'BEGIN {
      printf "growth P=30000 / P=10000, %s: %.2f %s\n", m, b / a,
        (m == "cat" ? "(floor)" : (b / a <= 3.1 ? "met" : "MISSED")) }'
    unset -n times
  done
fi
peak_of() { awk -v a="${list_peak[now $1]}" -v b="${screen_peak[now $1]}" 'BEGIN { print (a > b ? a : b) }'; }
if [ -n "${list_peak[now crlf:30000]:-}" ]; then
  awk -v k="$(peak_of crlf:30000)" 'BEGIN {
    printf "goal peak memory at 30,000 under 4096 KiB: %d %s\n", k, (k < 4096 ? "met" : "MISSED") }'
  for c in "${corpora[@]}"; do
    p=${c#*:}
    if [ "${c%%:*}" = crlf ] && [ "$p" -gt 30000 ]; then
      awk -v c="$c" -v a="$(peak_of crlf:30000)" -v b="$(peak_of "$c")" -v p="$p" 'BEGIN {
        v = (b - a) * 1024 / (p - 30000)
        printf "goal %s peak memory at most 8 bytes a file above 30,000: %.1f (%d KiB) %s\n", c, v,
          b, (v <= 8 ? "met" : "MISSED") }'
    fi
  done
fi
# Heap allocations that grow with the procedures: the difference of two runs, so that those of
# the start (tables, buffers) drop out.
if [ "${ALLOCS:-}" = 1 ] && command -v valgrind >/dev/null; then
  declare -A allocs
  for p in 1000 3000; do
    enter_corpus crlf:$p
    rm -f LINEVET.LST
    valgrind "$binary" <answers.list >/dev/null 2>"$work/valgrind"
    rm -f LINEVET.LST
    allocs[$p]=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/valgrind" | tr -d ,)
  done
  awk -v a="${allocs[1000]}" -v b="${allocs[3000]}" 'BEGIN {
    printf "heap allocations per procedure (1,000 to 3,000, list file): %.2f\n", (b - a) / 2000 }'
fi
exit $status
