#!/usr/bin/env bash
# plainwalk against the program: the same text to the byte for logs that
# reach every edge of a line (the dates and times out of range, texts that
# fill their fields, a NUL stored or restored), a bad version with records
# above it, a partial first record, and a log of several blocks whose lines
# end off a page boundary in every block. The benchmark times plainwalk
# beside the program only when they agree, so a fault here would silently
# drop its one-processor comparison.
#
#   bash tools/plainwalk_test.sh MKLOG RAVELOG PLAINWALK
set -uo pipefail
mklog=$(realpath "$1")
ravelog=$(realpath "$2")
plainwalk=$(realpath "$3")

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree" || exit 1

long=$(printf 'L%.0s' {1..256})
medium=$(printf 'M%.0s' {1..48})
# name, then the description's lines.
cases=(
  "edges|110 1999-12-31 23:59:58 \"short\" \"medium\" \"long\"
100 65535-255-300 -1:-9:-10 \"1234567890123\" \"$medium\" \"$long\"
120 0-0-0 100:99:-32768 \"\" \"\" \"\"
105 2024-1-2 3:4:5 \"a\\0b\" \"m\\xffz\" \"\\x01\\x02abc\"
101 2001-2-3 4:5:6 \"x\" =\"K \" =\"\\xcb\\xa0q\""
  "bad version|110 2000-01-01 00:00:00 \"below\" \"x\" \"y\"
99 2000-01-01 00:00:00 \"bad\" \"x\" \"y\"
110 2000-01-02 00:00:00 \"above\" \"x\" \"y\""
  "partial first|junk 01 02 03 04 05
110 2000-01-01 00:00:00 \"a\" \"b\" \"c\""
  "blocks|generate 7000 3"
)

failed=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  printf '%s\n' "${entry#*|}" > log.txt
  rm -f log.log expected.txt got.txt
  "$mklog" log.txt log.log || { echo "FAIL $name: mklog"; failed=1; continue; }
  "$ravelog" log.log expected.txt >/dev/null
  "$plainwalk" log.log got.txt
  if ! cmp -s expected.txt got.txt; then
    echo "FAIL $name: plainwalk's text differs from the program's"
    cmp expected.txt got.txt
    failed=1
  elif [[ ! -s got.txt ]]; then
    echo "FAIL $name: no lines"
    failed=1
  fi
done
((failed)) || echo "plainwalk: the program's text in every case"
exit "$failed"
