#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs each one
# for a fixed number of runs on a copy of its seed corpus; any finding fails.
#
#   bash fuzz/run.sh [RUNS] [SECONDS]
#
# RUNS (default 30000) is the number of inputs per target, SECONDS (default
# 10) a cap on each target's time. New corpus entries and crash inputs go to a
# temporary folder, never into fuzz/corpus/; a crash's folder is kept and
# named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-30000}"
seconds="${2:-10}"
targets=(command_line_fuzz date_picture_fuzz scramble_fuzz token_get_fuzz scan_fuzz record_line_fuzz
         record_format_fuzz)

echo "== fuzz targets: configure and build (clang)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work="$(mktemp -d "${TMPDIR:-/tmp}/ravelog-fuzz.XXXXXX")"
passed=0
failed=0
for target in "${targets[@]}"; do
  # Each target gets inputs as long as its subject can meet: tails beyond
  # the 8191 characters the stores hold, logs of several records.
  case "$target" in
    command_line_fuzz) max_len=20000 ;;
    scan_fuzz) max_len=8192 ;;
    *) max_len=4096 ;;
  esac
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp fuzz/corpus/"$target"/* "$dir/corpus/"
  echo "== $target: $runs runs (at most ${seconds}s)"
  # TMPDIR: the scan's target keeps its log and output files in there.
  if TMPDIR="$dir" ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
     "build/fuzz/fuzz/$target" -runs="$runs" -max_total_time="$seconds" -max_len="$max_len" \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$dir/log" || true
    passed=$((passed + 1))
  else
    tail -n 60 "$dir/log"
    echo "FINDING in $target; the input is in $dir/artifacts/:"
    ls -l "$dir/artifacts/"
    failed=$((failed + 1))
  fi
done

if [ "$failed" -eq 0 ]; then rm -rf "$work"; fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
