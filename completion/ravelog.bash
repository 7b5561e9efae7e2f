# bash completion for ravelog: the options wherever they stand among the
# names (up to "--"), the formats after --format, existing file names
# whatever their case (the program finds them so) and "-" for the names (two,
# one after --check), file names and "-" (standard output) after --report;
# the value after --since, --until, -n and --newest is the user's to type.
# Installed as share/bash-completion/completions/ravelog, where
# bash-completion loads it the first time ravelog is completed; works alone
# too (`source` it).

# The files and folders whose names begin with the last part of $1 without
# regard to case, the folders before it as typed, added to COMPREPLY.
_ravelog_names() {
  local cur=$1 folder= name
  [[ $cur == */* ]] && folder=${cur%/*}/
  while IFS= read -r name; do
    [[ ${name,,} == "${cur,,}"* ]] && COMPREPLY+=("$name")
  done < <(compgen -f -- "$folder")
}

_ravelog() {
  local formats="text utf8 jsonl csv"
  # bash splits "--format=csv" and "--report=FILE" at "=" (COMP_WORDBREAKS): join them again, so
  # words holds the command line as ravelog sees it.
  local -a words=()
  local i w cword=0
  for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
    w=${COMP_WORDS[i]}
    if ((${#words[@]} > 1)) && [[ ($w == = && ${words[-1]} =~ ^--(format|since|until|newest|report)$) ||
      ${words[-1]} =~ ^--(format|since|until|newest|report)=$ ]]; then
      words[-1]+=$w
    else
      words+=("$w")
    fi
    ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
  done
  local cur=${words[cword]}
  COMPREPLY=()

  # What the words before this one are: options wherever they stand until
  # "--", names the others ("-" among them).
  local options=1 names=0 check=0 format_next=0 value_next=0 report_next=0
  for ((i = 1; i < cword; i++)); do
    w=${words[i]}
    if ((format_next || value_next || report_next)); then
      format_next=0 value_next=0 report_next=0
      continue
    fi
    if ((options)); then
      case $w in
        --) options=0; continue ;;
        --format) format_next=1; continue ;;
        --report) report_next=1; continue ;;
        --since | --until | --newest) value_next=1; continue ;;
        --check) check=1; continue ;;
        --*) continue ;;
      esac
      # A word of one dash is short options, its first n taking the rest of
      # the word or, when it is last, the next word.
      if [[ $w == -?* ]]; then
        [[ $w =~ ^-[^n]*n$ ]] && value_next=1
        continue
      fi
    fi
    names=$((names + 1))
  done

  if ((format_next)); then
    COMPREPLY=($(compgen -W "$formats" -- "$cur"))
    return
  fi
  ((value_next)) && return  # a time or a count
  if ((report_next)); then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
    [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
    return
  fi
  if ((options)) && [[ $cur == --format=* ]]; then
    COMPREPLY=($(compgen -P --format= -W "$formats" -- "${cur#--format=}"))
    # What bash replaces is only the text after the last "=" when it splits
    # words there (the word "=" itself included).
    local raw=${COMP_WORDS[COMP_CWORD]}
    [[ $COMP_WORDBREAKS == *=* ]] && raw=${raw##*=}
    local before=${cur:0:${#cur}-${#raw}}
    COMPREPLY=("${COMPREPLY[@]#"$before"}")
    return
  fi
  if ((options)) && [[ $cur == --report=* ]]; then
    COMPREPLY=($(compgen -P --report= -f -- "${cur#--report=}"))
    [[ $cur == --report= || $cur == --report=- ]] && COMPREPLY+=(--report=-)
    local raw=${COMP_WORDS[COMP_CWORD]}
    [[ $COMP_WORDBREAKS == *=* ]] && raw=${raw##*=}
    local before=${cur:0:${#cur}-${#raw}}
    COMPREPLY=("${COMPREPLY[@]#"$before"}")
    return
  fi
  if ((options)) && [[ $cur == -* ]]; then
    local offered="--resync --format= --check --oldest-first --since= --until= --newest= --report="
    offered+=" --quiet --replace --help --version -- -n -q -h -V"
    COMPREPLY=($(compgen -W "$offered" -- "$cur"))
    [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
  fi
  # After the names only options are read.
  ((names >= (check ? 1 : 2))) && return
  # File names, after any option offered above (a file may start with "-");
  # shown and quoted as file names when they are all there is.
  ((${#COMPREPLY[@]})) || compopt -o filenames 2>/dev/null
  # "-" is a name too: standard input as the input, standard output as the
  # output.
  [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
  _ravelog_names "$cur"
} && complete -F _ravelog ravelog
