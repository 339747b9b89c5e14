#!/usr/bin/env bash
# The kept index: a start keeps the log's index under $XDG_CACHE_HOME/kdw2, and the next start,
# after the mailer appended a call, reads only what was appended and shows the call; --stats
# with the kept call totals writes what a count without them writes; on an archive, the next
# start enters it at its kept points. With --no-cache or KDW2_CACHE=off nothing is kept.
source "$(dirname "$0")/lib.sh"

cd "$WORK"
make_log orvex.log --days 60 --lines 2000 --seed 4
kept() { find "$XDG_CACHE_HOME/kdw2" -name 'log-*.kdw2idx' 2>/dev/null | wc -l; }

# The counter box of the first screen: the sessions of today.
sessions() { screen | grep -oE '\[[0-9]{3,}/[0-9]{3,}\]' | head -1 | sed -E 's/\[0*([0-9]+)\/.*/\1/'; }

start_shell
run_in_shell "'$KDW' orvex.log"
wait_for "[All]"
before=$(sessions)
keys Escape
expect_eq "status after Esc" 0 "$(wait_status)"
expect_eq "a start keeps one index" 1 "$(kept)"
mode=$(stat -c %a "$(find "$XDG_CACHE_HOME/kdw2" -name 'log-*.kdw2idx')")
expect_eq "the kept index is the user's alone" 600 "$mode"

# The mailer appends a call of today.
today=$(date +%d/%m/%y)
{
  logline "$today" 23:58:00 1 "Incoming call: CONNECT 33600"
  logline "$today" 23:58:05 1 "Session with 2:5020/9 Late"
  logline "$today" 23:59:00 1 "Done, 2:5020/9, 00:01:00, 1/0, 100/0"
} >> orvex.log
size=$(stat -c %s orvex.log)
# What the second start reads of the log, counted by strace (a sanitized build's leak check
# cannot run under a tracer).
run_in_shell "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -e trace=pread64 -o '$WORK/reads' '$KDW' orvex.log"
wait_for "[All]"
after=$(sessions)
keys Escape
expect_eq "status after the second start" 0 "$(wait_status)"
expect_eq "the appended call is listed" "$((before + 1))" "$after"
read_bytes=$(awk -F'= ' '/^[0-9]+ +pread64/ && $NF ~ /^[0-9]+$/ { s += $NF } END { print s + 0 }' "$WORK/reads")
[ "$read_bytes" -lt $((size / 4)) ] ||
  fail "the second start read $read_bytes bytes of a log of $size: not only what was appended"

# --stats with the kept index and totals: the same bytes as a count without them, in each form,
# after a call left open at the end and after its end appended; reading little of the log.
stats_all() { "$KDW" --stats "$@" orvex.log && "$KDW" --stats --csv "$@" orvex.log &&
  "$KDW" --stats --html "$@" orvex.log && "$KDW" --stats --days 3 "$@" orvex.log; }
# Counted first in the index pass, with nothing kept.
rm -rf "$XDG_CACHE_HOME/kdw2"
stats_all >/dev/null
# A call over midnight, still open after the next date's first line.
tomorrow=$(date -d tomorrow +%d/%m/%y)
{
  logline "$today" 23:59:10 2 "Incoming call: CONNECT 33600"
  logline "$today" 23:59:11 2 "Session with 2:5020/7 Open"
  logline "$tomorrow" 00:00:05 1 "Stat: line 1 free"
} >> orvex.log
expect_eq "--stats with a call open at the end" "$(stats_all --no-cache)" "$(stats_all)"
logline "$tomorrow" 00:00:50 2 "Done, 2:5020/7, 00:01:40, 1/1, 777/888" >> orvex.log
size=$(stat -c %s orvex.log)
warm=$(ASAN_OPTIONS=detect_leaks=0 strace -qq -f -e trace=pread64 -o "$WORK/stats-reads" \
  "$KDW" --stats orvex.log)
expect_eq "--stats after its end" "$("$KDW" --stats --no-cache orvex.log)" "$warm"
expect_eq "--stats after its end, each form" "$(stats_all --no-cache)" "$(stats_all)"
read_bytes=$(awk -F'= ' '/^[0-9]+ +pread64/ && $NF ~ /^[0-9]+$/ { s += $NF } END { print s + 0 }' \
  "$WORK/stats-reads")
[ "$read_bytes" -lt $((size / 4)) ] ||
  fail "--stats read $read_bytes bytes of a log of $size with its totals kept"

# An archive: the second start enters it at the access points the first one kept, shows the
# same screen, and reads a small part of what the first start read (the day shown is decoded
# from the point before it).
make_log old.log --days 200 --lines 2000 --seed 5
gzip -c old.log >old.log.gz
rm old.log
pread_bytes() { awk -F'= ' '/^[0-9]+ +pread64/ && $NF ~ /^[0-9]+$/ { s += $NF } END { print s + 0 }' "$1"; }
for start in cold warm; do
  run_in_shell "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -e trace=pread64 -o '$WORK/reads-$start' '$KDW' old.log.gz"
  wait_for "[All]"
  screen >"$WORK/screen-$start"
  keys Escape
  expect_eq "status after the $start start on an archive" 0 "$(wait_status)"
done
expect_eq "the warm start on an archive shows what the cold one showed" \
  "$(cat "$WORK/screen-cold")" "$(cat "$WORK/screen-warm")"
cold_bytes=$(pread_bytes "$WORK/reads-cold")
warm_bytes=$(pread_bytes "$WORK/reads-warm")
[ "$cold_bytes" -ge "$(stat -c %s old.log.gz)" ] || fail "the cold start read $cold_bytes bytes"
[ "$warm_bytes" -lt $((cold_bytes / 3)) ] ||
  fail "the warm start on an archive read $warm_bytes bytes, the cold one $cold_bytes"

# Off: nothing is kept.
export XDG_CACHE_HOME="$WORK/other-cache"
"$KDW" --no-cache --stats orvex.log >/dev/null
KDW2_CACHE=off "$KDW" --stats orvex.log >/dev/null
[ ! -e "$XDG_CACHE_HOME" ] || [ -z "$(ls -A "$XDG_CACHE_HOME")" ] ||
  fail "--no-cache or KDW2_CACHE=off wrote under XDG_CACHE_HOME: $(ls -R "$XDG_CACHE_HOME")"
"$KDW" --stats orvex.log >/dev/null
expect_eq "--stats keeps the index" 1 "$(kept)"

finish
