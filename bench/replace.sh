#!/usr/bin/env bash
# Weighs what --replace costs on a log of about 1 GB: a run that makes its
# output anew (the new file's bytes put on the disk before it takes the
# old output's place, the folder after; the old output the last run's, as
# a nightly run finds it) against a plain run into a new file (whose bytes
# the system writes back after the run), warm, alternating run by run, each
# run after a scratch file of 1.5 times the lines is written and removed
# (bench/measure.sh says why), medians with their spread. bench/bench.sh
# runs it; it also runs alone.
#
#   bash bench/replace.sh [RUNS] [LOG]   RUNS of each (default 5); LOG
#                                        default a new 1 GB log of records
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=${1:-5}
log=${2:-}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ravelog mklog uncache floorwrite >/dev/null
ravelog=$PWD/$build/ravelog
uncache=$PWD/$build/tools/uncache
floorwrite=$PWD/$build/tools/floorwrite

work=$(mktemp -d "$PWD/build/bench-replace.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [[ -z $log ]]; then
  echo "generate 3200000 1" > "$work/big.txt"
  "$PWD/$build/tools/mklog" "$work/big.txt" "$work/big.log"
  log=$work/big.log
fi
log=$(realpath "$log")
cd "$work"

# shellcheck source=bench/measure.sh
source "$root/bench/measure.sh"
# day.txt, the output --replace finds, stays from run to run.
outputs=(new.txt)
timed() {
  case $1 in
    plain) seconds "$ravelog" -q "$log" new.txt ;;
    replace) seconds "$ravelog" -q --replace "$log" day.txt ;;
  esac
}

"$ravelog" -q "$log" day.txt >/dev/null  # the old output --replace finds
lines=$(stat -c %s day.txt)
round warm $((lines * 3 / 2)) "$log" plain replace
echo "$(stat -c %s "$log") bytes of log, $lines bytes of lines"
describe "plain into a new file" plain
describe "--replace" replace
echo "replace/plain: $(ratio_of replace plain)"
