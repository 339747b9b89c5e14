#!/usr/bin/env bash
# Peak resident memory of kdw2 on hostile days: to its first screen, then after the session
# report (Enter on the first session), the raw log viewer (F3) and a PgDn in each.
#
#   bash bench/memory_days.sh [BUILD_DIR]
#
# BUILD_DIR (build by default) holds kdw2 and kdw2-sample-log. kdw2 runs in a detached tmux
# session of 80 x 25; the figure is VmHWM of /proc/PID/status, read once kdw2 has drawn each
# picture. The logs are written for today into /tmp once and reused: BIG_LINES sets the lines
# of the big day (20,000,000 by default, about 1.1 GB), SESSIONS the one-line sessions
# (117,000), LONG_MB the length of the very long line (100).
set -euo pipefail
# The full pass is measured: a kept index would make every run after the first a warm start.
export KDW2_CACHE=off
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
kdw=$build/kdw2
gen=$build/kdw2-sample-log
sessions=${SESSIONS:-117000}
longMb=${LONG_MB:-100}
bigLines=${BIG_LINES:-20000000}
today=$(date +%d/%m/%y)
stamp=${today//\//}
work=$(mktemp -d /tmp/kdw-memory-XXXXXX)
socket=kdw-memory-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# A log made once by the command after its name, kept in /tmp for later runs.
made() {
  local log=$1
  shift
  if [ ! -s "$log" ]; then
    "$@" >"$log.part" || { rm -f "$log.part"; echo "could not write $log" >&2; exit 1; }
    mv "$log.part" "$log"
  fi
  echo "$log"
}
oneLineSessions() {  # $sessions Human calls, one a line, and a call to open the report on
  printf '%s 00:00:00 [1,ABC] Event started\r\n' "$today"
  printf '%s 00:00:01 [1,ABC] Incoming call: CONNECT 33600\r\n' "$today"
  printf '%s 00:00:02 [1,ABC] Done, remote, 00:00:01, 0/0, 0/0\r\n' "$today"
  awk -v n="$sessions" -v d="$today" 'BEGIN {
    for (i = 0; i < n; ++i)
      printf "%s %02d:%02d:%02d [1,ABC] Human call\r\n", d, i / 3600 % 24, i / 60 % 60, i % 60
  }'
}
longCall() {  # a call across a Mailer line of $longMb MB
  printf '%s 00:00:00 [1,ABC] Event started\r\n' "$today"
  printf '%s 10:00:00 [2,ABC] Incoming call: CONNECT 33600\r\n' "$today"
  printf '%s 10:00:01 [2,ABC] Mailer: ' "$today"
  head -c $((longMb * 1000000)) /dev/zero | tr '\0' 'M'
  printf '\r\n%s 10:00:02 [2,ABC] Done, remote, 00:00:02, 1/1, 10/10\r\n' "$today"
}
longSessions() {  # a call, then a line of $longMb MB read in pieces that each hold a session
  printf '%s 00:00:00 [1,ABC] Event started\r\n' "$today"
  printf '%s 10:00:00 [2,ABC] Incoming call: CONNECT 33600\r\n' "$today"
  printf '%s 10:00:01 [2,ABC] Done, remote, 00:00:02, 1/1, 10/10\r\n' "$today"
  # Pieces of 1023 bytes: each holds the date and a one-line session's word.
  local piece="$today 10:00:03 [2,ABC] Human call "
  awk -v p="$piece" -v n=$((longMb * 1000000 / ${#piece})) \
    'BEGIN { s = p; for (i = 1; i < 64; ++i) s = s p; for (i = 0; i < n / 64; ++i) printf "%s", s }'
  printf '\r\n'
}
# The generator writes at most 10,000,000 lines a day: two runs of today make one day.
bigDay() {
  # It opens its output anew, so it writes into a pipe, not over the file.
  "$gen" --days 1 --lines $((bigLines / 2)) --seed 1 /dev/stdout | cat
  "$gen" --days 1 --lines $((bigLines - bigLines / 2)) --seed 2 /dev/stdout | tail -n +2
}

sampleDays() { "$gen" --days 14 --lines 15000 --seed 1 /dev/stdout | cat; }

tmx() { tmux -L "$socket" "$@"; }
# Waits (10 min at most) until the screen holds $1 and kdw2 has been quiet for a moment.
waitFor() {
  local deadline=$((SECONDS + 600)) before=''
  while [ $SECONDS -lt $deadline ]; do
    local now
    now=$(tmx capture-pane -p -t m 2>/dev/null || true)
    if grep -qF -- "$1" <<<"$now" && [ "$now" = "$before" ]; then return 0; fi
    before=$now
    sleep 0.3
  done
  echo "timed out waiting for '$1'" >&2
  return 1
}
hwm() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }

# One row: the log's size, then peak KiB to the first screen, after the report and a PgDn in
# it, and after the raw log viewer and a PgDn in it.
measure() {
  local label=$1 log=$2 pid first report raw
  tmx -f /dev/null new-session -d -s m -x 80 -y 25 \
    "cd '$work' && exec env TERM=xterm-256color '$kdw' '$log'"
  pid=$(tmx display-message -p -t m '#{pane_pid}')
  waitFor '╘'
  first=$(hwm "$pid")
  tmx send-keys -t m Enter
  waitFor '╚'
  tmx send-keys -t m PgDn
  sleep 0.5
  waitFor '╚'
  report=$(hwm "$pid")
  tmx send-keys -t m Escape
  waitFor '╘'
  tmx send-keys -t m F3
  waitFor '╚'
  tmx send-keys -t m PgDn
  sleep 0.5
  waitFor '╚'
  raw=$(hwm "$pid")
  tmx send-keys -t m Escape
  waitFor '╘'
  tmx send-keys -t m Escape
  tmx kill-server 2>/dev/null || true
  printf '| %s | %s MB | %s | %s | %s |\n' "$label" $(($(stat -c %s "$log") / 1000000)) \
    "$first" "$report" "$raw"
}

# The day's first line opens no session: the loader reads the lines after it.
printf '%s 00:00:00 [1,ABC] Event started\r\n' "$today" >"$work/one.log"
printf '%s 00:00:01 [1,ABC] Incoming call: CONNECT 33600\r\n' "$today" >>"$work/one.log"
printf '%s 00:00:02 [1,ABC] Done, remote, 00:00:01, 0/0, 0/0\r\n' "$today" >>"$work/one.log"
small=$(made "/tmp/kdw-memory-sample-$stamp.log" sampleDays)
calls=$(made "/tmp/kdw-memory-calls-$sessions-$stamp.log" oneLineSessions)
longCallLog=$(made "/tmp/kdw-memory-long-call-$longMb-$stamp.log" longCall)
longSessionsLog=$(made "/tmp/kdw-memory-long-sessions-$longMb-$stamp.log" longSessions)
big=$(made "/tmp/kdw-memory-big-$bigLines-$stamp.log" bigDay)

echo "Peak resident memory of kdw2 (VmHWM, KiB), measured $(date -u '+%Y-%m-%d %H:%M UTC'):"
echo
echo "| day | log | first screen | + report, PgDn | + raw log, PgDn |"
echo "|---|---|---|---|---|"
measure "start-up alone (a log of one call)" "$work/one.log"
measure "a realistic day (15,000 lines, about 1000 sessions)" "$small"
measure "$sessions one-line sessions" "$calls"
measure "a call across a line of $longMb MB" "$longCallLog"
measure "a line of $longMb MB read as one-line sessions" "$longSessionsLog"
measure "a big day ($bigLines lines)" "$big"
