# shellcheck shell=bash disable=SC2154
# The timing shared by bench/bench.sh and bench/read_ways.sh (sourced, not
# run): rounds of alternating runs, each timed run after an untimed settling
# step, and the figures of a round as medians with their spread, ratios and
# targets.
#
# This machine is virtual and hands the memory its guest frees back to its
# host about two seconds after it is freed (free-page reporting); the first
# write into such a page then costs a fault in the host. Writing 510 MB took
# 0.07 s right after a file of that size was removed and up to 1.0 s after a
# pause of two seconds, so a run that starts after another's output was
# removed and a pause measures the host's faults, not itself. Before every
# timed run its outputs are therefore removed, and then a scratch file of
# about 1.5 times the memory the run will take anew is written and removed
# (untimed, the last step before the run): the run's pages then come from
# memory the guest holds, whatever came before.
#
# The sourcing script sets runs, floorwrite, uncache, outputs (the files its
# runs make, removed before each) and a function timed THING that runs THING
# once and prints its seconds.

declare -A times=()

# Seconds of one command, to the millisecond; its output is dropped.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

# The median, the least and the most of the numbers given.
stats() {
  printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 }
    END { m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f %s %s\n", m, a[1], a[NR] }'
}

# The step before a timed run, untimed: the outputs of the runs before
# removed and everything on the disk (so no run pays for another's
# write-back); with MODE cold the LOGS dropped from the page cache; then
# BYTES of scratch written and removed, with nothing after it that could
# wait long enough for its pages to go back to the host.
settle() {
  local mode=$1 bytes=$2 logs=$3
  rm -f "${outputs[@]}" scratch.tmp
  sync
  # shellcheck disable=SC2086
  [[ $mode == cold && -n $logs ]] && "$uncache" $logs
  if ((bytes > 0)); then
    "$floorwrite" --scratch "$bytes" scratch.tmp
    rm -f scratch.tmp
  fi
  return 0
}

# RUNS rounds of the THINGs, each timed once a round after its settling, in
# the order given and in the reverse order by turns (A B, B A, A B, ...),
# so each is as often first as last and none runs apart from the others;
# MODE warm reads LOGS into the page cache first, cold drops them before
# every run. The seconds go to times[THING], in the rounds' order.
round() {
  local mode=$1 bytes=$2 logs=$3 i j k thing
  shift 3
  times=()
  for thing; do times[$thing]=""; done
  # shellcheck disable=SC2086
  [[ $mode == warm && -n $logs ]] && cat $logs >/dev/null
  for ((i = 1; i <= runs; i++)); do
    for ((j = 1; j <= $#; j++)); do
      k=$((i % 2 ? j : $# + 1 - j))
      thing=${!k}
      settle "$mode" "$bytes" "$logs"
      times[$thing]+=" $(timed "$thing")"
    done
  done
  rm -f "${outputs[@]}"
}

# THING's median seconds in the last round.
median_of() {
  # shellcheck disable=SC2086
  stats ${times[$1]} | awk '{ print $1 }'
}

# LABEL, THING's runs in the last round, their median and spread, and NOTE
# when one is given.
describe() {
  local m low high
  # shellcheck disable=SC2086
  read -r m low high < <(stats ${times[$2]})
  echo "$1:${times[$2]} s; median $m s (min $low, max $high)${3:+; $3}"
}

# A over B: the ratio of their medians in the last round, and the least and
# the most of the ratios of the runs of one round.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio_of() {
  local -a a b
  read -r -a a <<<"${times[$1]}"
  read -r -a b <<<"${times[$2]}"
  local r i low high each=()
  r=$(ratio "$(median_of "$1")" "$(median_of "$2")")
  for ((i = 0; i < ${#a[@]}; i++)); do each+=("$(ratio "${a[i]}" "${b[i]}")"); done
  read -r _ low high < <(stats "${each[@]}")
  echo "$r (runs of one round: $low to $high)"
}

# "target met" when VALUE is at most LIMIT, else "NOT met"; the line is also
# kept for the summary at the end.
targets=()
target() {
  local label=$1 value=$2 limit=$3 verdict
  verdict=$(awk -v v="$value" -v l="$limit" 'BEGIN { print v <= l ? "target met" : "NOT met" }')
  echo "  target: $label $value, at most $limit: $verdict"
  targets+=("$label $value, at most $limit: $verdict")
}
