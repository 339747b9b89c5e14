#!/usr/bin/env bash
# Left and Right move the shown day by one calendar day across a clock change:
# kdw2 started in Berlin at 00:30 on 30/03/26 (after a day of 23 hours) and at
# 23:30 on 26/10/26 (after one of 25 hours), its clock set with faketime.
source "$(dirname "$0")/lib.sh"

if ! command -v faketime >/dev/null; then
  echo "SKIP: faketime is not installed (Debian package faketime)"
  exit 0
fi

# The date in the list's top edge: that of the session under the bar.
expect_day() {
  local what=$1 day=$2
  wait_for "[$day]" 5 || fail "$what: not on $day"
}

check_walk() {
  local start=$1 end=$2
  shift 2
  local left=("$@")
  make_log orvex.log --days 8 --end "$end"
  new_tmux
  start_shell
  # A sanitized build lets faketime's library come before its own runtime.
  run_in_shell "TZ=Europe/Berlin ASAN_OPTIONS=verify_asan_link_order=0 faketime '$start' '$KDW' orvex.log"
  expect_day "started $start" "$end"
  for day in "${left[@]}"; do
    keys Left
    expect_day "Left from $start" "$day"
  done
  # Right walks the same days back, and stops on the start day.
  for ((i = ${#left[@]} - 2; i >= 0; i--)); do
    keys Right
    expect_day "Right from $start" "${left[i]}"
  done
  keys Right
  expect_day "Right back to the start" "$end"
  # Down after them shows when the two Rights have been read: the bar on the second session.
  keys Right Right Down
  wait_for "/002]" 5
  expect_day "Right past the start" "$end"
  keys Escape
  expect_eq "status after $start" 0 "$(wait_status)"
}

check_walk "2026-03-30 00:30:00" 30/03/26 29/03/26 28/03/26 27/03/26
check_walk "2026-10-26 23:30:00" 26/10/26 25/10/26 24/10/26 23/10/26

finish
