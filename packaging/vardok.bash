# Bash completion for vardok-viewer and the geodata tools: their options, the values an option
# takes from a fixed list, geodata files (*.dat, in any case) for FILE and folders for --world. The
# same file is installed under each program's name, so whichever program is completed first loads
# it for all.

# The options each program lists under --help ("--" aside).
_vardok_options() {
  case $1 in
    vardok-viewer)
      echo --watch --world --screenshot --size --orbit --goto --exaggerate --walk --no-hud -h --help \
        --version ;;
    geodata-info) echo --json --blocks -h --help --version ;;
    geodata-map)
      echo -o --output --px-per-block --json --no-marks --tiles --force --diff -h --help --version ;;
    geodata-diff) echo --json --blocks -h --help --version ;;
    geodata-export) echo -o --output --format --mesh --water -h --help --version ;;
    make-sample-geodata)
      echo --region --seed --world --regions --defects --force --edit -h --help --version ;;
  esac
}

# Geodata files, ".dat" in any case, and folders.
_vardok_geodata_files() {
  _filedir '[dD][aA][tT]'
}

_vardok_complete() {
  # -s: "--format=gl" completes as "--format gl" does.
  local cur prev words cword split
  _init_completion -s || return
  local program=${1##*/}

  # After "--" every word is a file.
  local i
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} == -- ]]; then
      _vardok_geodata_files
      return
    fi
  done

  case $program:$prev in
    *:--world) _filedir -d; return ;;
    vardok-viewer:--screenshot | geodata-map:-o | geodata-map:--output) _filedir png; return ;;
    geodata-export:-o | geodata-export:--output) _filedir '@(glb|ply|png)'; return ;;
    geodata-export:--format) COMPREPLY=($(compgen -W 'glb ply png' -- "$cur")); return ;;
    geodata-export:--mesh) COMPREPLY=($(compgen -W 'ground water' -- "$cur")); return ;;
    geodata-map:--px-per-block) COMPREPLY=($(compgen -W '1/4 1/2 1 2 4' -- "$cur")); return ;;
    geodata-map:--tiles) _filedir -d; return ;;
    vardok-viewer:--exaggerate) COMPREPLY=($(compgen -W '1 2 4 8 16' -- "$cur")); return ;;
    # Numbers to type: nothing to offer.
    vardok-viewer:--size | vardok-viewer:--orbit | vardok-viewer:--goto | vardok-viewer:--walk)
      return ;;
    make-sample-geodata:--seed | make-sample-geodata:--region | make-sample-geodata:--regions)
      return ;;
  esac
  # --region X Y and --regions X0..X1 Y0..Y1 take two words, --edit X Y I0..I1 J0..J1 DH five.
  if [[ $program == make-sample-geodata && $cword -ge 2 &&
    ${words[cword - 2]} == --region?(s) ]]; then
    return
  fi
  if [[ $program == make-sample-geodata ]]; then
    for ((i = cword - 4; i < cword; i++)); do
      ((i >= 1)) && [[ ${words[i]} == --edit ]] && return
    done
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_vardok_options "$program")" -- "$cur"))
    return
  fi
  _vardok_geodata_files
}

complete -F _vardok_complete vardok-viewer geodata-info geodata-map geodata-diff geodata-export \
  make-sample-geodata
