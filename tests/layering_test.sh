#!/usr/bin/env bash
# The include lines of src/ keep the layers: app over views over log and screen, log and screen
# blind to each other and to what is above them, and curses named only by the sources of
# src/screen (never by a header, so that no other folder gets it through one). Prints each line
# that breaks a rule.
#
#   bash tests/layering_test.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}/src
broken=0

# Reports the include lines of the files under src/$1 (with grep's -r options in $2) that match $3.
forbid() {
  local where=$1 files=$2 pattern=$3 why=$4 found
  # shellcheck disable=SC2086 # $files is a list of grep options
  found=$(grep -rnE $files "^[[:space:]]*#[[:space:]]*include[[:space:]]*$pattern" \
    "$src${where:+/$where}" || true)
  if [ -n "$found" ]; then
    echo "$why:"
    echo "$found"
    broken=1
  fi
}

curses='[<"](n?cursesw?/)?(n?curses|term|ncursesw?|panel|form|menu)\.h[>"]'
forbid "" "--include=*.h" "$curses" "curses in a header"
forbid "" "--include=*.cpp --exclude-dir=screen" "$curses" "curses outside src/screen"
forbid log "" '"(screen|views|app)/' "src/log reaches up or across"
forbid screen "" '"(log|views|app)/' "src/screen reaches up or across"
forbid views "" '"app/' "src/views reaches up"

[ "$broken" -eq 0 ] && echo "the layers hold"
exit "$broken"
