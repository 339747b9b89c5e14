#!/usr/bin/env bash
# The first screen of the real binary on a log written for today, the bar's
# moves, a line filter, and the way out with the shell's screen back.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
yesterday=$(date -d yesterday +%d/%m/%y)
{
  logline "$yesterday" 23:00:00 1 "Event start"
  logline "$yesterday" 23:00:01 1 "Stat: yesterday"
  logline "$today" 00:00:01 1 "Event start"
  logline "$today" 00:00:02 1 "Stat: today"
  for i in $(seq 1 12); do
    t=$(printf '%02d:00:00' $((i + 6)))
    l=$(( (i % 2) + 1 ))
    if [ "$i" -eq 3 ]; then
      logline "$today" "$t" "$l" "Human call"
      continue
    fi
    logline "$today" "$t" "$l" "Incoming call: CONNECT 33600/V34"
    logline "$today" "$t" "$l" "Session with 2:5020/$i Station $i"
    logline "$today" "$t" "$l" "System: Station $i BBS"
    logline "$today" "$t" "$l" "Mailer: Orvex 1.0"
    logline "$today" "$t" "$l" "Done, 2:5020/$i, 00:0$((i % 10)):10, 2/1, 1234/56"
  done
} > "$WORK/orvex.log"

check_first_screen() {
  wait_for "Station 1"
  local top
  top=$(row 0)
  expect_contains "top border" "┌[1][2][3][4][5][6][7][8][9][All]───[$today]──────┬─────────┬──[012/001]─────┐" "$top"
  expect_contains "date box" "[$today]" "$top"
  expect_contains "counter box" "[012/001]" "$top"
  expect_eq "header" "│  │  Time  │          System              │   Len  │Files r/s│   Bytes r/s    │" "$(row 1)"
  expect_eq "separator" "├──┼────────┼──────────────────────────────┼────────┼─────────┼────────────────┤" "$(row 2)"
  expect_eq "first row" "$(printf '│ 2│%8s│%-30s│%8s│%-9s│%-16s│' 07:00:00 ' 2:5020/1 Station 1' 00:01:10 ' 2/1' ' 1234/56')" "$(row 3)"
  expect_eq "human call row" "$(printf '│ 2│%8s│%-30s│%8s│%-9s│%-16s│' 09:00:00 ' Human call' ' ???' ' ???' ' ???')" "$(row 5)"
  expect_eq "bottom border" "└──┴────────┴──────────────────────────────┴────────┴─────────┴────────────────┘" "$(row 14)"
  expect_eq "details frame" "╒══════════════════════════════════════════════════════════════════════════════╕" "$(row 15)"
  expect_contains "details kind" "                              Incoming session                              " "$(row 16)"
  [ "$(bar_codes 3)" != "$(bar_codes 4)" ] || fail "the bar's row looks like the row under it ($E2E_TERM)"
}

start_shell
keys "echo before kdw2" Enter
run_in_shell "'$KDW' orvex.log"
check_first_screen

keys Down
wait_for "[012/002]"
[ "$(bar_codes 4)" != "$(bar_codes 3)" ] || fail "Down did not move the bar"
expect_contains "details follow the bar" "Station 2 BBS" "$(row 17)"
keys PgDn
wait_for "[012/012]"
expect_contains "PgDn scrolled" "Station 11" "$(row 3)"
# The last colour escape before a text of row 0: the colour it is drawn in
# (capture-pane writes an escape only where the colour changes).
colour_of() {
  local line
  line=$(screen_colours | sed -n 1p)
  printf '%s' "${line%%"$1"*}" | grep -o $'\e\[[0-9;]*m' | tail -1 || true
}
marked=$(colour_of "[All]")
[ -n "$marked" ] && [ "$marked" != "$(colour_of "[2]")" ] || fail "[All] is not marked apart from [2]"
keys 2
wait_for "[006/001]"
expect_eq "the filter's box takes the mark" "$marked" "$(colour_of "[2]")"
expect_contains "only the sessions of line 2" "Station 1 " "$(row 3)"

keys Escape
expect_eq "status after Esc" 0 "$(wait_status)"
wait_for "before kdw2"
expect_eq "cursor visible after Esc" 1 "$(cursor_flag)"
screen | grep -qF "Station" && fail "the main screen is still shown after Esc"

# With 8 colours the bar still stands out.
new_tmux
E2E_TERM=screen
start_shell
run_in_shell "'$KDW' orvex.log"
check_first_screen
keys Escape
expect_eq "status after Esc (screen)" 0 "$(wait_status)"

finish
