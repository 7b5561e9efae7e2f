#!/usr/bin/env bash
# Times Ravelog against cp on a log of about 1 GB of varied valid records, in
# one run and alternating: warm (the log in the page cache) and cold (the log
# dropped from the page cache before every run of either), on all the
# processors and then kept to one, two and three of them (taskset); then the
# text lines against --format=utf8, --format=jsonl and --format=csv, warm
# and alternating, with the floor of the text and of JSON Lines among them
# (the time to write the form's own bytes and nothing else,
# tools/floorwrite); the records asked for (oldest first, a window, the
# newest N) against the plain run; a log from a pipe against the plain run
# plus one copy of the log; --replace against a plain run into a new file;
# and shows Ravelog's peak resident memory with each option and its
# instructions per record on one worker. Run by hand; never part of CI.
#
#   bash bench/bench.sh [RUNS]        RUNS of each (default 5)
#
# Settings: BENCH_RECORDS (records of the large log, default 3200000),
# BENCH_SMALL (records of the log whose instructions callgrind counts,
# default 30000; 0 skips it), BENCH_JUNK (1 adds --resync over a log of the
# same size that holds the bytes 64 00 over and over), BENCH_PINS (the sets
# of processors the runs against cp are also kept to, default "0 0,1 0-2";
# empty for none), BENCH_DIR (the folder for the logs; default a new folder
# under build/, on the same disk as the tree), BENCH_READ (1 adds
# bench/read_ways.sh over the same log: pread against a map, on the same
# sets of processors, warm and cold), BENCH_LONG (1 adds the long run: the
# log ten times over, about 10 GB, against the 1 GB log in seconds a GB,
# warm and cold, and the floor of both outputs written with the write-back
# started early behind the writes and without).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=${1:-5}
records=${BENCH_RECORDS:-3200000}
small=${BENCH_SMALL:-30000}
build=build/bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ravelog mklog uncache floorwrite >/dev/null
ravelog=$PWD/$build/ravelog
mklog=$PWD/$build/tools/mklog
uncache=$PWD/$build/tools/uncache
floorwrite=$PWD/$build/tools/floorwrite
pins=${BENCH_PINS-0 0,1 0-2}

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

ratio() { awk -v r="$1" -v c="$2" 'BEGIN { printf "%.2f\n", r / c }'; }

# Runs of cp and of ravelog, alternating which goes first; with "cold" the
# written data of the run before is on the disk first (so no run pays for
# another's write-back) and the log is dropped from the page cache. Both run
# as pin says: nothing, or taskset and its processors.
pin=()
cp_times=()
ravelog_times=()
timed_pairs() {
  local mode=$1 i
  cp_times=()
  ravelog_times=()
  for ((i = 1; i <= runs; i++)); do
    if ((i % 2)); then
      timed_cp "$mode"
      timed_ravelog "$mode"
    else
      timed_ravelog "$mode"
      timed_cp "$mode"
    fi
  done
}
timed_cp() {
  [[ $1 == cold ]] && sync && "$uncache" big.log
  cp_times+=("$(seconds "${pin[@]}" cp big.log copy.log)")
  rm -f copy.log
}
timed_ravelog() {
  [[ $1 == cold ]] && sync && "$uncache" big.log
  ravelog_times+=("$(seconds "${pin[@]}" "$ravelog" big.log out.txt)")
  rm -f out.txt
}

echo "log: $records records, $size bytes; $runs runs each; $(nproc) cores"
cat big.log >/dev/null  # both start from a log in the page cache
timed_pairs warm
warm_cp=$(median "${cp_times[@]}")
warm_ravelog=$(median "${ravelog_times[@]}")
echo "warm cp:      ${cp_times[*]} s; median $warm_cp s"
echo "warm ravelog: ${ravelog_times[*]} s; median $warm_ravelog s"
timed_pairs cold
cold_cp=$(median "${cp_times[@]}")
cold_ravelog=$(median "${ravelog_times[@]}")
echo "cold cp:      ${cp_times[*]} s; median $cold_cp s"
echo "cold ravelog: ${ravelog_times[*]} s; median $cold_ravelog s"
echo "ratio ravelog/cp: warm $(ratio "$warm_ravelog" "$warm_cp"), cold $(ratio "$cold_ravelog" "$cold_cp")"

