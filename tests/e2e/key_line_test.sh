#!/usr/bin/env bash
# The key line on a terminal taller than the picture: a 26th row shows the main
# screen's keys, a viewer's while one is open, and goes and comes back with a
# resize; on 25 rows the picture is all there is, the same as the top 25 rows of
# the taller terminal.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
logline() { printf '%s %s [%s,ABC] %s\r\n' "$today" "$1" 1 "$2"; }
{
  logline 00:00:01 "Event start"
  logline 00:00:02 "Stat: today"
  logline 07:00:00 "Incoming call: CONNECT 33600/V34"
  logline 07:00:01 "Session with 2:5020/1 First Station"
  logline 07:00:02 "Done, 2:5020/1, 00:01:10, 1/1, 33600/512"
} > "$WORK/orvex.log"

main_keys='F1 Help  F2 Stats  F3 Log  ←→ Day  0-9 Line  F Follow  / ? n N Find  Esc Quit'
viewer_keys='↑↓←→ PgUp/PgDn Move  Ctrl+PgUp/PgDn Top/End  Home Start  / ? n N Find  Esc Close'

# The first 25 rows with their colours, and row 25 (from 0) as text.
picture() { screen_colours | head -n 25; }
key_row() { row 25; }

# The main screen on 25 rows: what the picture is without a key line.
start_shell 80 25
run_in_shell "'$KDW' orvex.log"
wait_for "First Station"
short=$(picture)
grep -qF "Esc Quit" <<<"$(screen)" && fail "25 rows: a key line on the screen"
expect_eq "25 rows: rows on the screen" 25 "$(screen | wc -l)"
keys Escape
expect_eq "25 rows: status" 0 "$(wait_status)"

new_tmux
start_shell 80 26
run_in_shell "'$KDW' orvex.log"
wait_for "$main_keys"
expect_eq "26 rows: the main screen's key line" "$main_keys" "$(key_row)"
expect_eq "26 rows: the picture above it" "$short" "$(picture)"

keys F3
wait_for "$viewer_keys"
expect_eq "26 rows: a viewer's key line" "$viewer_keys" "$(key_row)"
keys Escape
wait_for "$main_keys"
expect_eq "26 rows: the main screen back" "$short" "$(picture)"

keys Enter
wait_for "$viewer_keys"
expect_contains "26 rows: the report under its key line" "CONNECT 33600/V34" "$(screen)"
keys Escape
wait_for "$main_keys"

# Down to 25 rows the key line goes, and the picture stays whole; back to 26 it returns.
tmux -L "$SOCKET" resize-window -t main -x 80 -y 25
wait_gone "Esc Quit"
expect_eq "resized to 25 rows: the picture" "$short" "$(picture)"
tmux -L "$SOCKET" resize-window -t main -x 80 -y 26
wait_for "$main_keys"
expect_eq "resized to 26 rows: the key line" "$main_keys" "$(key_row)"
expect_eq "resized to 26 rows: the picture" "$short" "$(picture)"

keys Escape
expect_eq "26 rows: status" 0 "$(wait_status)"
grep -qF "Esc Quit" <<<"$(screen)" && fail "26 rows: the key line left on the shell's screen"

finish
