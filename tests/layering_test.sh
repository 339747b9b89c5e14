#!/usr/bin/env bash
# The include lines of src/ keep the layers: app over views and purge, views over log and
# screen, purge over log and screen, log and screen blind to each other and to what is above
# them, and curses named only by the sources of
# src/screen (never by a header, so that no other folder gets it through one); and no
# process-wide getter of the log's state. Prints each line that breaks a rule.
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
forbid log "" '"(screen|views|purge|app)/' "src/log reaches up or across"
forbid screen "" '"(log|views|purge|app)/' "src/screen reaches up or across"
forbid views "" '"(purge|app)/' "src/views reaches up or across"
forbid purge "" '"(views|app)/' "src/purge reaches up or across"

# The log's state is the log model's, handed to whoever reads it: no process-wide getter of the
# stream, the day table, the session table or the line filter comes back.
getters=$(grep -rnE '\b(dayTable|dayCount|sessionTable|lineFilter|logStream|logStreamName)[[:space:]]*\(\)' \
  "$src" || true)
if [ -n "$getters" ]; then
  echo "a process-wide getter of the log's state:"
  echo "$getters"
  broken=1
fi

[ "$broken" -eq 0 ] && echo "the layers hold"
exit "$broken"