# The same kept to fewer processors: Ravelog sizes its workers from the
# processors it is given.
if [[ -n $pins ]] && command -v taskset >/dev/null; then
  for set in $pins; do
    pin=(taskset -c "$set")
    cat big.log >/dev/null
    timed_pairs warm
    pin_warm_cp=$(median "${cp_times[@]}")
    pin_warm_ravelog=$(median "${ravelog_times[@]}")
    echo "on $set: warm cp:      ${cp_times[*]} s; median $pin_warm_cp s"
    echo "on $set: warm ravelog: ${ravelog_times[*]} s; median $pin_warm_ravelog s"
    timed_pairs cold
    pin_cold_cp=$(median "${cp_times[@]}")
    pin_cold_ravelog=$(median "${ravelog_times[@]}")
    echo "on $set: cold cp:      ${cp_times[*]} s; median $pin_cold_cp s"
    echo "on $set: cold ravelog: ${ravelog_times[*]} s; median $pin_cold_ravelog s"
    echo "ratio ravelog/cp on processors $set: warm $(ratio "$pin_warm_ravelog" "$pin_warm_cp")," \
      "cold $(ratio "$pin_cold_ravelog" "$pin_cold_cp")"
  done
  pin=()
fi

# STEP with each of the names after it, RUNS times, in their order and then
# in the other, each after a sync (so no run waits for the write-back of
# the one before).
alternating() {
  local step=$1 i j
  shift
  for ((i = 1; i <= runs; i++)); do
    for ((j = 0; j < $#; j++)); do
      sync
      if ((i % 2)); then "$step" "${@:j + 1:1}"; else "$step" "${@:$# - j:1}"; fi
    done
  done
}

# The three forms, warm, alternating which goes first, and among them the
# floor of the text and of JSON Lines: as many bytes as the form's output,
# written in 1 MiB writes with their space reserved, to the same folder.
# Each run's bytes are on the disk before the next starts: a round writes
# more than the system holds unwritten, and a run that waits for another's
# write-back measures the disk.
cat big.log >/dev/null
"$ravelog" big.log out.txt >/dev/null
text_bytes=$(stat -c %s out.txt)
rm -f out.txt
"$ravelog" --format=jsonl big.log out.jsonl >/dev/null
jsonl_bytes=$(stat -c %s out.jsonl)
rm -f out.jsonl
text_times=()
utf8_times=()
jsonl_times=()
csv_times=()
floor_text_times=()
floor_jsonl_times=()
timed_form() {
  case $1 in
    floor_text) floor_text_times+=("$(seconds "$floorwrite" "$text_bytes" floor.out)"); rm -f floor.out ;;
    floor_jsonl) floor_jsonl_times+=("$(seconds "$floorwrite" "$jsonl_bytes" floor.out)"); rm -f floor.out ;;
    text) text_times+=("$(seconds "$ravelog" big.log out.txt)"); rm -f out.txt ;;
    utf8) utf8_times+=("$(seconds "$ravelog" --format=utf8 big.log out.utf8)"); rm -f out.utf8 ;;
    jsonl) jsonl_times+=("$(seconds "$ravelog" --format=jsonl big.log out.jsonl)"); rm -f out.jsonl ;;
    csv) csv_times+=("$(seconds "$ravelog" --format=csv big.log out.csv)"); rm -f out.csv ;;
  esac
}
alternating timed_form text floor_text utf8 jsonl floor_jsonl csv
text_median=$(median "${text_times[@]}")
utf8_median=$(median "${utf8_times[@]}")
jsonl_median=$(median "${jsonl_times[@]}")
csv_median=$(median "${csv_times[@]}")
echo "text:  ${text_times[*]} s; median $text_median s"
echo "utf8:  ${utf8_times[*]} s; median $utf8_median s"
echo "jsonl: ${jsonl_times[*]} s; median $jsonl_median s"
echo "csv:   ${csv_times[*]} s; median $csv_median s"
echo "ratio utf8/text: $(ratio "$utf8_median" "$text_median");" \
  "jsonl/text: $(ratio "$jsonl_median" "$text_median"); csv/text: $(ratio "$csv_median" "$text_median")"
