#!/usr/bin/env bash
# A log of 2,000 days, far past the 799 that once filled the index: the first screen shows
# today, and Left walks back to the log's first day and on to the empty day before it.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
first=$(date -d "1999 days ago" +%d/%m/%y)
before=$(date -d "2000 days ago" +%d/%m/%y)
make_log orvex.log --days 2000 --lines 20
head -c 8 "$WORK/orvex.log" | grep -qF "$first" || fail "the generator's first day is not $first"

start_shell
run_in_shell "'$KDW' orvex.log"
wait_for "[$today]"
# The counter box of a day with calls: their number and the bar on the first.
has_calls() { row 0 | grep -qE '\[[0-9]{3}/001\]'; }
has_calls || fail "today shows no calls: $(row 0)"

keys -N 1999 Left
wait_for "[$first]" 30
has_calls || fail "the first day shows no calls: $(row 0)"
keys Left
wait_gone "[$first]"
screen | grep -qF "[$before]" && fail "a day before the log shows a date"
keys Escape
expect_eq "status after Esc" 0 "$(wait_status)"

finish
