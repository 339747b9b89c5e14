#!/usr/bin/env bash
# Bytes that kdw2 sends to the terminal for the first screen, one Down, one
# PgDn and one viewer page (F3), on a generated log, counted with strace in
# an 80 x 25 tmux session with TERM=xterm-256color.
# Usage: bench/terminal_bytes.sh [build-dir] [days]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
days=${2:-30}
work=$(mktemp -d /tmp/kdw-bytes-XXXXXX)
socket=kdw-bytes-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/kdw2-sample-log" --days "$days" "$work/orvex.log"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$work' && TERM=xterm-256color LANG=C.UTF-8 strace -qq -e trace=write -e signal=none -o trace.txt '$build/kdw2' orvex.log; sleep 5"

written() { awk '/^write\(1,/ { n += $NF } END { print n + 0 }' "$work/trace.txt" 2>/dev/null || echo 0; }
# Waits until kdw2 has written nothing for 0.4 s.
settle() {
  local before=-1 now
  now=$(written)
  while [ "$now" != "$before" ]; do
    before=$now
    sleep 0.4
    now=$(written)
  done
  echo "$now"
}

sleep 0.5
first=$(settle)
tmux -L "$socket" send-keys Down
down=$(settle)
tmux -L "$socket" send-keys PgDn
pgdn=$(settle)
tmux -L "$socket" send-keys F3
viewer=$(settle)
tmux -L "$socket" send-keys Down
viewerDown=$(settle)
tmux -L "$socket" send-keys Escape Escape

printf 'log: %s days\n' "$days"
printf '%-22s %8s bytes\n' "first screen" "$first" "Down" $((down - first)) "PgDn" $((pgdn - down)) \
  "F3 (viewer page)" $((viewer - pgdn)) "Down in the viewer" $((viewerDown - viewer))