floor_text_median=$(median "${floor_text_times[@]}")
floor_jsonl_median=$(median "${floor_jsonl_times[@]}")
echo "floor text ($text_bytes bytes):   ${floor_text_times[*]} s; median $floor_text_median s"
echo "floor jsonl ($jsonl_bytes bytes): ${floor_jsonl_times[*]} s; median $floor_jsonl_median s"
echo "ratio to the floor: text $(ratio "$text_median" "$floor_text_median")," \
  "jsonl $(ratio "$jsonl_median" "$floor_jsonl_median")"

# The records asked for, warm, each against the text run of the same round:
# oldest first, a window that keeps every record, the newest 1000 (against
# the program's start, a run of --version).
plain_times=()
oldest_times=()
window_times=()
newest_times=()
start_times=()
# Each run's text is on the disk before the next starts, so no run waits for
# another's write-back.
for ((i = 1; i <= runs; i++)); do
  sync; plain_times+=("$(seconds "$ravelog" big.log out.txt)"); rm -f out.txt
  sync; oldest_times+=("$(seconds "$ravelog" --oldest-first big.log out.txt)"); rm -f out.txt
  sync; window_times+=("$(seconds "$ravelog" --since=1900-01-01 --until=9999-12-31 big.log out.txt)")
  rm -f out.txt
  sync; newest_times+=("$(seconds "$ravelog" -n 1000 big.log out.txt)"); rm -f out.txt
  start_times+=("$(seconds "$ravelog" --version)")
done
plain_median=$(median "${plain_times[@]}")
oldest_median=$(median "${oldest_times[@]}")
window_median=$(median "${window_times[@]}")
newest_median=$(median "${newest_times[@]}")
start_median=$(median "${start_times[@]}")
echo "plain:          ${plain_times[*]} s; median $plain_median s"
echo "--oldest-first: ${oldest_times[*]} s; median $oldest_median s"
echo "a window of all: ${window_times[*]} s; median $window_median s"
echo "-n 1000:        ${newest_times[*]} s; median $newest_median s (--version: $start_median s)"
echo "ratio oldest-first/plain: $(ratio "$oldest_median" "$plain_median");" \
  "window/plain: $(ratio "$window_median" "$plain_median");" \
  "-n 1000 beyond the start: $(awk -v n="$newest_median" -v s="$start_median" 'BEGIN { printf "%.0f", (n - s) * 1000 }') ms"

# A log from a pipe, warm, against the plain run and one copy of the log in
# the same round: the piped run is copied into the temporary folder (here
# the work folder, on the same disk) and then scanned as a file, so its
# bound is the plain run plus `cat big.log > copy.log`; `cat big.log | cat >
# file` is what the pipe itself costs. Alternating which goes first, each
# after a sync.
pipe_plain_times=()
copy_times=()
pipe_times=()
pipe_cat_times=()
timed_pipe_step() {
  case $1 in
    plain) pipe_plain_times+=("$(seconds "$ravelog" big.log out.txt)"); rm -f out.txt ;;
    copy) copy_times+=("$(seconds sh -c 'cat big.log > copy.log')"); rm -f copy.log ;;
    pipe) pipe_times+=("$(seconds env TMPDIR="$work" sh -c 'cat big.log | "$1" - out.txt' sh "$ravelog")")
      rm -f out.txt ;;
    cat) pipe_cat_times+=("$(seconds sh -c 'cat big.log | cat > copy.log')"); rm -f copy.log ;;
  esac
}
cat big.log >/dev/null
alternating timed_pipe_step plain copy pipe cat
pipe_plain_median=$(median "${pipe_plain_times[@]}")
copy_median=$(median "${copy_times[@]}")
pipe_median=$(median "${pipe_times[@]}")
pipe_cat_median=$(median "${pipe_cat_times[@]}")
echo "plain:                  ${pipe_plain_times[*]} s; median $pipe_plain_median s"
echo "cat big.log > copy.log: ${copy_times[*]} s; median $copy_median s"
echo "cat big.log | ravelog -: ${pipe_times[*]} s; median $pipe_median s"
echo "cat big.log | cat > f:  ${pipe_cat_times[*]} s; median $pipe_cat_median s"
echo "ratio pipe/(plain + copy): $(awk -v p="$pipe_median" -v a="$pipe_plain_median" -v c="$copy_median" \
  'BEGIN { printf "%.2f", p / (a + c) }'); pipe/(plain + cat | cat): $(awk -v p="$pipe_median" \
  -v a="$pipe_plain_median" -v c="$pipe_cat_median" 'BEGIN { printf "%.2f", p / (a + c) }')"

