#!/usr/bin/env bash
# The first screen and the raw log viewer under several terminal types, with
# NO_COLOR, in the C locale (frames through the terminal's line-drawing set,
# other glyphs as '?'), and on a terminal smaller than the picture that grows
# back to 80 x 25.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
{
  logline "$today" 00:00:01 1 "Event start"
  logline "$today" 00:00:02 1 "Stat: today"
  logline "$today" 07:00:00 1 "Incoming call: CONNECT 33600/V34"
  logline "$today" 07:00:01 1 "Session with 2:5020/1 First Station"
  logline "$today" 07:00:02 1 "System: First Station BBS"
  logline "$today" 07:00:03 1 "Mailer: Orvex 1.0"
  logline "$today" 07:00:04 1 "RE arcmail.zip 33600 bytes, CPS 100"
  logline "$today" 07:00:05 1 "Done, 2:5020/1, 00:01:10, 1/1, 33600/512"
  logline "$today" 08:00:00 2 "Human call"
  logline "$today" 09:00:00 2 "Outgoing call: CONNECT 28800/V34"
  logline "$today" 09:00:01 2 "Session with 2:5020/2 Second Station"
  logline "$today" 09:00:02 2 "Done, 2:5020/2, 00:02:20, 0/3, 0/4096"
} > "$WORK/orvex.log"

repeat() { local s=$1 n=$2 out=''; for ((i = 0; i < n; i++)); do out+=$s; done; echo "$out"; }
h=─ d=═
top_row="┌[1][2][3][4][5][6][7][8][9][All]───[$today]──────┬─────────┬──[003/001]─────┐"
header_row="│  │  Time  │          System              │   Len  │Files r/s│   Bytes r/s    │"
separator_row="├──┼$(repeat $h 8)┼$(repeat $h 30)┼$(repeat $h 8)┼$(repeat $h 9)┼$(repeat $h 16)┤"
first_row=$(printf '│ 1│%8s│%-30s│%8s│%-9s│%-16s│' 07:00:00 ' 2:5020/1 First Station' 00:01:10 \
  ' 1/1' ' 33600/512')
human_row=$(printf '│ 2│%8s│%-30s│%8s│%-9s│%-16s│' 08:00:00 ' Human call' ' ???' ' ???' ' ???')
bottom_row="└──┴$(repeat $h 8)┴$(repeat $h 30)┴$(repeat $h 8)┴$(repeat $h 9)┴$(repeat $h 16)┘"
details_top="╒$(repeat $d 78)╕"
viewer_top="╔$(repeat $d 78)╗"
viewer_bottom="╚$(repeat $d 78)╝"

