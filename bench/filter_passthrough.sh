#!/usr/bin/env bash
# How much slower than cat is ZEPPS at passing a large document through to the printer stream,
# and how does the print system's own pstops compare? All copy the same 100 MB PostScript
# document (page-cached) into a file, in turn each round; the medians are compared. Then the
# start-up alone: cat and ZEPPS on an empty document beside a program that only loads the print
# library (cups_load_probe, built in bench/filter) and one that loads only the C library. Reports
# times, throughput and the ratios beside the goal; asserts nothing.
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
runs=${FILTER_BENCH_RUNS:-7}
pstops=/usr/lib/cups/filter/pstops

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
document="$work/document.ps"
# Pages of text with a grey raster each, as a scanned form's job has.
python3 - "$document" "$size_mb" <<'PY'
import base64, random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(42)
raster = base64.b64encode(bytes(random.choice(range(240, 256)) for _ in range(16384)))
with open(path, "wb") as out:
    out.write(b"%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n")
    page = 0
    while out.tell() < megabytes * 1024 * 1024:
        page += 1
        lines = [b"%%%%Page: %d %d\n" % (page, page)]
        lines += [b"72 %d moveto (school report draft %d) show\n" % (740 - 17 * i, page)
                  for i in range(40)]
        lines.append(b"<~" + raster + b"~>\nshowpage\n")
        out.write(b"".join(lines))
    out.write(b"%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n" % page)
PY

export QUOR_ROOT="$work/root" PPD="$here/tests/fixtures/ppd/orvale-ps.ppd"
# One fixed job time, so the streams of different runs can be compared byte for byte.
export QUOR_FILTER_CLOCK=1797150000

run_cat() { cat "$document" > "$work/cat.out"; }
run_zepps() {
  (exec -a bench-queue "$zepps" 1 bench "Benchmark" 1 "" "$document") > "$work/zepps.out" 2>/dev/null
}
run_zepps_copy() {
  (exec -a bench-queue "$zepps" 1 bench "Benchmark" 1 "ZEFileOutput=On" "$document") \
    > "$work/zepps-copy.out" 2>/dev/null
  rm -rf "$QUOR_ROOT/var/cache"
}
empty="$work/empty.ps"
: > "$empty"
probe="$build/bin/cups_load_probe"
start_runs=$(( runs * 5 ))
run_cat_start() { cat "$empty" > "$work/cat-empty.out"; }
run_zepps_start() {
  (exec -a bench-queue "$zepps" 1 bench "Benchmark" 1 "" "$empty") > "$work/zepps-empty.out" 2>/dev/null
}
run_probe_start() { "$probe"; }
run_true_start() { /bin/true; }
run_pstops() { "$pstops" 1 bench "Benchmark" 1 "" "$document" > "$work/pstops.out" 2>/dev/null; }

sides=(cat zepps zepps_copy)
[ -x "$pstops" ] && sides+=(pstops)
cat "$document" > /dev/null
declare -A times
# The machine's load (one-minute average) over a measurement, noted once a round: printed
# beside the figures, since a busy machine slows every side.
loads=
note_load() { loads+="$(cut -d' ' -f1 /proc/loadavg) "; }
load_span() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n | sed -n '1p;$p' | uniq | paste -sd- | sed 's/^/load /'
}
# Runs every named side once per round, adding each one's microseconds to its times. The side
# that starts a round turns with the rounds: right after a side that wrote 100 MB the disk's
# writeback is still busy, and a fixed order would always hand that to the same side.
time_rounds() {
  local rounds=$1 side start end round k
  shift
  local order=("$@")
  local count=${#order[@]}
  note_load
  for ((round = 0; round < rounds; round++)); do
    for ((k = 0; k < count; k++)); do
      side=${order[(round + k) % count]}
      start=$(date +%s%N)
      "run_$side"
      end=$(date +%s%N)
      times[$side]+="$(( (end - start) / 1000 )) "
    done
    note_load
  done
}
time_rounds "$runs" "${sides[@]}"
copy_load=$(load_span "$loads")
loads=
start_sides=(true_start cat_start zepps_start)
[ -x "$probe" ] && start_sides+=(probe_start)
time_rounds "$start_runs" "${start_sides[@]}"
start_load=$(load_span "$loads")
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat_us=$(median "${times[cat]}")
zepps_us=$(median "${times[zepps]}")
copy_us=$(median "${times[zepps_copy]}")
overhead=$(( $(stat -c %s "$work/zepps.out") - $(stat -c %s "$work/cat.out") ))
same=no
cmp -s "$work/zepps.out" "$work/zepps-copy.out" && same=yes

echo "filter pass-through of a ${size_mb} MB PostScript document, median of $runs rounds ($copy_load)"
awk -v c="$cat_us" -v z="$zepps_us" -v k="$copy_us" -v mb="$size_mb" -v o="$overhead" \
    -v load="$copy_load" 'BEGIN {
  printf "  cat                   %8.1f ms (%7.1f MB/s)\n", c / 1000, mb / (c / 1e6)
  printf "  ZEPPS                 %8.1f ms (%7.1f MB/s)  (+%d bytes header and trailer)\n", z / 1000, mb / (z / 1e6), o
  printf "  ZEPPS with copy file  %8.1f ms (%7.1f MB/s)\n", k / 1000, mb / (k / 1e6)
  printf "  ratio ZEPPS/cat: %.2f (goal <= 1.2: %s)  [%s]\n", z / c, (z / c <= 1.2) ? "met" : "NOT met", load
}'
echo "  printer streams with and without the copy file are identical: $same"
if [ -x "$pstops" ]; then
  pstops_us=$(median "${times[pstops]}")
  awk -v c="$cat_us" -v z="$zepps_us" -v p="$pstops_us" -v mb="$size_mb" 'BEGIN {
    printf "  pstops                %8.1f ms (%7.1f MB/s); ZEPPS takes %.2f of its time\n", p / 1000, mb / (p / 1e6), z / p
  }'
else
  echo "  pstops: not installed"
fi

true_us=$(median "${times[true_start]}")
cat0_us=$(median "${times[cat_start]}")
zepps0_us=$(median "${times[zepps_start]}")
libraries=$(ldd "$zepps" | grep -c '=> /')
echo "start-up on an empty document, median of $start_runs rounds ($start_load)"
awk -v t="$true_us" -v c="$cat0_us" -v z="$zepps0_us" 'BEGIN {
  printf "  true (C library only)     %8.1f ms\n", t / 1000
  printf "  cat                       %8.1f ms\n", c / 1000
  printf "  ZEPPS                     %8.1f ms (%.1f ms more than cat)\n", z / 1000, (z - c) / 1000
}'
if [ -x "$probe" ]; then
  probe_us=$(median "${times[probe_start]}")
  awk -v t="$true_us" -v c="$cat0_us" -v z="$zepps0_us" -v p="$probe_us" -v n="$libraries" \
      -v cat_us="$cat_us" -v zepps_us="$zepps_us" 'BEGIN {
    printf "  print library alone       %8.1f ms (%.1f ms more than true: loading libcups and the rest of ZEPPS'"'"'s %d libraries)\n", p / 1000, (p - t) / 1000, n
    printf "  ZEPPS'"'"'s own start-up and work: %.1f ms over the print library alone\n", (z - p) / 1000
    printf "  ZEPPS/cat less the print library'"'"'s loading: %.2f\n", (zepps_us - (p - t)) / cat_us
  }'
else
  echo "  print library alone: $probe is not built"
fi
