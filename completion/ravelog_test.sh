#!/usr/bin/env bash
# The bash completion run as bash runs it: COMP_WORDS and COMP_CWORD set as
# bash sets them (a word split at "=" as bash splits it), _ravelog called,
# and its answers compared, sorted, with the expected ones, in a folder of a
# few files.
#
#   bash completion/ravelog_test.sh [completion/ravelog.bash]
set -uo pipefail
export LC_ALL=C  # the answers sorted byte by byte
script=$(realpath "${1:-$(dirname "$0")/ravelog.bash}")
source "$script"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree" || exit 1
mkdir logs
touch sample.log Sample.txt other.txt UPPER.LOG logs/Day1.log -- --rough.log "my log.bin"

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

# Options, wherever they stand among the names, until "--".
check '--|--check|--format=|--help|--newest=|--oldest-first|--quiet|--replace|--report=|--resync|--rough.log|--since=|--until=|--version' ravelog --
check '--replace|--report=|--resync|--rough.log' ravelog --r
check '--|--check|--format=|--help|--newest=|--oldest-first|--quiet|--replace|--report=|--resync|--rough.log|--since=|--until=|--version' ravelog --resync --
check '--since=' ravelog --si
check '--replace|--report=' ravelog --rep
check '--quiet' ravelog --q
check '--oldest-first' ravelog in.log --o
check '--replace|--report=|--resync|--rough.log' ravelog in.log --r
check '--replace|--report=|--resync' ravelog in.log out.txt --re
check '-q' ravelog in.log out.txt -q
check '-V' ravelog -V
check '--rough.log' ravelog in.log -- --r
check '' ravelog in.log -- out.txt --r
# The short options, alone or together: n takes the next word when it is
# last; a word of one dash is options, never a name ("-" alone is one).
check '' ravelog -qn ''
check 'UPPER.LOG' ravelog -qn 10 up
check 'UPPER.LOG' ravelog -qn10 in.log up
check 'UPPER.LOG' ravelog -q -h in.log up
check 'UPPER.LOG' ravelog -notes.log up
check 'other.txt' ravelog -notes.log in.log o
check 'other.txt' ravelog -qx in.log o
check '' ravelog -xn ''
check '' ravelog ./-notes.log out.txt ''
check '' ravelog in.log -q --check ''
# Existing names whatever their case, as the program finds them; the folders
# before the last part as typed.
check 'UPPER.LOG' ravelog up
check 'Sample.txt|sample.log' ravelog SA
check 'logs/Day1.log' ravelog logs/d
check 'my log.bin' ravelog in.log M
# The value of a window or a count is typed; the names come after it.
check '' ravelog --since ''
check 'Sample.txt|sample.log' ravelog -n 10 sa
check 'other.txt' ravelog --until = 2000-01-01 in.log o
check '--rough.log' ravelog -- --r
# Formats, in each way bash hands over --format=FORMAT and --format FORMAT.
check 'csv|jsonl|text|utf8' ravelog --format ''
check 'csv' ravelog --format c
check 'utf8' ravelog --format u
# File names after --report, with or without "=", and the names after it;
# "-" too, standard output.
check 'other.txt' ravelog --report o
check '-|--rough.log' ravelog --report -
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/} check '--report=-|--report=--rough.log' ravelog --report=-
check 'other.txt' ravelog --report = o
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/} check '--report=other.txt' ravelog --report=o
check 'UPPER.LOG' ravelog --report = r.json up
check 'Sample.txt|sample.log' ravelog --report r.json --resync sa
check 'other.txt' ravelog --report r.json in.log o
check '' ravelog --report r.json in.log out.txt ''
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/} check '--format=jsonl' ravelog --format=j
check 'csv|jsonl|text|utf8' ravelog --format =
check 'csv|jsonl|text|utf8' ravelog --format = ''
check 'jsonl' ravelog --format = j
check 'text' ravelog --resync --format = csv --format = t
# File names for the names; none after them (two, or one after --check).
check 'Sample.txt|sample.log' ravelog sa
# "-" for either name: standard input, standard output.
check '-|--|--check|--format=|--help|--newest=|--oldest-first|--quiet|--replace|--report=|--resync|--rough.log|--since=|--until=|--version|-V|-h|-n|-q' ravelog -
check '-|--rough.log' ravelog -- -
check '-|--|--check|--format=|--help|--newest=|--oldest-first|--quiet|--replace|--report=|--resync|--rough.log|--since=|--until=|--version|-V|-h|-n|-q' ravelog - -
check '-|--|--check|--format=|--help|--newest=|--oldest-first|--quiet|--replace|--report=|--resync|--rough.log|--since=|--until=|--version|-V|-h|-n|-q' ravelog --check -
check '-|--rough.log|Sample.txt|UPPER.LOG|logs|my log.bin|other.txt|sample.log' ravelog in.log ''
check '-|--rough.log|Sample.txt|UPPER.LOG|logs|my log.bin|other.txt|sample.log' ravelog -q - ''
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
