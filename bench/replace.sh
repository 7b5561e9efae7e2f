#!/usr/bin/env bash
# Weighs what --replace costs on a log of about 1 GB: a run that makes its
# output anew (the new file's bytes put on the disk before it takes the
# old output's place, the folder after; the old output the last run's, as
# a nightly run finds it) against a plain run into a new file (whose bytes
# the system writes back after the run), warm, alternating which goes
# first, each after a sync, medians. bench/bench.sh runs it; it also runs
# alone.
#
#   bash bench/replace.sh [RUNS] [LOG]   RUNS of each (default 5); LOG
#                                        default a new 1 GB log of records
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
log=${2:-}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ravelog mklog >/dev/null
ravelog=$PWD/$build/ravelog

work=$(mktemp -d "$PWD/build/bench-replace.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [[ -z $log ]]; then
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

plain_times=()
replace_times=()
step() {
  case $1 in
    plain) plain_times+=("$(seconds "$ravelog" -q "$log" "$work/new.txt")"); rm -f "$work/new.txt" ;;
    replace) replace_times+=("$(seconds "$ravelog" -q --replace "$log" "$work/day.txt")") ;;
  esac
}
cat "$log" >/dev/null
"$ravelog" -q "$log" "$work/day.txt" >/dev/null  # the old output --replace finds
sync
for ((i = 1; i <= runs; i++)); do
  order=(plain replace)
  ((i % 2)) || order=(replace plain)
  for name in "${order[@]}"; do
    sync
    step "$name"
  done
done
plain_median=$(median "${plain_times[@]}")
replace_median=$(median "${replace_times[@]}")
echo "$(stat -c %s "$log") bytes of log, $(stat -c %s "$work/day.txt") bytes of lines"
echo "plain into a new file: ${plain_times[*]} s; median $plain_median s"
echo "--replace:             ${replace_times[*]} s; median $replace_median s"
echo "ratio replace/plain: $(ratio "$replace_median" "$plain_median")"
