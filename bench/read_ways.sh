#!/usr/bin/env bash
# Weighs reading a log from its end by pread against reading it through a
# map, with tools/readback (which reads as the plain scan does: its block
# size, its workers, its fetching ahead): on one, two and three processors
# (taskset), warm (the log in the page cache) and cold (tools/uncache drops
# the log from the page cache before every run, after a sync), the ways
# alternating, medians. bench/bench.sh runs it with BENCH_READ=1; it also
# runs alone.
#
#   bash bench/read_ways.sh [RUNS] [LOG]   RUNS of each (default 5); LOG
#                                          default a new 1 GB log of records
#
# BENCH_PINS: the sets of processors (default "0 0,1 0-2").
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
log=${2:-}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target mklog uncache readback >/dev/null
readback=$PWD/$build/tools/readback
uncache=$PWD/$build/tools/uncache
pins=${BENCH_PINS-0 0,1 0-2}

if [[ -z $log ]]; then
  work=$(mktemp -d "$PWD/build/bench-read.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "generate 3200000 1" > "$work/big.txt"
  "$PWD/$build/tools/mklog" "$work/big.txt" "$work/big.log"
  log=$work/big.log
fi

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { awk -v r="$1" -v c="$2" 'BEGIN { printf "%.2f\n", r / c }'; }

# pread, a map of each block (unmapped once read, so the run's mapped pages
# stay a block a worker) and a map of the whole log (whose pages count in
# the run's resident memory: about the log's size).
ways=(pread blockmap mmap)
echo "reading $(stat -c %s "$log") bytes from the end; $runs runs each"
for set in $pins; do
  for mode in warm cold; do
    declare -A times=()
    for way in "${ways[@]}"; do times[$way]=""; done
    cat "$log" >/dev/null
    for ((i = 1; i <= runs; i++)); do
      order=("${ways[@]}")
      ((i % 2)) || order=(mmap blockmap pread)
      for way in "${order[@]}"; do
        [[ $mode == cold ]] && sync && "$uncache" "$log"
        times[$way]+=" $(seconds taskset -c "$set" "$readback" "$way" "$log")"
      done
    done
    # shellcheck disable=SC2086
    p=$(median ${times[pread]})
    # shellcheck disable=SC2086
    b=$(median ${times[blockmap]})
    # shellcheck disable=SC2086
    m=$(median ${times[mmap]})
    echo "on $set, $mode: pread${times[pread]} s; median $p s"
    echo "on $set, $mode: blockmap${times[blockmap]} s; median $b s"
    echo "on $set, $mode: mmap${times[mmap]} s; median $m s"
    echo "ratio to pread on $set, $mode: blockmap $(ratio "$b" "$p"), mmap $(ratio "$m" "$p")"
    unset times
  done
done
peak_pread=$(/usr/bin/time -f %M "$readback" pread "$log" 2>&1 >/dev/null | tail -1)
peak_mmap=$(/usr/bin/time -f %M "$readback" mmap "$log" 2>&1 >/dev/null | tail -1)
peak_block=$(/usr/bin/time -f %M "$readback" blockmap "$log" 2>&1 >/dev/null | tail -1)
echo "peak resident memory: pread $peak_pread KiB, blockmap $peak_block KiB, mmap $peak_mmap KiB"
