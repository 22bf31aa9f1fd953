#!/usr/bin/env bash
# completion-test.sh BIN_DIR COMPLETION: the bash completion offers for "-" exactly the options
# each program's --help lists, the fixed values of --format, geodata files (*.dat in any case) and
# folders for FILE, and folders alone for --world.
# bash-completion's helpers are not written for set -u or set -e.
set -o pipefail
bin=$1
source /usr/share/bash-completion/bash_completion
source "$2"

failures=0
# expect WHAT EXPECTED ACTUAL: both are sorted lines.
expect() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1"
    diff <(echo "$2") <(echo "$3") | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

# The completions of the command line "$@", whose last word is the one being completed. Words
# are as bash splits them: "--format=p" is "--format" "=" "p".
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_LINE=${COMP_LINE// = /=}
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vardok_complete "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# The options --help lists: the leading words of each line that starts with "  -", up to the
# first that is not an option ("-o,--output MAP.png", "-h, --help"); "--" is no option.
help_options() {
  "$bin/$1" --help |
    awk '/^  -/ { n = split($0, w, /[ ,]+/); for (i = 2; i <= n && w[i] ~ /^-/; i++) print w[i] }' |
    grep -vx -- -- | LC_ALL=C sort
}

for program in vardok-viewer geodata-info geodata-map geodata-diff geodata-export \
  make-sample-geodata; do
  options=$(help_options "$program")
  [[ -n $options ]] || { echo "FAIL: no options in $program --help"; failures=$((failures + 1)); }
  expect "$program: options" "$options" "$(complete_words "$program" -)"
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir world
touch 20_18_conv.dat UPPER.DAT Mixed.Dat notes.txt picture.png -- -odd.dat
expect "geodata-export --format" $'glb\nply\npng' "$(complete_words geodata-export --format '')"
expect "geodata-export --format=p" $'ply\npng' "$(complete_words geodata-export --format = p)"
geodata=$'-odd.dat\n20_18_conv.dat\nMixed.Dat\nUPPER.DAT\nworld'
expect "geodata-info FILE" "$geodata" "$(complete_words geodata-info '')"
expect "vardok-viewer FILE" "$geodata" "$(complete_words vardok-viewer '')"
expect "vardok-viewer --world" world "$(complete_words vardok-viewer --world '')"
expect "make-sample-geodata --world" world "$(complete_words make-sample-geodata --world '')"
expect "geodata-map -o" $'picture.png\nworld' "$(complete_words geodata-map -o '')"
expect "geodata-diff OLD" "$geodata" "$(complete_words geodata-diff '')"
# --edit takes five numbers, then files again.
expect "make-sample-geodata --edit X Y I0..I1" "" \
  "$(complete_words make-sample-geodata --edit 20 18 0..9 '')"
expect "make-sample-geodata after --edit's five" "$geodata" \
  "$(complete_words make-sample-geodata --edit 20 18 0..9 0..9 5 '')"
expect "geodata-info after --" -odd.dat "$(complete_words geodata-info -- -)"

if ((failures > 0)); then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "completions match every program's --help"
