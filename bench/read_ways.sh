#!/usr/bin/env bash
# Weighs reading a log from its end by pread against reading it through a
# map, with tools/readback (which reads as the plain scan does: its block
# size, its workers, its fetching ahead): on one, two and three processors
# (taskset), warm (the log in the page cache) and cold (tools/uncache drops
# the log from the page cache before every run, after a sync), the ways
# alternating run by run, each run after a scratch file of 1.5 times the log
# is written and removed (bench/measure.sh says why: a cold run takes the
# log's pages anew), medians with their spread. bench/bench.sh runs it with
# BENCH_READ=1; it also runs alone.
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
cmake --build "$build" --target mklog uncache floorwrite readback >/dev/null
readback=$PWD/$build/tools/readback
uncache=$PWD/$build/tools/uncache
floorwrite=$PWD/$build/tools/floorwrite
pins=${BENCH_PINS-0 0,1 0-2}
root=$PWD

if [[ -z $log ]]; then
  work=$(mktemp -d "$PWD/build/bench-read.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "generate 3200000 1" > "$work/big.txt"
  "$PWD/$build/tools/mklog" "$work/big.txt" "$work/big.log"
  log=$work/big.log
fi

# The scratch is written beside the log, on its disk.
log=$(realpath "$log")
cd "$(dirname "$log")"
# shellcheck source=bench/measure.sh
source "$root/bench/measure.sh"
outputs=()
set=""
timed() { seconds taskset -c "$set" "$readback" "$1" "$log"; }

# pread, a map of each block (unmapped once read, so the run's mapped pages
# stay a block a worker) and a map of the whole log (whose pages count in
# the run's resident memory: about the log's size).
size=$(stat -c %s "$log")
echo "reading $size bytes from the end; $runs runs each; load average $(awk '{ print $1 }' /proc/loadavg)"
for set in $pins; do
  for mode in warm cold; do
    round "$mode" $((size * 3 / 2)) "$log" pread blockmap mmap
    for way in pread blockmap mmap; do describe "on $set, $mode: $way" "$way"; done
    echo "to pread on $set, $mode: blockmap $(ratio_of blockmap pread), mmap $(ratio_of mmap pread)"
  done
done
peak_pread=$(/usr/bin/time -f %M "$readback" pread "$log" 2>&1 >/dev/null | tail -1)
peak_mmap=$(/usr/bin/time -f %M "$readback" mmap "$log" 2>&1 >/dev/null | tail -1)
peak_block=$(/usr/bin/time -f %M "$readback" blockmap "$log" 2>&1 >/dev/null | tail -1)
echo "peak resident memory: pread $peak_pread KiB, blockmap $peak_block KiB, mmap $peak_mmap KiB"
