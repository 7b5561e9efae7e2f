#!/usr/bin/env bash
# The bash completion run as bash runs it: COMP_WORDS and COMP_CWORD set as
# bash sets them (a word split at "=" as bash splits it), _ravelog called,
# and its answers compared, sorted, with the expected ones, in a folder of a
# few files.
#
#   bash completion/ravelog_test.sh [completion/ravelog.bash]
set -uo pipefail
script=$(realpath "${1:-$(dirname "$0")/ravelog.bash}")
source "$script"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree" || exit 1
mkdir logs
touch sample.log Sample.txt other.txt -- --rough.log "my log.bin"

failed=0
# check EXPECTED WORD...: the last word is the one being completed. bash
# splits words at "=" (COMP_WORDBREAKS) and hands the "=" over as a word.
check() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _ravelog
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
  if [[ $got != "$expected" ]]; then
    echo "FAILED: ravelog ${*:2} -> [$got], expected [$expected]"
    failed=$((failed + 1))
  fi
}

# Options, only before the names, --help and --version only as the first.
check '--|--check|--format=|--help|--newest=|--oldest-first|--report=|--resync|--rough.log|--since=|--until=|--version' ravelog --
check '--report=|--resync|--rough.log' ravelog --r
check '--|--check|--format=|--newest=|--oldest-first|--report=|--resync|--rough.log|--since=|--until=' ravelog --resync --
check '--since=' ravelog --si
check '--report=' ravelog --rep
# The value of a window or a count is typed; the names come after it.
check '' ravelog --since ''
check 'sample.log' ravelog -n 10 sa
check 'other.txt' ravelog --until = 2000-01-01 in.log o
check '--rough.log' ravelog -- --r
check '--rough.log' ravelog in.log --r
# Formats, in each way bash hands over --format=FORMAT and --format FORMAT.
check 'csv|jsonl|text' ravelog --format ''
check 'csv' ravelog --format c
# File names after --report, with or without "=", and the names after it.
check 'other.txt' ravelog --report o
check 'other.txt' ravelog --report = o
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/} check '--report=other.txt' ravelog --report=o
check 'sample.log' ravelog --report = r.json sa
check 'sample.log' ravelog --report r.json --resync sa
check 'other.txt' ravelog --report r.json in.log o
check '' ravelog --report r.json in.log out.txt ''
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/} check '--format=jsonl' ravelog --format=j
check 'csv|jsonl|text' ravelog --format =
check 'csv|jsonl|text' ravelog --format = ''
check 'jsonl' ravelog --format = j
check 'text' ravelog --resync --format = csv --format = t
# File names for the names; none after them (two, or one after --check).
check 'sample.log' ravelog sa
# "-" for either name: standard input, standard output.
check '-|--|--check|--format=|--help|--newest=|--oldest-first|--report=|--resync|--rough.log|--since=|--until=|--version' ravelog -
check '-|--rough.log' ravelog -- -
check '-|--rough.log' ravelog - -
check '-|--|--check|--format=|--newest=|--oldest-first|--report=|--resync|--rough.log|--since=|--until=' ravelog --check -
check 'other.txt' ravelog --resync in.log o
check 'my log.bin' ravelog --format = csv --check m
check 'logs' ravelog l
check 'other.txt' ravelog --format csv in.log o
check '' ravelog in.log out.txt ''
check '' ravelog --check in.log ''
check '' ravelog --format = csv --check in.log ''

if ((failed)); then
  echo "completion: $failed failed"
  exit 1
fi
echo "completion: all passed"
