#!/usr/bin/env bash
# Times Ravelog against cp on a log of about 1 GB of varied valid records, in
# one run, the things compared alternating run by run (bench/measure.sh:
# each timed run after its outputs are removed and a scratch file of about
# 1.5 times the memory it takes anew is written and removed, untimed; each
# figure a median with its least and most): warm (the log in the page cache)
# and cold (the log dropped from the page cache before every run of either),
# on all the processors and then kept to one, two and three of them
# (taskset), with tools/plainwalk (the plainest fast arrangement of the text
# lines, on one thread) beside them on one processor; then the text lines
# against --format=utf8, --format=jsonl and --format=csv, with the floor of
# the text and of JSON Lines among them (the time to write the form's own
# bytes and nothing else, tools/floorwrite); the records asked for (oldest
# first, a window, the newest N) against the plain run; a log from a pipe
# against the plain run plus one copy of the log; --replace against a plain
# run into a new file; and shows Ravelog's peak resident memory with each
# option and its instructions per record on one worker. Each target is
# printed beside its figure, and all of them at the end. Run by hand; never
# part of CI.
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
cmake --build "$build" --target ravelog mklog uncache floorwrite plainwalk >/dev/null
ravelog=$PWD/$build/ravelog
mklog=$PWD/$build/tools/mklog
uncache=$PWD/$build/tools/uncache
floorwrite=$PWD/$build/tools/floorwrite
plainwalk=$PWD/$build/tools/plainwalk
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

# shellcheck source=bench/measure.sh
source "$root/bench/measure.sh"
outputs=(copy.log out.txt out.plain out.utf8 out.jsonl out.csv floor.out report.json)

echo "generate $records 1" > big.txt
"$mklog" big.txt big.log
size=$(stat -c %s big.log)

load() { awk '{ print $1 ", " $2 ", " $3 }' /proc/loadavg; }
echo "log: $records records, $size bytes; $runs runs each; $(nproc) cores;" \
  "load average at the start $(load)"

# The scratch before a run that takes BYTES anew: 1.5 times that, kept to a
# quarter of the memory free at the start, so it never pushes the logs out
# of the page cache.
scratch_cap=$(($(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) * 1024 / 4))
scratch() {
  local bytes=$(($1 * 3 / 2))
  ((bytes > scratch_cap)) && bytes=$scratch_cap
  echo "$bytes"
}

# Each form's bytes, from untimed runs; and plainwalk's text, which is timed
# beside Ravelog's only when it is the same to the byte.
"$ravelog" big.log out.txt >/dev/null
text_bytes=$(stat -c %s out.txt)
largest_form=$text_bytes
declare -A form_bytes=([text]=$text_bytes)
for form in utf8 jsonl csv; do
  "$ravelog" --format=$form big.log out.$form >/dev/null
  form_bytes[$form]=$(stat -c %s out.$form)
  ((form_bytes[$form] > largest_form)) && largest_form=${form_bytes[$form]}
done
jsonl_bytes=${form_bytes[jsonl]}
"$plainwalk" big.log out.plain
plain_same=0
if cmp -s out.txt out.plain; then
  plain_same=1
  echo "plainwalk's text: the same as Ravelog's, $text_bytes bytes"
else
  echo "plainwalk's text differs from Ravelog's: it is left out of the timings"
fi
rm -f "${outputs[@]}"

# One run of THING, its seconds printed. cp, ravelog and plainwalk run as
# pin says: nothing, or taskset and its processors.
pin=()
floor_bytes=0
timed() {
  case $1 in
    cp) seconds "${pin[@]}" cp big.log copy.log ;;
    ravelog | text) seconds "${pin[@]}" "$ravelog" big.log out.txt ;;
    plainwalk) seconds "${pin[@]}" "$plainwalk" big.log out.plain ;;
    utf8 | jsonl | csv) seconds "$ravelog" --format="$1" big.log "out.$1" ;;
    floor_text) seconds "$floorwrite" "$text_bytes" floor.out ;;
    floor_jsonl) seconds "$floorwrite" "$jsonl_bytes" floor.out ;;
    oldest) seconds "$ravelog" --oldest-first big.log out.txt ;;
    window) seconds "$ravelog" --since=1900-01-01 --until=9999-12-31 big.log out.txt ;;
    newest) seconds "$ravelog" -n 1000 big.log out.txt ;;
    start) seconds "$ravelog" --version ;;
    copy) seconds sh -c 'cat big.log > copy.log' ;;
    pipe) seconds env TMPDIR="$work" sh -c 'cat big.log | "$1" - out.txt' sh "$ravelog" ;;
    cat) seconds sh -c 'cat big.log | cat > copy.log' ;;
    junk) seconds "$ravelog" --resync junk.log out.txt ;;
    long) seconds "$ravelog" long.log out.txt ;;
    back_none) seconds "$floorwrite" "$floor_bytes" floor.out ;;
    back_8) seconds "$floorwrite" --write-back=8 "$floor_bytes" floor.out ;;
    back_32) seconds "$floorwrite" --write-back=32:128 "$floor_bytes" floor.out ;;
  esac
}

