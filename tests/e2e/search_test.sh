#!/usr/bin/env bash
# Search in the real binary: / in the raw log viewer moves the found line to the top, / on
# the main screen with an address that called 30 days ago moves the shown day and the bar, and
# ? from there goes forward to the next day.
source "$(dirname "$0")/lib.sh"

{
  for d in $(seq 30 -1 0); do
    day=$(date -d "$d days ago" +%d/%m/%y)
    logline "$day" 00:00:01 1 "Event start"
    logline "$day" 00:00:02 1 "Stat: day $d"
    system="2:5020/$d Station $d"
    [ "$d" -eq 30 ] && system="2:463/30 Far Node"
    logline "$day" 10:00:00 1 "Incoming call: CONNECT 33600/V34"
    logline "$day" 10:00:00 1 "Session with $system"
    logline "$day" 10:00:00 1 "System: ${system#* } BBS"
    logline "$day" 10:00:00 1 "Mailer: Orvex 1.0"
    logline "$day" 10:05:00 1 "Done, ${system%% *}, 00:05:00, 2/1, 1234/56"
  done
} > "$WORK/orvex.log"
today=$(date +%d/%m/%y)
far=$(date -d "30 days ago" +%d/%m/%y)

start_shell
run_in_shell "'$KDW' orvex.log"
wait_for "[$today]"

# The raw log at today's session, then a search back for a line of 29 days ago.
keys F3
wait_for "Stat: day 0"
keys -l "?with 2:5020/29"
expect_contains "the prompt on the frame" "?with 2:5020/29" "$(row 24)"
keys Enter
wait_for "Session with 2:5020/29 Station 29"
expect_contains "the found line on top" "Session with 2:5020/29 Station 29" "$(row 1)"
keys -l "/nowhere at all"
keys Enter
wait_for "Not found"
expect_contains "Not found on the frame" "Not found" "$(row 24)"
keys Escape
wait_for "[$today]"

# The main screen: back through the days to the call of 30 days ago.
keys -l "/2:463/30"
keys Enter
wait_for "[$far]"
expect_contains "the bar on the call" "2:463/30 Far Node" "$(row 3)"
expect_contains "the details show it" "Far Node BBS" "$(screen | sed -n '16,25p')"

# ? from there: forward, toward today, to the next day that holds the text.
keys -l "?station 2"
expect_contains "the prompt on the list's frame" "?station 2" "$(row 14)"
keys Enter
wait_for "[$(date -d "29 days ago" +%d/%m/%y)]"
expect_contains "the bar on the call forward" "2:5020/29 Station 29" "$(row 3)"

keys Escape
expect_eq "status after Esc" 0 "$(wait_status)"
finish
