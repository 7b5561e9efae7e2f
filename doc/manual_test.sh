#!/usr/bin/env bash
# The manual page against the program, so the one reference a user looks
# things up in cannot fall behind it:
# - every message the program's sources can print is in the manual, and each
#   message of an early end under the exit status it ends with;
# - every line of the usage run's console and of --version's answer is in it;
# - the options --help lists are the ones the manual's OPTIONS describe, the
#   settings --help lists and the program reads are the ones its ENVIRONMENT
#   describes, and every exit code --help names has its entry in EXIT STATUS
#   (and no other has one).
# Needs only bash and a POSIX awk: the page is read from its roff source.
#
#   bash doc/manual_test.sh SOURCE_TREE RAVELOG
set -uo pipefail
tree=$(realpath "${1:-$(dirname "$0")/..}")
program=$(realpath "${2:-$tree/build/default/ravelog}")
page="$tree/doc/ravelog.1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

# --- The manual as its reader sees the words: one line per text line, tab
# separated: the section (.SH), the exit status whose entry it is in (EXIT
# STATUS only), "T" when it is the tag of a top-level .TP entry, the text.
# Font changes are dropped, the escapes of this page turned into their
# characters; a request this reading does not know fails the check, so it
# is taught before the page uses one.
awk '
  function unescape(s) {
    gsub(/\\f[BIRP]/, "", s)
    gsub(/\\%/, "", s)
    gsub(/\\&/, "", s)
    gsub(/\\-/, "-", s)
    gsub(/\\\(dq/, "\"", s)
    gsub(/\\\(aq/, "\047", s)
    gsub(/\\\(bu/, "*", s)
    gsub(/\\e/, "\\", s)
    return s
  }
  # The arguments of a request line into arg[1..n]; returns n.
  function split_args(line,   n, i, c, quoted, current, open) {
    n = 0; quoted = 0; current = ""; open = 0
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "\"" && !quoted && !open) { quoted = 1; open = 1; continue }
      if (c == "\"" && quoted) { quoted = 0; continue }
      if (c == " " && !quoted) {
        if (open) { arg[++n] = current; current = ""; open = 0 }
        continue
      }
      current = current c; open = 1
    }
    if (open) arg[++n] = current
    return n
  }
  function emit(text) {
    if (tag && depth == 0 && section == "EXIT STATUS" && text ~ /^[0-9]+$/) code = text
    printf "%s\t%s\t%s\t%s\n", section, code, (tag && depth == 0) ? "T" : "", text
    tag = 0
  }
  BEGIN { section = ""; code = ""; depth = 0; tag = 0 }
  /^\.\\"/ { next }
  /^\./ {
    request = substr($1, 2)
    n = split_args(substr($0, length($1) + 2))
    if (request == "SH") {
      section = ""
      for (i = 1; i <= n; i++) section = section (i > 1 ? " " : "") arg[i]
      code = ""
      next
    }
    if (request == "TP" || request == "TQ") { tag = 1; next }
    if (request == "RS") { depth++; next }
    if (request == "RE") { depth--; next }
    if (request == "PP" || request == "IP") {
      if (depth == 0) code = ""
      next
    }
    if (request ~ /^(TH|SS|EX|EE|br)$/) next
    # The fallbacks of characters a device cannot draw say nothing.
    if (request == "if" && $0 ~ /\.char /) next
    if (request ~ /^(B|I|R|SM|SB)$/) {
      text = ""
      for (i = 1; i <= n; i++) text = text (i > 1 ? " " : "") unescape(arg[i])
      emit(text)
      next
    }
    if (request ~ /^(BR|RB|BI|IB|IR|RI)$/) {
      text = ""
      for (i = 1; i <= n; i++) text = text unescape(arg[i])
      emit(text)
      next
    }
    print "the manual uses ." request ", which this check does not read" > "/dev/stderr"
    unknown = 1
    next
  }
  { emit(unescape($0)) }
  END { exit unknown }
' "$page" >"$work/manual.tsv" || fail "the manual cannot be read"

# All the text of the lines the awk program (argument 1) picks, on one line,
# each run of blanks and tabs one blank.
manual_text() {
  awk -F '\t' "$1"' { print $4 }' "$work/manual.tsv" | tr '\t\n' '  ' | tr -s ' '
}
manual_text '1' >"$work/all.txt"

# One text in one piece of the manual: as it is (fixed), or as a pattern
# (pattern), its blanks and tabs squeezed as the manual's.
contains() {  # fixed|pattern TEXT FILE
  local how=$1 text=$2 file=$3
  text=$(tr '\t' ' ' <<<"$text" | tr -s ' ' | sed 's/^ //; s/ $//')
  [[ -z $text ]] && return 0
  if [[ $how == fixed ]]; then grep -qF -- "$text" "$file"; else grep -qE -- "$text" "$file"; fi
}

# --- The messages in the sources. Every text handed to the console or to an
# end, with its exit status when it ends the run: fatal_exit(N, "…") and the
# ends the phases return, run_failed(N, "…") and end_with(state, N, "…"),
# the start-up's refuse("…") (status 1) and the texts its helpers return for
# it (status 1), con_write_line, con_write_all and the skipped ranges'
# add_skip_text (anywhere), and printf formats (a conversion matches any
# word). What only the test build compiles (RAVELOG_FAULT_HOST) is left out.
# Printed as: status (- for none), fixed|pattern, text (C escapes resolved; \r\n and \n
# split a text into lines, each checked alone).
cd "$tree" || exit 1
sources=$(ls app/*.cc process/*.cc host/startup_*.cc host/command_tail_*.cc host/process_*.cc |
  grep -v '_test\.cc$')
for source in $sources; do
  case $source in
    app/settings.cc | host/command_tail_*.cc | host/process_*.cc) returns=1 ;;
    *) returns=0 ;;
  esac
  awk -v returns="$returns" '
    /^#if/ { if (skipping) skipping++; else if ($0 ~ /RAVELOG_FAULT_HOST/) skipping = 1 }
    /^#endif/ && skipping { skipping--; next }
    !skipping { text = text $0 "\n" }
    function literal_text(s) {  # the bytes of "…", C escapes resolved
      s = substr(s, 2, length(s) - 2)
      gsub(/\\r\\n|\\n/, "\n", s)
      gsub(/\\r/, "", s)
      gsub(/\\t/, "\t", s)
      gsub(/\\"/, "\"", s)
      gsub(/\\\\/, "\\", s)
      return s
    }
    function put(status, how, s,   n, i, piece) {
      n = split(literal_text(s), piece, "\n")
      for (i = 1; i <= n; i++) if (piece[i] ~ /[A-Za-z]/) printf "%s\t%s\t%s\n", status == "" ? "-" : status, how, piece[i]
    }
    # Each literal inside the first match of pattern in rest, over every match.
    function each(pattern, status, how, literals,   rest, call, one) {
      rest = text
      while (match(rest, pattern)) {
        call = substr(rest, RSTART, RLENGTH)
        rest = substr(rest, RSTART + RLENGTH)
        if (status == "N") {
          match(call, /[0-9]+/)
          status_here = substr(call, RSTART, RLENGTH)
        } else {
          status_here = status
        }
        while (match(call, literal)) {
          one = substr(call, RSTART, RLENGTH)
          call = substr(call, RSTART + RLENGTH)
          if (how == "pattern" && one !~ /%/) put(status_here, "fixed", one)
          else put(status_here, how, one)
          if (!literals) break
        }
      }
    }
    END {
      literal = "\"([^\"\\\\]|\\\\.)*\""
      # Adjacent literals are one.
      gsub(/"[ \t\n]+"/, "", text)
      each("(fatal_exit|run_failed|end_with)\\((state, *)?[0-9]+, *" literal, "N", "fixed", 0)
      each("refuse\\(" literal, "1", "fixed", 0)
      each("con_write_line\\(" literal, "", "fixed", 0)
      each("add_skip_text\\([^;]*;", "", "fixed", 1)
      each("con_write_all\\(\\{[^}]*\\}", "", "fixed", 1)
      each("snprintf\\([^;]*;", "", "pattern", 0)
      if (returns) each("return " literal, "1", "pattern", 0)
    }
  ' "$source"
done >"$work/messages.tsv"
cd - >/dev/null || exit 1

[[ $(wc -l <"$work/messages.tsv") -ge 20 ]] ||
  fail "found only $(wc -l <"$work/messages.tsv") message texts in the sources; the reading of them is broken"
grep -qF 'Wrong version of MORVEN for this logfile' "$work/messages.tsv" ||
  fail "the reading of the sources misses the messages of the ends"

while IFS=$'\t' read -r status how text; do
  if [[ $how == pattern ]]; then
    # A format: its conversions match any text, the rest is itself.
    text=$(sed -e 's/[][\.*^$(){}+?|/]/\\&/g' -e 's/%%/%/g' -e 's/%[-0-9]*l*[a-z]/.+/g' <<<"$text")
  fi
  contains "$how" "$text" "$work/all.txt" || {
    fail "the message \"$text\" is not in the manual"
    continue
  }
  if [[ $status != - ]]; then
    manual_text "\$2 == \"$status\"" >"$work/status.txt"
    contains "$how" "$text" "$work/status.txt" ||
      fail "the message \"$text\" is not under exit status $status in the manual"
  fi
done <"$work/messages.tsv"

# --- What real runs print: the usage run's console and --version's answer,
# line by line.
(cd "$work" && "$program" </dev/null >usage.txt 2>&1)
[[ $? -eq 1 ]] || fail "the usage run did not end with 1"
"$program" --version >"$work/version.txt" || fail "--version did not end with 0"
for answer in usage version; do
  while IFS= read -r line; do
    contains fixed "${line%$'\r'}" "$work/all.txt" ||
      fail "the line \"$line\" of the $answer run is not in the manual"
  done <"$work/$answer.txt"
done

# --- --help against the manual's entries.
"$program" --help >"$work/help.txt" || fail "--help did not end with 0"
tr -d '\r' <"$work/help.txt" >"$work/help_lf.txt"
# The entries of --help: "  WORD  what it does", the word up to two blanks,
# split at ", " as the manual's tags are ("-q, --quiet").
help_entries() {  # PATTERN
  grep -E "^  $1" "$work/help_lf.txt" | sed -e 's/^  //' -e 's/  .*//' -e 's/, /\n/g' | sort -u
}
help_options=$(help_entries '-')
help_settings=$(help_entries 'RAVELOG_')
help_codes=$(help_entries '[0-9]+  ')
[[ -n $help_options && -n $help_settings && -n $help_codes ]] ||
  fail "--help lists no options, settings or exit codes"
# The tags of the manual's top-level entries in a section, split at ", ".
manual_tags() {  # SECTION
  awk -F '\t' -v s="$1" '$1 == s && $3 == "T" { print $4 }' "$work/manual.tsv" |
    sed 's/, /\n/g' | sort -u
}
# Each option of --help has its entry in OPTIONS; the two that are no
# option of their own ("--", and "-" as the output) are told in its text, as
# words of their own ("-" is not the one in "--check").
manual_text '$1 == "OPTIONS"' >"$work/options.txt"
manual_tags OPTIONS >"$work/option_tags.txt"
while IFS= read -r option; do
  if [[ $option == -- || $option == - ]]; then
    grep -qE -- "(^|[^-=[:alnum:]])$option([^-=[:alnum:]]|\$)" "$work/options.txt" ||
      fail "the option $option of --help is not in the manual's OPTIONS"
  else
    grep -qxF -- "$option" "$work/option_tags.txt" ||
      fail "the option $option of --help has no entry in the manual's OPTIONS"
  fi
done <<<"$help_options"
while IFS= read -r tag; do
  grep -qxF -- "$tag" <<<"$help_options" ||
    fail "the manual's option $tag is not in --help"
done < <(manual_tags OPTIONS)

program_settings=$(cd "$tree" && grep -ho 'setting("RAVELOG_[A-Z_]*")' app/*.cc |
  grep -v RAVELOG_FAULTS | sed 's/setting("\(.*\)")/\1/' | sort -u)
manual_settings=$(manual_tags ENVIRONMENT)
[[ $help_settings == "$manual_settings" ]] ||
  fail "the settings of --help ($(echo $help_settings)) and of the manual ($(echo $manual_settings)) differ"
[[ $program_settings == "$manual_settings" ]] ||
  fail "the settings read ($(echo $program_settings)) and those of the manual ($(echo $manual_settings)) differ"

manual_codes=$(manual_tags 'EXIT STATUS' | grep -E '^[0-9]+$')
[[ $(sed 's/ .*//' <<<"$help_codes" | sort -u) == "$manual_codes" ]] ||
  fail "the exit codes of --help ($(echo $help_codes)) and of the manual ($(echo $manual_codes)) differ"

if ((failed)); then
  echo "manual: $failed failed"
  exit 1
fi
echo "manual: all $(wc -l <"$work/messages.tsv") message texts, the usage and version runs, \
$(wc -l <<<"$help_options") options, $(wc -l <<<"$help_settings") settings and \
$(wc -l <<<"$manual_codes") exit codes found"
