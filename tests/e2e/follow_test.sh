#!/usr/bin/env bash
# Follow mode in the real binary: a call that a writer appends appears without a key with the
# bar on it, F turns the mode off until F9, a rotated or replaced log is followed to the new file
# with the bar on its newest call, and so is a log whose directory is removed and made again.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
# call TIME NUMBER: one incoming call of station NUMBER.
call() {
  logline "$today" "$1" 1 "Incoming call: CONNECT 33600/V34"
  logline "$today" "$1" 1 "Session with 2:5020/$2 Station $2"
  logline "$today" "$1" 1 "Done, 2:5020/$2, 00:01:10, 2/1, 1234/56"
}
# fresh_log TEXT NUMBER...: a new log of today, its first lines naming TEXT, a call a NUMBER.
fresh_log() {
  local text=$1 n
  shift
  logline "$today" 00:00:01 1 "Event start"
  logline "$today" 00:00:02 1 "Stat: $text"
  for n in "$@"; do call "$(printf '%02d:30:00' "$n")" "$n"; done
}
# The log lies in a directory of its own, which the test removes and makes again.
mkdir "$WORK/logs"
log=$WORK/logs/orvex.log
fresh_log today 7 8 > "$log"

# Milliseconds until the screen shows the text, at most $2 ms; fails past that.
shows_within() {
  local text=$1 limit=$2 start now
  start=$(date +%s%3N)
  until screen | grep -qF -- "$text"; do
    now=$(date +%s%3N)
    if [ $((now - start)) -gt "$limit" ]; then
      fail "the screen did not show '$text' within $limit ms"
      screen >&2
      return 1
    fi
    sleep 0.02
  done
}

start_shell
run_in_shell "'$KDW' --follow logs/orvex.log"
wait_for "Station 8"
expect_contains "the marker" "┴──[Follow]──────┘" "$(row 14)"
keys Down
wait_for "[002/002]"

call 09:00:00 9 >> "$log"
shows_within "[003/003]" 1000
expect_contains "the new call's row" "Station 9" "$(row 5)"
[ "$(bar_codes 5)" != "$(bar_codes 4)" ] || fail "the bar is not on the new call"

keys F
wait_gone "[Follow]"
expect_eq "the bottom frame without the marker" \
  "└──┴────────┴──────────────────────────────┴────────┴─────────┴────────────────┘" "$(row 14)"
call 10:00:00 10 >> "$log"
sleep 1.5
expect_contains "no new call while the mode is off" "[003/003]" "$(row 0)"
keys F9
wait_for "[004/001]"

# A rotation: the log renamed and a new one started under its name. The bar stood on the first
# call; it goes to the new file's newest.
keys F
wait_for "[Follow]"
mv "$log" "$log.1"
fresh_log rotated 11 12 > "$log"
shows_within "[002/002]" 1000
expect_contains "the new file's newest call" "Station 12" "$(row 4)"
call 13:00:00 13 >> "$log"
shows_within "[003/003]" 1000
expect_contains "the new file is followed on" "Station 13" "$(row 5)"

# Replaced in place, longer than it was, with the bar away from the last call.
keys Up Up
wait_for "[003/001]"
fresh_log replaced 14 15 16 17 > "$log"
shows_within "[004/004]" 1000
expect_contains "the replaced log's newest call" "Station 17" "$(row 6)"

# The log's directory removed: the list stays as it was until a log stands at the name again,
# which is then read from its start and followed on.
rm -r "$WORK/logs"
sleep 1.5
expect_contains "the list while the log is gone" "[004/004]" "$(row 0)"
mkdir "$WORK/logs"
fresh_log remade 18 19 20 > "$log"
wait_for "[003/003]" 5
expect_contains "the made-again log's first call" "Station 18" "$(row 3)"
expect_contains "the made-again log's newest call" "Station 20" "$(row 5)"
call 21:00:00 21 >> "$log"
shows_within "[004/004]" 1000
expect_contains "the made-again log is followed on" "Station 21" "$(row 6)"

keys Escape
expect_eq "status" 0 "$(wait_status)"
finish
