#!/usr/bin/env bash
# Instructions per record of each form's run on one worker: the text lines,
# --format=utf8, --format=jsonl, --format=csv and --check (which makes no line, so the
# difference is what a form's builder costs). The whole program is counted
# by callgrind, kept to one processor so the scan starts one worker, over
# the log and over one twice as long, the difference per record: the
# same count for the same binary and log, whatever else the machine is
# doing. With a baseline binary, the same log is counted for it too and the
# ratio printed. Run by hand or from bench/bench.sh; never part of CI.
#
#   bash bench/encoders.sh [RECORDS]   records of the generated log (default 30000)
#
# Settings: ENCODERS_RAVELOG (the binary counted; default build/bench's,
# built here), ENCODERS_BASELINE (a second binary, for example one built
# from an earlier commit), ENCODERS_DIR (the folder for the log; default a
# new folder under build/).
set -euo pipefail
cd "$(dirname "$0")/.."

records=${1:-30000}
build=build/bench

if ! command -v valgrind >/dev/null; then
  echo "encoders: valgrind (callgrind) is needed to count instructions" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ravelog mklog >/dev/null
ravelog=$(realpath "${ENCODERS_RAVELOG:-$build/ravelog}")
baseline=${ENCODERS_BASELINE:+$(realpath "$ENCODERS_BASELINE")}
mklog=$PWD/$build/tools/mklog

work=${ENCODERS_DIR:-$PWD/build}
mkdir -p "$work"
work=$(mktemp -d "$work/encoders-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The same records twice over as well: what a run costs per record is the
# difference between the two counts, so what a run costs once (loading the
# shared libraries, starting the threads, opening the files) is left out.
echo "generate $records 1" > log.txt
"$mklog" log.txt log.log
echo "generate $((2 * records)) 1" > log2.txt
"$mklog" log2.txt log2.log

one=()
command -v taskset >/dev/null && one=(taskset -c 0)

# Instructions of one run: binary, log, then its options.
total() {
  local binary=$1 log=$2
  shift 2
  "${one[@]}" valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$binary" "$@" "$log" out \
    >/dev/null 2>callgrind.err
  rm -f out
  grep -E '^(summary|totals):' callgrind.out | head -1 | awk '{ print $2 }'
  rm -f callgrind.out
}

# Instructions per record: binary, then its options.
count() {
  local once twice
  once=$(total "$1" log.log "${@:2}")
  twice=$(total "$1" log2.log "${@:2}")
  echo $(((twice - once) / records))
}

ratio() { awk -v r="$1" -v c="$2" 'BEGIN { printf "%.2f", r / c }'; }

echo "instructions per record (callgrind, one worker, $((2 * records)) records less $records)"
declare -A mine
for form in text utf8 jsonl csv check; do
  case $form in
    check) options=(--check) ;;
    *) options=(--format=$form) ;;
  esac
  mine[$form]=$(count "$ravelog" "${options[@]}")
  line=$(printf '  %-6s %5d' "$form" "${mine[$form]}")
  if [[ $form == utf8 || $form == jsonl || $form == csv ]]; then
    line+=$(printf '   %s x text' "$(ratio "${mine[$form]}" "${mine[text]}")")
  else
    line+='              '
  fi
  if [[ -n $baseline ]]; then
    theirs=$(count "$baseline" "${options[@]}")
    line+=$(printf '   baseline %5d, ratio %s' "$theirs" "$(ratio "${mine[$form]}" "$theirs")")
  fi
  echo "$line"
done
