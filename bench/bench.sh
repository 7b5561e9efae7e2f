#!/usr/bin/env bash
# Times Ravelog against cp on a log of about 1 GB of varied valid records, in
# one run and alternating, and shows Ravelog's peak resident memory. Run by
# hand; never part of CI.
#
#   bash bench/bench.sh [RUNS]        RUNS of each (default 5)
#
# Settings: BENCH_RECORDS (records of the large log, default 3200000),
# BENCH_SMALL (records of the log timed once uncached, default 320000; 0
# skips it), BENCH_DIR (the folder for the logs; default a new folder under
# build/, on the same disk as the tree).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
records=${BENCH_RECORDS:-3200000}
small=${BENCH_SMALL:-320000}
build=build/bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ravelog mklog >/dev/null
ravelog=$PWD/$build/ravelog
mklog=$PWD/$build/tools/mklog

work=${BENCH_DIR:-}
if [[ -z $work ]]; then
  work=$(mktemp -d "$PWD/build/bench-run.XXXXXX")
else
  mkdir -p "$work"
  work=$(mktemp -d "$work/bench-run.XXXXXX")
fi
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "generate $records 1" > big.txt
"$mklog" big.txt big.log
size=$(stat -c %s big.log)

# Seconds of one command, to the millisecond.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

cat big.log >/dev/null  # both start from a log in the page cache
cp_times=()
ravelog_times=()
for ((i = 1; i <= runs; i++)); do
  cp_times+=("$(seconds cp big.log copy.log)")
  rm -f copy.log
  ravelog_times+=("$(seconds "$ravelog" big.log out.txt)")
  rm -f OUT.TXT
done

cp_median=$(median "${cp_times[@]}")
ravelog_median=$(median "${ravelog_times[@]}")
peak=$(/usr/bin/time -f %M "$ravelog" big.log out.txt 2>&1 >/dev/null | tail -1)
rm -f OUT.TXT

echo "log: $records records, $size bytes; $runs runs each; $(nproc) cores"
echo "cp:      ${cp_times[*]} s; median $cp_median s"
echo "ravelog: ${ravelog_times[*]} s; median $ravelog_median s"
echo "ratio ravelog/cp: $(awk -v r="$ravelog_median" -v c="$cp_median" 'BEGIN { printf "%.2f\n", r / c }')"
echo "peak resident memory of ravelog: $peak KiB"

if ((small > 0)); then
  echo "generate $small 1" > small.txt
  "$mklog" small.txt small.log
  cat small.log >/dev/null
  small_cp=$(seconds cp small.log copy.log)
  rm -f copy.log
  small_on=$(seconds "$ravelog" small.log out.txt)
  rm -f OUT.TXT
  small_off=$(seconds env RAVELOG_CACHE=off "$ravelog" small.log out.txt)
  rm -f OUT.TXT
  echo "log of $small records ($(stat -c %s small.log) bytes), once each:" \
       "cp $small_cp s, ravelog $small_on s, ravelog with RAVELOG_CACHE=off $small_off s"
fi
