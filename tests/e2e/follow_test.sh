#!/usr/bin/env bash
# Follow mode in the real binary: a call that a writer appends appears without a key with the
# bar on it, F turns the mode off until F9, and a rotated log is followed to the new file.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
# call TIME NUMBER: one incoming call of station NUMBER.
call() {
  logline "$today" "$1" 1 "Incoming call: CONNECT 33600/V34"
  logline "$today" "$1" 1 "Session with 2:5020/$2 Station $2"
  logline "$today" "$1" 1 "Done, 2:5020/$2, 00:01:10, 2/1, 1234/56"
}
{
  logline "$today" 00:00:01 1 "Event start"
  logline "$today" 00:00:02 1 "Stat: today"
  call 07:00:00 1
  call 08:00:00 2
} > "$WORK/orvex.log"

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
run_in_shell "'$KDW' --follow orvex.log"
wait_for "Station 2"
expect_contains "the marker" "┴──[Follow]──────┘" "$(row 14)"
keys Down
wait_for "[002/002]"

call 09:00:00 3 >> "$WORK/orvex.log"
shows_within "[003/003]" 1000
expect_contains "the new call's row" "Station 3" "$(row 5)"
[ "$(bar_codes 5)" != "$(bar_codes 4)" ] || fail "the bar is not on the new call"

keys F
wait_gone "[Follow]"
expect_eq "the bottom frame without the marker" \
  "└──┴────────┴──────────────────────────────┴────────┴─────────┴────────────────┘" "$(row 14)"
call 10:00:00 4 >> "$WORK/orvex.log"
sleep 1.5
expect_contains "no new call while the mode is off" "[003/003]" "$(row 0)"
keys F9
wait_for "[004/001]"

# A rotation: the log renamed and a new one started under its name.
keys F
wait_for "[Follow]"
mv "$WORK/orvex.log" "$WORK/orvex.log.1"
{
  logline "$today" 11:00:00 1 "Event start"
  logline "$today" 11:00:01 1 "Stat: rotated"
  call 11:30:00 5
} > "$WORK/orvex.log"
shows_within "[001/001]" 1000
expect_contains "the new file's call" "Station 5" "$(row 3)"
call 12:00:00 6 >> "$WORK/orvex.log"
shows_within "[002/" 1000
expect_contains "the new file is followed on" "Station 6" "$(row 4)"

keys Escape
expect_eq "status" 0 "$(wait_status)"
finish
