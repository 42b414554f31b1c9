#!/usr/bin/env bash
# Pairs two runs of LINEVET in turn (A B A B, pinned to one core) on corpora of bench/corpus.py
# and prints the median times and the median of the pairwise ratios A/B:
#   bench/diff.sh [CORPUS ...]           A: the run with --diff=FILE, B: the same run without it
#   BASELINE=path bench/diff.sh [...]    A: LINEVET, B: BASELINE, both without --diff
# Each run is an ALL-mode comparison with every mismatch listed, to LINEVET.LST. With --diff the
# patch is then applied to a copy of the corpus with patch -p0, and a second run must find every
# procedure matching its file but those the patch names as not shown.
# CORPUS is KIND:P as for bench/run.sh (default: mismatch:10000 big:100); costly:BYTES is one
# procedure of BYTES whose every line differs (bench/costly.py, both of its kinds).
# Environment: RUNS (pairs, default 11), SEED, CPU (default 2), BENCH_DIR, LINEVET, BASELINE.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
if [ $# -gt 0 ]; then corpora=("$@"); else corpora=(mismatch:10000 big:100); fi
answers=$'procs\r\nall\r\nsrc\r\nfile\r\ny\r\n'

seconds() {
  local start=$EPOCHREALTIME
  setsid -w "${pin[@]}" "$@" <answers >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir -p "$scratch"
status=0
printf '%-22s %9s %9s %7s %9s %9s\n' corpus "A s" "B s" "A/B" "A KiB" "B KiB"
for c in "${corpora[@]}"; do
  kind=${c%%:*} p=${c#*:}
  dirs=()
  case $kind in
    costly)
      for k in distinct flipped; do
        work=$scratch/costly-$k-$p
        [ -d "$work" ] || python3 "$here/costly.py" --bytes "$p" --kind "$k" --out "$work"
        dirs+=("$work")
      done
      ;;
    *)
      work=$scratch/$kind-p$p-seed$seed
      [ -f "$work/procs.prg" ] || python3 "$here/corpus.py" --procs "$p" --seed "$seed" \
        --kind "$kind" --out "$work"
      dirs+=("$work")
      ;;
  esac
  for work in "${dirs[@]}"; do
    cd "$work"
    printf '%s' "$answers" >answers
    if [ -n "$baseline" ]; then
      a=("$binary") b=("$baseline")
    else
      a=("$binary" "--diff=$work.diff") b=("$binary")
    fi
    as=() bs=() ratios=()
    for ((i = 0; i < runs; i++)); do
      ta=$(seconds "${a[@]}")
      tb=$(seconds "${b[@]}")
      as+=("$ta") bs+=("$tb")
      ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')")
    done
    ka=$(/usr/bin/time -f %M "${a[@]}" <answers 2>&1 >/dev/null | tail -n 1)
    kb=$(/usr/bin/time -f %M "${b[@]}" <answers 2>&1 >/dev/null | tail -n 1)
    printf '%-22s %9.3f %9.3f %7.2f %9d %9d\n' "$(basename "$work")" "$(median "${as[@]}")" \
      "$(median "${bs[@]}")" "$(median "${ratios[@]}")" "$ka" "$kb"
    if [ -z "$baseline" ]; then
      # The patch applied: every procedure matches, but those it could not carry.
      copy=$scratch/patched
      rm -rf "$copy" && cp -r "$work" "$copy" && cd "$copy"
      patch -p0 --batch --no-backup-if-mismatch -s -i "$work.diff" >/dev/null
      rm -f LINEVET.LST
      "$binary" <answers >/dev/null
      left=$(tr -d '\r' <LINEVET.LST | grep -c '^Line' || true)
      matched=$(tr -d '\r' <LINEVET.LST | grep -c '^Line.* matches file$' || true)
      shown=$(grep -c '^# ' "$work.diff" || true)
      if [ $((left - matched)) -ne "$shown" ]; then
        echo "  $(basename "$work"): $((left - matched)) procedures still differ, $shown not shown" >&2
        status=1
      fi
      cd "$scratch" && rm -rf "$copy"
    fi
  done
done
exit $status
