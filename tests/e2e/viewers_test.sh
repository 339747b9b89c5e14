#!/usr/bin/env bash
# The viewers in the real binary: the raw log with its colours and scroll bar,
# a call's report with its efficiency bar, the raw log of a human call, the
# help and analyzer pages; each closes with Esc and gives the main screen back.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
{
  logline "$today" 00:00:01 1 "Event start"
  logline "$today" 00:00:02 1 "Stat: today"
  logline "$today" 07:00:00 1 "Incoming call: CONNECT 33600/V34"
  logline "$today" 07:00:01 1 "Session with 2:5020/1 First Station"
  logline "$today" 07:00:02 1 "System: First Station BBS"
  logline "$today" 07:00:03 1 "Mailer: Orvex 1.0"
  logline "$today" 07:00:04 1 "HR arcmail.zip"
  logline "$today" 07:00:05 1 "HS outbound.pkt"
  logline "$today" 07:00:06 1 "RE arcmail.zip 33600 bytes, CPS 100"
  logline "$today" 07:00:07 1 "Done, 2:5020/1, 00:01:10, 1/1, 33600/512"
  logline "$today" 08:00:00 1 "Human call"
  logline "$today" 08:00:01 1 "Stat: after the human call"
} > "$WORK/orvex.log"
cp "$KDW_SOURCE_DIR/examples/read.me" "$WORK/read.me"

rule=$(printf '═%.0s' $(seq 78))

# Closes the viewer with Esc and checks that the main screen is back as it was.
close_viewer() {
  local what=$1
  keys Escape
  wait_for "First Station"
  wait_gone "╔$rule╗" 5 || true
  expect_eq "$what: the main screen back" "$main" "$(screen)"
}

start_shell
run_in_shell "'$KDW' orvex.log"
wait_for "First Station"
main=$(screen)

# F3: the raw log at the session, in a double frame with the scroll bar on the right.
keys F3
wait_for "╔$rule╗"
expect_contains "raw log" "║$today 00:00:01 [1,ABC] Event start" "$(row 1)"
expect_eq "raw log: the thumb at the top" "█" "$(row 1 | sed 's/.*\(.\)$/\1/')"
expect_eq "raw log: the bar below it" "║" "$(row 2 | sed 's/.*\(.\)$/\1/')"
expect_contains "raw log: last line" "HS outbound.pkt" "$(row 8)"
expect_eq "raw log: bottom frame" "╚$rule╝" "$(row 24)"
coloured=$(screen_colours | sed -n 2p)
colours=$(grep -o $'\e\[[0-9;]*m' <<<"$coloured" | sort -u | wc -l)
[ "$colours" -ge 4 ] || fail "raw log: date, time, delimiter and message in colours of their own ($colours): $coloured"
close_viewer "raw log"

# Enter on the incoming call: its report, with the efficiency bar of 20 blocks.
keys Enter
wait_for "Transfer effecienty:"
expect_contains "report heading" "║Incoming call  CONNECT 33600/V34" "$(row 1)"
expect_contains "report: received file" "HR arcmail.zip" "$(screen)"
expect_contains "report: sent file" "HS outbound.pkt" "$(screen)"
bar=$(screen | grep -F "RE arcmail.zip")
expect_contains "report: efficiency bar" "$(printf 'RE arcmail.zip 33600 bytes, CPS 100      %s ' "$(printf '█%.0s' $(seq 20))")" "$bar"
expect_contains "report: scale" "0%         50%       100%" "$(screen)"
[ -f "$WORK/shortorx.log" ] || fail "report: its work file while it is shown"
close_viewer "report"
[ -e "$WORK/shortorx.log" ] && fail "report: its work file left behind"

# Enter on the human call: the raw log.
keys Down
wait_for "[002/002]"
main=$(screen)
keys Enter
wait_for "╔$rule╗"
expect_contains "human call: raw log" "[1,ABC] Human call" "$(screen)"
close_viewer "human call"

# F1: read.me; F4: the analyzer page, left in logr.txt.
keys F1
wait_for "kdw2 - a viewer for the Orvex mailer's log"
keys PgDn
wait_for "Ctrl+PgDn"
close_viewer "help"
keys F4
wait_for "Тут лог анализеp планиpуется, но пока нету ;)"
close_viewer "analyzer"
expect_eq "analyzer page file" 45 "$(stat -c %s "$WORK/logr.txt")"

keys Escape
expect_eq "status after Esc" 0 "$(wait_status)"
finish
