#!/usr/bin/env bash
# A log past 32 MiB, which kdw2 indexes on threads where it has several cores: on every core
# and pinned to one (the pass on one thread) it shows the same first screen, the same call
# statistics of the shown day, the last days and the whole log (F2), and the same first day.
source "$(dirname "$0")/lib.sh"

make_log orvex.log --days 400 --lines 2000 --seed 3
size=$(stat -c %s "$WORK/orvex.log")
[ "$size" -gt $((32 << 20)) ] || fail "the log is only $size bytes, too few for threads"
first=$(date -d "399 days ago" +%d/%m/%y)
cpus=$(taskset -cp $$ | sed 's/.*: *//')
one=${cpus%%[,-]*}
[ "$cpus" != "$one" ] || echo "NOTE: one usable CPU ($cpus): both runs index on one thread"

# Waits until the screen stays the same for a moment: a picture drawn whole.
wait_still() {
  local before now deadline=$((SECONDS + 20))
  before=$(screen_colours)
  while sleep 0.2; now=$(screen_colours) && [ "$now" != "$before" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { fail "the screen never settled"; return; }
    before=$now
  done
}

# Waits until the screen matches the extended regular expression, at most 30 seconds.
wait_match() {
  local deadline=$((SECONDS + 30))
  until screen | grep -qE -- "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || {
      fail "the screen never matched '$1'"
      return
    }
    sleep 0.05
  done
}

# The pictures of kdw2 run as "$1 kdw2", into $WORK/$2.*.
pictures() {
  start_shell
  run_in_shell "$1 '$KDW' orvex.log"
  wait_for "[All]" 30
  wait_still
  screen_colours >"$WORK/$2.first"
  keys F2
  wait_for "Remote systems of" 30
  wait_still
  screen >"$WORK/$2.stats"
  # Two pages on, the last 7 and 30 days and the whole log, once counted; then the rest of them.
  keys PgDn PgDn
  wait_match 'Incoming +[0-9]+ +[0-9]+ +[0-9]+'
  wait_still
  screen >"$WORK/$2.whole-log"
  keys PgDn
  wait_match 'Mean efficiency, % +[0-9]+ +[0-9]+ +[0-9]+'
  wait_still
  screen >"$WORK/$2.whole-log-end"
  keys Escape
  wait_gone "Remote systems of"
  keys -N 399 Left
  wait_for "[$first]" 30
  wait_still
  screen_colours >"$WORK/$2.first-day"
  keys Escape
  expect_eq "status after Esc ($2)" 0 "$(wait_status)"
  new_tmux
}

pictures "" all
pictures "taskset -c $one" one
for picture in first stats whole-log whole-log-end first-day; do
  expect_eq "the $picture picture, all cores ($cpus) and one ($one)" \
    "$(cat "$WORK/one.$picture")" "$(cat "$WORK/all.$picture")"
done
grep -qF "[$first]" "$WORK/all.first-day" || fail "the first day is not $first"
# Every session of the generator's log closes: the whole log counts its session words' lines.
sessions=$(grep -acE 'Done,|Human call|Connect VOICE|Connect OTHER' "$WORK/orvex.log")
grep -qE "Sessions +[0-9]+ +[0-9]+ +$sessions " "$WORK/all.whole-log" ||
  fail "the whole log does not count $sessions sessions: $(cat "$WORK/all.whole-log")"
finish
