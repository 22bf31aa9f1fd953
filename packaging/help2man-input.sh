#!/usr/bin/env bash
# Runs $VARDOK_PROGRAM with the one option help2man gives (--help or --version) and prints what
# it prints, as help2man reads it. vardok-viewer's usage starts "usage:", with its further forms
# on lines of their own below the first and their wrapped parts indented deeper; help2man takes
# a synopsis only from "Usage:" and "  or:" lines, one form a line.
set -euo pipefail
"$VARDOK_PROGRAM" "$1" | awk '
  NR == 1 && sub(/^usage: /, "Usage: ") { usage = 1; form = $0; next }
  usage && /^$/ { print form; usage = 0 }
  usage && /^       [^ ]/ { print form; sub(/^ +/, ""); form = "  or: " $0; next }
  usage { sub(/^ +/, ""); form = form " " $0; next }
  { print }'