# The screen with the line-drawing set's cells (between SO and SI in a
# capture with -e) turned into the box characters they stand for.
screen_lines() {
  screen_colours | perl -pe '
    BEGIN {
      %acs = (l => "┌", k => "┐", m => "└", j => "┘", q => "─", x => "│", t => "├",
              u => "┤", w => "┬", v => "┴", n => "┼", a => "▒", 0 => "█", "~" => "·");
      $shifted = 0;
    }
    s/\e\[[0-9;]*m//g;
    $_ = join "", map {
      $_ eq "\x0e" ? ($shifted = 1, "")[1]
      : $_ eq "\x0f" ? ($shifted = 0, "")[1]
      : $shifted && exists $acs{$_} ? $acs{$_} : $_
    } split //;'
}

# Waits until the whole screen is $1; on time out says how it differs.
wait_screen() {
  local what=$1 expected=$2 limit=${3:-10} start
  start=$(date +%s)
  until [ "$(screen)" == "$expected" ]; do
    if [ $(($(date +%s) - start)) -ge "$limit" ]; then
      fail "$what: the screen never became the expected one"
      diff <(echo "$expected") <(screen) >&2 || true
      return 1
    fi
    sleep 0.05
  done
}

# Rows 0..$2-1 of the picture $1, each cut to $3 characters (capture-pane
# drops the blanks at the end of a row, so they go here too).
top_left() {
  local line cut
  while IFS= read -r line; do
    cut=${line:0:$3}
    echo "${cut%"${cut##*[! ]}"}"
  done < <(head -n "$2" <<<"$1")
}

# Starts kdw2 on the log in a fresh shell of this TERM and checks the first
# screen, the raw log viewer and the way out.
check_terminal() {
  local term=$1
  new_tmux
  E2E_TERM=$term
  start_shell
  keys "echo before kdw2" Enter
  wait_for "before kdw2" || true
  run_in_shell "'$KDW' orvex.log"
  wait_for "First Station" || return 0
  expect_eq "$term: top border" "$top_row" "$(row 0)"
  expect_eq "$term: header" "$header_row" "$(row 1)"
  expect_eq "$term: separator" "$separator_row" "$(row 2)"
  expect_eq "$term: first row" "$first_row" "$(row 3)"
  expect_eq "$term: human call row" "$human_row" "$(row 4)"
  expect_eq "$term: bottom border" "$bottom_row" "$(row 14)"
  expect_eq "$term: details frame" "$details_top" "$(row 15)"
  expect_contains "$term: details" "System: First Station BBS" "$(row 17)"
  [ "$(bar_codes 3)" != "$(bar_codes 4)" ] || fail "$term: the bar's row looks like the row under it"
  local colours
  if [ "$(tput -T "$term" colors)" -lt 16 ]; then
    # Eight colours: no bright or 256-colour codes, the bar stands out by other means.
    colours=$(screen_colours | grep -oE $'\e\\[[0-9;]*m' | grep -E '\[(9[0-7]|10[0-7]|[34]8;)' || true)
    expect_eq "$term: only the eight colours" "" "$colours"
    expect_contains "$term: the bar in reverse video" $'\e[7m' "$(bar_codes 3)"
    case "$(bar_codes 4)" in *$'\e[7m'*) fail "$term: the row under the bar in reverse video" ;; esac
  fi
  local main
  main=$(screen)

  keys F3
  wait_for "$viewer_top" || return 0
  expect_contains "$term: raw log" "║$today 00:00:01 [1,ABC] Event start" "$(row 1)"
  expect_eq "$term: raw log thumb" "█" "$(row 1 | sed 's/.*\(.\)$/\1/')"
  expect_eq "$term: raw log bar" "║" "$(row 2 | sed 's/.*\(.\)$/\1/')"
  expect_eq "$term: raw log bottom" "$viewer_bottom" "$(row 24)"
  local shown
  shown=$(screen_colours | sed -n 2p | grep -o $'\e\[[0-9;]*m' | sort -u | wc -l)
  [ "$shown" -ge 3 ] || fail "$term: raw log line in one colour ($shown escapes)"
  keys Escape
  wait_screen "$term: main screen after the viewer" "$main" || true

  keys Escape
  expect_eq "$term: status after Esc" 0 "$(wait_status)"
  wait_gone "First Station" 5 || true
  # Without an alternate screen in the terminal's entry (linux) the picture is
  # cleared away instead, and the shell's earlier lines cannot come back.
  if tput -T "$term" smcup >/dev/null; then
    wait_for "before kdw2" 5 || true
  fi
  expect_eq "$term: cursor visible after Esc" 1 "$(cursor_flag)"
}

for term in xterm-256color tmux-256color screen linux; do
  check_terminal "$term"
done

# NO_COLOR set: no colour reaches the terminal, and the bar stands out in reverse video, as
# on a terminal without colours; set but empty, it asks for nothing.
colour_codes() {
  screen_colours | grep -oE $'\e\\[[0-9;]*m' | tr -d $'\e[m' | tr ';' '\n' |
    grep -xE '3[0-8]|4[0-8]|9[0-7]|10[0-7]' || true
}
for no_color in 1 ""; do
  new_tmux
  E2E_TERM=xterm-256color
  start_shell
  run_in_shell "NO_COLOR='$no_color' '$KDW' orvex.log"
  wait_for "First Station" || continue
  if [ -n "$no_color" ]; then
    expect_eq "NO_COLOR=$no_color: no colour" "" "$(colour_codes)"
    expect_contains "NO_COLOR=$no_color: the bar in reverse video" $'\e[7m' "$(bar_codes 3)"
    case "$(bar_codes 4)" in *$'\e[7m'*) fail "NO_COLOR=$no_color: the row under the bar reversed" ;; esac
  else
    [ -n "$(colour_codes)" ] || fail "NO_COLOR empty: no colours"
  fi
  expect_eq "NO_COLOR=$no_color: top border" "$top_row" "$(row 0)"
  keys Escape
  expect_eq "NO_COLOR=$no_color: status after Esc" 0 "$(wait_status)"
done