# cp against Ravelog, warm and cold, as pin says; on one processor
# plainwalk too. A warm run takes at most the copy's pages anew, a cold one
# the log's as well. The targets are those of the processors' count.
against_cp() {
  local label=$1 count things=(cp ravelog) warm cold
  count=$("${pin[@]}" nproc)
  ((count == 1 && plain_same)) && things+=(plainwalk)
  round warm "$(scratch "$size")" big.log "${things[@]}"
  describe "$label, warm: cp" cp
  describe "$label, warm: ravelog" ravelog
  ((${#things[@]} == 3)) && describe "$label, warm: plainwalk" plainwalk
  warm=$(ratio "$(median_of ravelog)" "$(median_of cp)")
  echo "$label, warm: ravelog/cp $(ratio_of ravelog cp)"
  if [[ ${#pin[@]} == 0 ]]; then
    target "warm, all processors, ravelog/cp" "$warm" 0.36
  elif ((count == 1)); then
    target "warm, one processor, ravelog/cp" "$warm" 0.85
  elif ((count == 2)); then
    target "warm, two processors, ravelog/cp" "$warm" 0.5
  fi
  if ((${#things[@]} == 3)); then
    echo "$label, warm: ravelog/plainwalk $(ratio_of ravelog plainwalk)"
    target "warm, one processor, ravelog/plainwalk" \
      "$(ratio "$(median_of ravelog)" "$(median_of plainwalk)")" 1.05
  fi
  round cold "$(scratch $((2 * size)))" big.log cp ravelog
  describe "$label, cold: cp" cp
  describe "$label, cold: ravelog" ravelog
  cold=$(ratio "$(median_of ravelog)" "$(median_of cp)")
  echo "$label, cold: ravelog/cp $(ratio_of ravelog cp)"
  if [[ ${#pin[@]} != 0 ]] && ((count == 2)); then
    target "cold, two processors, ravelog/cp" "$cold" 1.0
  fi
}

against_cp "all processors"
# The same kept to fewer processors: Ravelog sizes its workers from the
# processors it is given.
if [[ -n $pins ]] && command -v taskset >/dev/null; then
  for set in $pins; do
    pin=(taskset -c "$set")
    against_cp "on $set"
  done
  pin=()
fi

# The forms, warm, and among them the floor of the text and of JSON Lines:
# as many bytes as the form's output, written in 1 MiB writes with their
# space reserved, to the same folder.
round warm "$(scratch "$largest_form")" big.log text floor_text utf8 jsonl floor_jsonl csv
for form in text utf8 jsonl csv; do describe "$form (${form_bytes[$form]} bytes)" "$form"; done
describe "floor of the text" floor_text
describe "floor of jsonl" floor_jsonl
echo "utf8/text: $(ratio_of utf8 text); jsonl/text: $(ratio_of jsonl text); csv/text: $(ratio_of csv text)"
target "warm, jsonl/text" "$(ratio "$(median_of jsonl)" "$(median_of text)")" 1.5
echo "to the floor: text $(ratio_of text floor_text); jsonl $(ratio_of jsonl floor_jsonl)"

# The records asked for, warm, against the text run of the same round:
# oldest first, a window that keeps every record, the newest 1000 (against
# the program's start, a run of --version).
round warm "$(scratch "$text_bytes")" big.log text oldest window newest start
describe "plain" text
describe "--oldest-first" oldest
describe "a window of all" window
describe "-n 1000" newest
describe "--version" start
echo "oldest-first/plain: $(ratio_of oldest text); window/plain: $(ratio_of window text);" \
  "-n 1000 beyond the start: $(awk -v n="$(median_of newest)" -v s="$(median_of start)" \
    'BEGIN { printf "%.0f", (n - s) * 1000 }') ms"

# A log from a pipe, warm, against the plain run and one copy of the log in
# the same round: the piped run is copied into the temporary folder (here
# the work folder, on the same disk) and then scanned as a file, so its
# bound is the plain run plus `cat big.log > copy.log`; `cat big.log | cat >
# file` is what the pipe itself costs. The piped run takes the copy's pages
# and the text's anew.
round warm "$(scratch $((size + text_bytes)))" big.log text copy pipe cat
describe "plain" text
describe "cat big.log > copy.log" copy
describe "cat big.log | ravelog -" pipe
describe "cat big.log | cat > f" cat
pipe_plain=$(median_of text)
echo "pipe/(plain + copy): $(awk -v p="$(median_of pipe)" -v a="$pipe_plain" -v c="$(median_of copy)" \
  'BEGIN { printf "%.2f", p / (a + c) }'); pipe/(plain + cat | cat): $(awk -v p="$(median_of pipe)" \
  -v a="$pipe_plain" -v c="$(median_of cat)" 'BEGIN { printf "%.2f", p / (a + c) }')"

# Peak resident memory (KiB) of a run with each option, the output removed
# after each.
peak_of() {
  local kib
  kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
  rm -f "${outputs[@]}"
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
echo "largest peak: $most KiB"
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
echo "shared libraries' resident pages at the start: $libraries KiB"
target "memory, largest peak less the shared libraries' pages (KiB)" "$own" 8192

if [[ ${BENCH_JUNK:-0} == 1 ]]; then
  printf 'd\0' > junk.log
  for ((i = 0; i < 19; i++)); do cat junk.log junk.log > junk2.log; mv junk2.log junk.log; done
  while (($(stat -c %s junk.log) < size)); do cat junk.log junk.log > junk2.log; mv junk2.log junk.log; done
  truncate -s "$size" junk.log
  cat junk.log >/dev/null
  round warm "$(scratch "$text_bytes")" big.log text junk
  describe "plain" text
  describe "ravelog --resync on $size bytes of 64 00 repeated" junk
  echo "resync on junk/plain: $(ratio_of junk text)"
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
# MiB behind waited for, which bounds the unwritten pages. The scratch
# before a run is kept to its bound here: the long run takes more than the
# memory holds.
per_gb() { awk -v t="$1" -v b="$2" 'BEGIN { printf "%.3f", t / (b / 1e9) }'; }
if [[ ${BENCH_LONG:-0} == 1 ]]; then
  free_bytes=$(df -B1 --output=avail . | tail -1)
  if ((free_bytes < 16 * size)); then
    echo "the long run needs $((16 * size)) bytes free here, $free_bytes are: left out"
  else
    for ((i = 0; i < 10; i++)); do cat big.log; done > long.log
    long_size=$(stat -c %s long.log)
    echo "the scratch of the long run: at most $scratch_cap bytes"
    for mode in warm cold; do
      taken=$((10 * text_bytes))
      [[ $mode == cold ]] && taken=$((taken + long_size))
      round "$mode" "$(scratch "$taken")" "big.log long.log" ravelog long
      describe "$mode, the log ($size bytes)" ravelog "$(per_gb "$(median_of ravelog)" "$size") s/GB"
      describe "$mode, ten times over ($long_size bytes)" long \
        "$(per_gb "$(median_of long)" "$long_size") s/GB"
    done
    rm -f long.log
    for floor_bytes in "$text_bytes" $((10 * text_bytes)); do
      round warm "$(scratch "$floor_bytes")" "" back_none back_8 back_32
      for back in none 8 32:128; do
        describe "floor of $floor_bytes bytes, write-back $back" "back_${back%:*}" \
          "$(per_gb "$(median_of "back_${back%:*}")" "$floor_bytes") s/GB written"
      done
    done
  fi
fi

# Instructions per record of each form on one worker, counted by callgrind
# (bench/encoders.sh: the same count for the same binary and log, whatever
# else the machine is doing).
if ((small > 0)) && command -v valgrind >/dev/null; then
  ENCODERS_RAVELOG=$ravelog ENCODERS_DIR=$work bash "$root/bench/encoders.sh" "$small"
fi

echo "load average at the end $(load)"
echo "targets, each a ratio within this run:"
for t in "${targets[@]}"; do echo "  $t"; done
