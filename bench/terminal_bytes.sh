#!/usr/bin/env bash
# Bytes that kdw2 sends to the terminal for the first screen, one Down, one PgDn, one viewer
# page (F3) and one Down in the viewer, on a generated log ending today, counted on an
# 80 x 25 pty with TERM=xterm-256color by kdw2-first-screen (bench/first_screen_time.cpp).
# bench/run-all.sh reports the same counts beside the other figures.
#
#   bench/terminal_bytes.sh [BUILD_DIR] [DAYS]
set -euo pipefail
# The full pass is measured: a kept index would make every run after the first a warm start.
export KDW2_CACHE=off
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
days=${2:-30}
cmake --build "$build" --target kdw2 kdw2-sample-log kdw2-first-screen >/dev/null
work=$(mktemp -d /tmp/kdw-bytes-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/kdw2-sample-log" --days "$days" --lines 2000 --seed 1 "$work/orvex.log" >/dev/null
line=$("$build/bench/kdw2-first-screen" screen --rounds 1 "$build/kdw2" "$work/orvex.log")
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$line"; }

printf 'log: %s days of 2000 lines\n' "$days"
printf '%-22s %8s bytes\n' "first screen" "$(field first_screen_bytes)" "Down" "$(field down_bytes)" \
  "PgDn" "$(field pgdn_bytes)" "F3 (viewer page)" "$(field f3_bytes)" \
  "Down in the viewer" "$(field viewer_down_bytes)"