# Peak resident memory (KiB) of a run with each option, the output removed
# after each.
peak_of() {
  local kib
  kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
  rm -f out.txt out.utf8 out.jsonl out.csv report.json
  echo "$kib"
}
peaks=()
peaks+=("text $(peak_of "$ravelog" big.log out.txt)")
peaks+=("utf8 $(peak_of "$ravelog" --format=utf8 big.log out.utf8)")
peaks+=("jsonl $(peak_of "$ravelog" --format=jsonl big.log out.jsonl)")
peaks+=("csv $(peak_of "$ravelog" --format=csv big.log out.csv)")
peaks+=("--check $(peak_of "$ravelog" --check big.log)")
peaks+=("--resync $(peak_of "$ravelog" --resync big.log out.txt)")
peaks+=("--oldest-first $(peak_of "$ravelog" --oldest-first big.log out.txt)")
peaks+=("--oldest-first_--resync $(peak_of "$ravelog" --oldest-first --resync big.log out.txt)")
peaks+=("--oldest-first_-n_100000 $(peak_of "$ravelog" --oldest-first -n 100000 big.log out.txt)")
peaks+=("--since_--until $(peak_of "$ravelog" --since=1900-01-01 --until=9999-12-31 big.log out.txt)")
peaks+=("-n_1000 $(peak_of "$ravelog" -n 1000 big.log out.txt)")
peaks+=("--report $(peak_of "$ravelog" --report=report.json big.log out.txt)")
peaks+=("standard_output $(peak_of "$ravelog" big.log -)")
peaks+=("a_pipe $(peak_of env TMPDIR="$work" sh -c 'cat big.log | exec "$1" - out.txt' sh "$ravelog")")
most=0
for p in "${peaks[@]}"; do
  kib=${p##* }
  ((kib > most)) && most=$kib
done
echo "peak resident memory of ravelog (KiB): ${peaks[*]}"
echo "largest peak: $most KiB; within 8 MiB: $( ((most <= 8192)) && echo yes || echo no)"
# The resident pages of the shared libraries (the C and C++ libraries) in a
# run held at its start (opening a FIFO no one writes to): pages the system
# holds once for every program that loads them, counted in every peak above.
# The peak less them is what the run itself holds; the pages the libraries
# touch after the start stay counted in it.
mkfifo held.fifo
"$ravelog" -q held.fifo out.txt >/dev/null 2>&1 &
held=$!
sleep 0.3
libraries=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { lib = ($6 ~ /\.so/) } $1 == "Rss:" && lib { kib += $2 }
  END { print kib + 0 }' "/proc/$held/smaps")
kill "$held"
wait "$held" 2>/dev/null || true
rm -f held.fifo out.txt
own=$((most - libraries))
echo "shared libraries' resident pages at the start: $libraries KiB; largest peak less them: $own KiB;" \
  "within 8 MiB: $( ((own <= 8192)) && echo yes || echo no)"

if [[ ${BENCH_JUNK:-0} == 1 ]]; then
  printf 'd\0' > junk.log
  for ((i = 0; i < 19; i++)); do cat junk.log junk.log > junk2.log; mv junk2.log junk.log; done
  while (($(stat -c %s junk.log) < size)); do cat junk.log junk.log > junk2.log; mv junk2.log junk.log; done
  truncate -s "$size" junk.log
  cat junk.log >/dev/null
  junk_times=()
  for ((i = 1; i <= runs; i++)); do
    sync
    junk_times+=("$(seconds "$ravelog" --resync junk.log out.txt)")
    rm -f out.txt
  done
  junk_median=$(median "${junk_times[@]}")
  echo "ravelog --resync on $size bytes of 64 00 repeated: ${junk_times[*]} s; median $junk_median s"
  echo "ratio resync on junk/plain run: $(ratio "$junk_median" "$text_median")"
  rm -f junk.log
fi

# --replace, its new file on the disk before it takes the old one's place,
# against a plain run into a new file (bench/replace.sh).
bash "$root/bench/replace.sh" "$runs" "$work/big.log"

if [[ ${BENCH_READ:-0} == 1 ]]; then
  BENCH_PINS=${pins:-0 0,1 0-2} bash "$root/bench/read_ways.sh" "$runs" "$work/big.log"
fi

# The long run: the same log ten times over (its records valid end to end),
# whose text passes the system's limit of unwritten data, against the 1 GB
# log in seconds a GB; and the floor of each one's text written as it is
# and with the write-back of each whole 8 MiB started behind the writes
# (sync_file_range), or of each whole 32 MiB with the ranges more than 128
# MiB behind waited for, which bounds the unwritten pages. Each run after a
# sync.
per_gb() { awk -v t="$1" -v b="$2" 'BEGIN { printf "%.3f", t / (b / 1e9) }'; }
if [[ ${BENCH_LONG:-0} == 1 ]]; then
  free_bytes=$(df -B1 --output=avail . | tail -1)
  if ((free_bytes < 16 * size)); then
    echo "the long run needs $((16 * size)) bytes free here, $free_bytes are: left out"
  else
    for ((i = 0; i < 10; i++)); do cat big.log; done > long.log
    long_size=$(stat -c %s long.log)
    for mode in warm cold; do
      short_times=()
      long_times=()
      cat big.log long.log >/dev/null
      for ((i = 1; i <= runs; i++)); do
        for log in $( ((i % 2)) && echo "big long" || echo "long big"); do
          sync
          [[ $mode == cold ]] && "$uncache" "$log.log"
          t=$(seconds "$ravelog" "$log.log" out.txt)
          rm -f out.txt
          if [[ $log == big ]]; then short_times+=("$t"); else long_times+=("$t"); fi
        done
      done
      short_median=$(median "${short_times[@]}")
      long_median=$(median "${long_times[@]}")
      echo "$mode, the log ($size bytes): ${short_times[*]} s; median $short_median s," \
        "$(per_gb "$short_median" "$size") s/GB"
      echo "$mode, ten times over ($long_size bytes): ${long_times[*]} s; median $long_median s," \
        "$(per_gb "$long_median" "$long_size") s/GB"
    done
    rm -f long.log
    backs=(none 8 32:128)
    for bytes in "$text_bytes" $((10 * text_bytes)); do
      declare -A floor_times=()
      for ((i = 1; i <= runs; i++)); do
        order=("${backs[@]}")
        ((i % 2)) || order=(32:128 8 none)
        for back in "${order[@]}"; do
          sync
          if [[ $back == none ]]; then
            t=$(seconds "$floorwrite" "$bytes" floor.out)
          else
            t=$(seconds "$floorwrite" --write-back="$back" "$bytes" floor.out)
          fi
          rm -f floor.out
          floor_times[$back]+=" $t"
        done
      done
      for back in "${backs[@]}"; do
        # shellcheck disable=SC2086
        m=$(median ${floor_times[$back]})
        echo "floor of $bytes bytes, write-back $back:${floor_times[$back]} s; median $m s," \
          "$(per_gb "$m" "$bytes") s/GB written"
      done
      unset floor_times
    done
  fi
fi

# Instructions per record of each form on one worker, counted by callgrind
# (bench/encoders.sh: the same count for the same binary and log, whatever
# else the machine is doing).
if ((small > 0)) && command -v valgrind >/dev/null; then
  ENCODERS_RAVELOG=$ravelog ENCODERS_DIR=$work bash "$root/bench/encoders.sh" "$small"
fi