# The C locale: the frames come out through the line-drawing set (double lines
# as single ones), Cyrillic as '?', and no byte past ASCII reaches the terminal.
new_tmux
E2E_TERM=xterm-256color
start_shell
run_in_shell "LANG=C LC_ALL=C '$KDW' orvex.log"
if wait_for "First Station"; then
  lines=$(screen_lines)
  expect_eq "C locale: top border" "$top_row" "$(sed -n 1p <<<"$lines")"
  expect_eq "C locale: header" "$header_row" "$(sed -n 2p <<<"$lines")"
  expect_eq "C locale: separator" "$separator_row" "$(sed -n 3p <<<"$lines")"
  expect_eq "C locale: first row" "$first_row" "$(sed -n 4p <<<"$lines")"
  expect_eq "C locale: bottom border" "$bottom_row" "$(sed -n 15p <<<"$lines")"
  expect_eq "C locale: details frame" "┌$(repeat $h 78)┐" "$(sed -n 16p <<<"$lines")"
  expect_eq "C locale: no byte past ASCII" 0 "$(screen | LC_ALL=C grep -c $'[\x80-\xff]' || true)"
  [ "$(bar_codes 3)" != "$(bar_codes 4)" ] || fail "C locale: the bar's row looks like the row under it"
  main=$(screen)

  keys F3
  wait_for "Event start"
  lines=$(screen_lines)
  expect_eq "C locale: raw log top" "┌$(repeat $h 78)┐" "$(sed -n 1p <<<"$lines")"
  expect_contains "C locale: raw log" "│$today 00:00:01 [1,ABC] Event start" "$(sed -n 2p <<<"$lines")"
  expect_eq "C locale: raw log bar" "│" "$(sed -n 3p <<<"$lines" | sed 's/.*\(.\)$/\1/')"
  thumb=$(sed -n 2p <<<"$lines" | sed 's/.*\(.\)$/\1/')
  case "$thumb" in "│" | " " | "") fail "C locale: no thumb on the scroll bar ('$thumb')" ;; esac
  expect_eq "C locale: raw log bottom" "└$(repeat $h 78)┘" "$(sed -n 25p <<<"$lines")"
  expect_eq "C locale: raw log, no byte past ASCII" 0 \
    "$(screen | LC_ALL=C grep -c $'[\x80-\xff]' || true)"
  keys Escape
  wait_screen "C locale: main screen after the viewer" "$main" || true

  keys F4
  wait_for ";)"
  expect_contains "C locale: Cyrillic as '?'" "??? ??? ???????p ?????p?????, ?? ???? ???? ;)" \
    "$(screen)"
  keys Escape
  wait_screen "C locale: main screen after the analyzer page" "$main" || true
  keys Escape
  expect_eq "C locale: status after Esc" 0 "$(wait_status)"
fi

# 60 x 20: the top-left part of the picture; at 80 x 25 the whole of it, and
# the same again with a viewer open.
new_tmux
E2E_TERM=xterm-256color
start_shell 60 20
run_in_shell "'$KDW' orvex.log"
if wait_for "First Station"; then
  small=$(screen)
  expect_eq "60 x 20: top border cut" "${top_row:0:60}" "$(row 0)"
  tmux -L "$SOCKET" resize-window -t main -x 80 -y 25
  wait_for "$details_top"
  expect_eq "80 x 25: top border" "$top_row" "$(row 0)"
  expect_eq "80 x 25: first row" "$first_row" "$(row 3)"
  expect_eq "80 x 25: bottom border" "$bottom_row" "$(row 14)"
  main=$(screen)
  expect_eq "60 x 20: the top-left part of the picture" "$(top_left "$main" 20 60)" "$small"
  [ "$(bar_codes 3)" != "$(bar_codes 4)" ] || fail "80 x 25: the bar lost after the resize"

  keys F3
  wait_for "$viewer_top"
  viewer=$(screen)
  tmux -L "$SOCKET" resize-window -t main -x 60 -y 20
  wait_screen "viewer at 60 x 20" "$(top_left "$viewer" 20 60)" || true
  tmux -L "$SOCKET" resize-window -t main -x 80 -y 25
  wait_screen "viewer back at 80 x 25" "$viewer" || true
  keys Escape
  wait_screen "main screen after the viewer" "$main" || true
  keys Escape
  expect_eq "status after Esc (resized)" 0 "$(wait_status)"
fi

finish
