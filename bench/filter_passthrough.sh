#!/usr/bin/env bash
# How much slower than cat is ZEPPS at passing a large document through to the printer stream?
# Both copy the same 100 MB document (page-cached) into a file; the best of several runs of each
# is compared. Reports times, throughput and the ratio; asserts nothing.
#   bench/filter_passthrough.sh [build-dir]     FILTER_BENCH_MB and FILTER_BENCH_RUNS override.
set -euo pipefail

build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
zepps="$build/bin/ZEPPS"
if [ ! -x "$zepps" ]; then
  echo "filter_passthrough: $zepps is not built" >&2
  exit 1
fi
size_mb=${FILTER_BENCH_MB:-100}
runs=${FILTER_BENCH_RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
document="$work/document.ps"
{ printf '%%!PS-Adobe-3.0\n'; head -c $((size_mb * 1024 * 1024 - 15)) /dev/urandom; } > "$document"

export QUOR_ROOT="$work/root" PPD="$here/tests/fixtures/ppd/orvale-ps.ppd"

# Best wall time and best CPU time (user + system), in milliseconds, of a command over $runs
# runs. CPU time is the steadier figure on a busy machine.
best_of() {
  local best_wall="" best_cpu="" line wall cpu
  for _ in $(seq "$runs"); do
    line=$( { TIMEFORMAT='%3R %3U %3S'; time "$@"; } 2>&1 )
    wall=$(awk '{ printf "%.3f", $1 * 1000 }' <<<"$line")
    cpu=$(awk '{ printf "%.3f", ($2 + $3) * 1000 }' <<<"$line")
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
    fi
    if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
      best_cpu=$cpu
    fi
  done
  echo "$best_wall $best_cpu"
}

run_cat() { cat "$document" > "$work/cat.out"; }
run_zepps() {
  (exec -a bench-queue "$zepps" 1 bench "Benchmark" 1 "" "$document") > "$work/zepps.out" 2>/dev/null
}

read -r cat_wall cat_cpu < <(best_of run_cat)
read -r zepps_wall zepps_cpu < <(best_of run_zepps)

# The filter's output is the document plus its header and trailer.
overhead=$(( $(stat -c %s "$work/zepps.out") - $(stat -c %s "$work/cat.out") ))

awk -v cw="$cat_wall" -v cc="$cat_cpu" -v zw="$zepps_wall" -v zc="$zepps_cpu" -v mb="$size_mb" \
    -v o="$overhead" -v r="$runs" 'BEGIN {
  printf "filter pass-through, %d MB document, best of %d runs\n", mb, r
  printf "  cat    wall %8.1f ms (%7.1f MB/s)  cpu %8.1f ms\n", cw, mb / (cw / 1000), cc
  printf "  ZEPPS  wall %8.1f ms (%7.1f MB/s)  cpu %8.1f ms  (+%d bytes header and trailer)\n", zw, mb / (zw / 1000), zc, o
  printf "  ratio ZEPPS/cat: wall %.2f, cpu %.2f\n", zw / cw, (cc > 0 ? zc / cc : 0)
}'
