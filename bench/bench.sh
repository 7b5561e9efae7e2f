#!/usr/bin/env bash
# Times Ravelog against cp on a log of about 1 GB of varied valid records, in
# one run and alternating, with the text lines and with --format=jsonl and
# --format=csv, and shows Ravelog's peak resident memory in each form and its
# instructions per record. Run by
# hand; never part of CI.
#
#   bash bench/bench.sh [RUNS]        RUNS of each (default 5)
#
# Settings: BENCH_RECORDS (records of the large log, default 3200000),
# BENCH_SMALL (records of the log whose instructions callgrind counts,
# default 30000; 0 skips it), BENCH_DIR (the folder for the logs; default a new folder under
# build/, on the same disk as the tree), BENCH_JUNK (1 adds a line: --resync
# over a log of the same size that is all junk looking like headers, the
# bytes 64 00 over and over, the dearest bytes for its search; default 0).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
records=${BENCH_RECORDS:-3200000}
small=${BENCH_SMALL:-30000}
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
jsonl_times=()
csv_times=()
for ((i = 1; i <= runs; i++)); do
  cp_times+=("$(seconds cp big.log copy.log)")
  rm -f copy.log
  ravelog_times+=("$(seconds "$ravelog" big.log out.txt)")
  rm -f OUT.TXT
  jsonl_times+=("$(seconds "$ravelog" --format=jsonl big.log out.jsonl)")
  rm -f OUT.JSONL
  csv_times+=("$(seconds "$ravelog" --format=csv big.log out.csv)")
  rm -f OUT.CSV
done

cp_median=$(median "${cp_times[@]}")
ravelog_median=$(median "${ravelog_times[@]}")
jsonl_median=$(median "${jsonl_times[@]}")
csv_median=$(median "${csv_times[@]}")
peak=$(/usr/bin/time -f %M "$ravelog" big.log out.txt 2>&1 >/dev/null | tail -1)
rm -f OUT.TXT
peak_jsonl=$(/usr/bin/time -f %M "$ravelog" --format=jsonl big.log out.jsonl 2>&1 >/dev/null | tail -1)
rm -f OUT.JSONL
peak_csv=$(/usr/bin/time -f %M "$ravelog" --format=csv big.log out.csv 2>&1 >/dev/null | tail -1)
rm -f OUT.CSV
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

echo "log: $records records, $size bytes; $runs runs each; $(nproc) cores"
echo "cp:      ${cp_times[*]} s; median $cp_median s"
echo "ravelog: ${ravelog_times[*]} s; median $ravelog_median s"
echo "jsonl:   ${jsonl_times[*]} s; median $jsonl_median s"
echo "csv:     ${csv_times[*]} s; median $csv_median s"
echo "ratio ravelog/cp: $(ratio "$ravelog_median" "$cp_median")"
echo "ratio jsonl/text: $(ratio "$jsonl_median" "$ravelog_median"); csv/text: $(ratio "$csv_median" "$ravelog_median")"
echo "peak resident memory of ravelog: $peak KiB (jsonl $peak_jsonl KiB, csv $peak_csv KiB)"

if [[ ${BENCH_JUNK:-0} == 1 ]]; then
  printf 'd\0' > junk.log
  for ((i = 0; i < 19; i++)); do cat junk.log junk.log > junk2.log; mv junk2.log junk.log; done
  while (($(stat -c %s junk.log) < size)); do cat junk.log junk.log > junk2.log; mv junk2.log junk.log; done
  truncate -s "$size" junk.log
  cat junk.log >/dev/null
  junk_times=()
  for ((i = 1; i <= runs; i++)); do
    junk_times+=("$(seconds "$ravelog" --resync junk.log out.txt)")
    rm -f OUT.TXT
  done
  junk_median=$(median "${junk_times[@]}")
  echo "ravelog --resync on $size bytes of 64 00 repeated: ${junk_times[*]} s; median $junk_median s"
  echo "ratio resync on junk/plain run: $(awk -v j="$junk_median" -v r="$ravelog_median" 'BEGIN { printf "%.2f\n", j / r }')"
  rm -f junk.log
fi

# Instructions per record on one thread, counted by callgrind (the same
# count for the same binary and log, whatever else the machine is doing).
if ((small > 0)) && command -v valgrind >/dev/null; then
  echo "generate $small 1" > small.txt
  "$mklog" small.txt small.log
  rm -f OUT.TXT
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$ravelog" small.log out.txt \
    >/dev/null 2>callgrind.err
  total=$(grep -E '^(summary|totals):' callgrind.out | head -1 | awk '{ print $2 }')
  echo "instructions per record (callgrind, $small records): $((total / small))"
fi
