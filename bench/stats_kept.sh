#!/usr/bin/env bash
# The call statistics with and without the kept index and totals, beside wc -l of the same log,
# and F2's peak memory beside the main screen's:
#
#   bash bench/stats_kept.sh [BUILD_DIR] LOG...   # build-bench by default; ROUNDS (7)
#
# For each log: `kdw2 --stats` with nothing kept (KDW2_CACHE=off: the count in the index pass),
# with the kept index and totals of an unchanged log, and after one call appended to a copy of
# the log (each round appends one); then kdw2 on the log in a detached tmux session of 80 x 25,
# VmHWM of /proc/PID/status on the main screen, after F2 and after a second F2, first with
# nothing kept and then with the totals that --stats kept. Times are from fork to exit, best and
# median of the rounds; the ratios use the best ones. Builds nothing: kdw2 and
# kdw2-first-screen must be in BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$(realpath "$1"); shift; fi
[ $# -gt 0 ] || { echo "usage: bash bench/stats_kept.sh [BUILD_DIR] LOG..." >&2; exit 2; }
kdw=$build/kdw2
timer=$build/bench/kdw2-first-screen
rounds=${ROUNDS:-7}
work=$(mktemp -d /tmp/kdw-stats-kept-XXXXXX)
socket=kdw-stats-kept-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

field() { sed -E "s/.*$1=([0-9.]+).*/\\1/" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

# The command's best and median over `rounds` runs, each timed alone after one call was
# appended to $copy.
afterAppend() {
  local i times=()
  for ((i = 0; i < rounds; ++i)); do
    printf '%s 23:59:%02d [1,ABC] Human call\r\n' "$(date +%d/%m/%y)" "$((i % 60))" >>"$copy"
    times+=("$(field best "$("$timer" exec --rounds 1 --out "$work/out" -- "$@")")")
  done
  printf '%s\n' "${times[@]}" | sort -n |
    awk '{ t[NR] = $1 } END { printf "best=%s median=%s\n", t[1], t[int((NR + 1) / 2)] }'
}

tmx() { tmux -L "$socket" "$@"; }
waitFor() {
  local deadline=$((SECONDS + 300))
  while [ $SECONDS -lt $deadline ]; do
    tmx capture-pane -p -t m 2>/dev/null | grep -qF -- "$1" && { sleep 0.5; return 0; }
    sleep 0.2
  done
  echo "kdw2 never showed '$1'" >&2
  exit 1
}
hwm() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }
# The main screen, F2 and a second F2: three peaks in KiB.
f2Peaks() {
  tmx new-session -d -s m -x 80 -y 25 "cd '$work' && env $1 '$kdw' '$2'"
  waitFor "[All]"
  local pid
  pid=$(pgrep -n -f "^$kdw $2" || tmx list-panes -t m -F '#{pane_pid}')
  local main f2 again
  main=$(hwm "$pid")
  tmx send-keys -t m F2
  waitFor "Calls of"
  f2=$(hwm "$pid")
  tmx send-keys -t m Escape
  waitFor "[All]"
  tmx send-keys -t m F2
  waitFor "Calls of"
  again=$(hwm "$pid")
  tmx kill-server 2>/dev/null || true
  echo "$main / $f2 / $again"
}

echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds"
echo
echo "| log | wc -l | --stats, nothing kept | kept, log unchanged | after one call appended | cold / wc -l | kept / wc -l | appended / wc -l |"
echo "|---|---|---|---|---|---|---|---|"
for log in "$@"; do
  cache=$work/cache
  rm -rf "$cache"
  wc=$("$timer" exec --rounds "$rounds" --out "$work/out" -- wc -l "$log")
  cold=$("$timer" exec --rounds "$rounds" --out "$work/out" -- env KDW2_CACHE=off "$kdw" --stats "$log")
  XDG_CACHE_HOME=$cache "$kdw" --stats "$log" >/dev/null
  warm=$(XDG_CACHE_HOME=$cache "$timer" exec --rounds "$rounds" --out "$work/out" -- "$kdw" --stats "$log")
  copy=$work/copy.log
  cp "$log" "$copy"
  XDG_CACHE_HOME=$cache "$kdw" --stats "$copy" >/dev/null
  appended=$(XDG_CACHE_HOME=$cache afterAppend "$kdw" --stats "$copy")
  rm -f "$copy"
  w=$(field best "$wc")
  echo "| $(basename "$log"), $(($(stat -c %s "$log") / 1000000)) MB |" \
    "$w / $(field median "$wc") | $(field best "$cold") / $(field median "$cold") |" \
    "$(field best "$warm") / $(field median "$warm") |" \
    "$(field best "$appended") / $(field median "$appended") |" \
    "$(ratio "$(field best "$cold")" "$w") | $(ratio "$(field best "$warm")" "$w") |" \
    "$(ratio "$(field best "$appended")" "$w") |"
done
echo
echo "Peak memory, KiB (VmHWM: the main screen / after F2 / after a second F2):"
echo
echo "| log | nothing kept | with the kept totals |"
echo "|---|---|---|"
for log in "$@"; do
  cache=$work/cache
  rm -rf "$cache"
  off=$(f2Peaks KDW2_CACHE=off "$log")
  XDG_CACHE_HOME=$cache "$kdw" --stats "$log" >/dev/null
  kept=$(f2Peaks "XDG_CACHE_HOME=$cache" "$log")
  echo "| $(basename "$log") | $off | $kept |"
done
