#!/usr/bin/env bash
# kdw2 --stats --html: a well-formed page (read by html5lib, strictly) whose tables hold the log's
# figures and --csv's; a hostile log whose texts make no element or attribute of the page; and
# headless Chromium, scripts off and on, finding the same figures, fetching nothing and running
# nothing, and drawing the charts of the 799-day log.
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
cd "$WORK"

# Debian's python3 has html5lib from its package; another python3 on PATH may lack it.
py=python3
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import html5lib' 2>/dev/null; then
    py=$candidate
    break
  fi
done
page() { "$py" "$here/html_page.py" "$@"; }
if ! command -v chromium >/dev/null; then
  fail "chromium is not on PATH: this test needs Debian's chromium (.ci/run installs it)"
  finish
fi
browser() { "$py" "$here/browser.py" "$@"; }

line() { printf '%s %s [%s,ABC] %s\n' "$1" "$2" "$3" "$4"; }
# A call and a human call on the first day, a call on the second; $1 and $2 are the addresses,
# $3 and $4 the system names.
calls() {
  line 01/02/99 10:00:00 1 "Incoming call: CONNECT 33600"
  line 01/02/99 10:00:05 1 "Session with $1 Alpha BBS"
  line 01/02/99 10:00:05 1 "System: $3"
  line 01/02/99 10:00:10 1 "RE file1.zip 1000 CPS 95"
  line 01/02/99 10:01:02 1 "Done, $1, 00:01:02, 3/4, 120/340"
  line 01/02/99 12:00:00 3 "Human call"
  line 02/02/99 11:00:00 2 "Outgoing call: CONNECT 9600"
  line 02/02/99 11:00:05 2 "Session with $2 Beta"
  line 02/02/99 11:00:05 2 "System: $4"
  line 02/02/99 11:00:30 2 "Done, $2, 00:00:30, 0/1, 0/50000"
}
calls 2:5020/1 2:5020/2 "Alpha Station" Beta > two.log

"$KDW" --stats --html two.log > two.html 2> err.txt
expect_eq "--html: status" 0 $?
expect_eq "--html: standard error" "" "$(cat err.txt)"
"$KDW" --stats --csv two.log > two.csv
# Newest first on the page, oldest first in the CSV; the same figures.
expect_eq "the page's day table is --csv's" "$(tail -n +2 two.csv | tac)" \
  "$(page table two.html history | tail -n +2)"
expect_eq "the page's day table holds the log's figures" \
  "1999-02-02,0,1,0,0,0,0,0,1,0,50000,30,0,0
1999-02-01,1,0,1,0,0,0,3,4,120,340,62,1,1000" "$(page table two.html history | tail -n +2)"
expect_eq "the remote systems" "Address,System,Calls,Bytes received,Bytes sent,Carrier lost,Last call
2:5020/2,Beta,1,0,50000,0,1999-02-02
2:5020/1,Alpha Station,1,120,340,0,1999-02-01" "$(page table two.html remotes)"
expect_eq "the title" "Calls of two.log, from 1999-02-01 to 1999-02-02" "$(page text two.html title)"

# Misuse: one line on standard error, nothing on standard output, status 1.
for args in "--stats --csv --html two.log" "--html two.log"; do
  status=0
  # shellcheck disable=SC2086 # the words are the options
  "$KDW" $args > out.txt 2> err.txt || status=$?
  expect_eq "$args: status" 1 "$status"
  expect_eq "$args: standard output" "" "$(cat out.txt)"
  expect_eq "$args: lines on standard error" 1 "$(wc -l < err.txt)"
done
# A total above the largest signed 64-bit number, written as that number, with the CSV's line.
{
  line 01/03/99 10:00:00 1 "Incoming call: CONNECT 33600"
  line 01/03/99 10:00:05 1 "Done, 2:5020/1, 00:00:05, 0/0, 9223372036854775807/1"
  line 01/03/99 11:00:00 1 "Incoming call: CONNECT 33600"
  line 01/03/99 11:00:05 1 "Done, 2:5020/1, 00:00:05, 0/0, 1000/0"
} > odd.log
"$KDW" --stats --html odd.log > odd.html 2> err.txt
expect_eq "a total too large: standard error" \
  "kdw2: a total above 9223372036854775807 is written as that number" "$(cat err.txt)"
expect_eq "a total too large: the day" "$(tail -n +2 <("$KDW" --stats --csv odd.log 2>/dev/null))" \
  "$(page table odd.html history | tail -n +2)"

# A hostile log: markup, references and control bytes (ESC among them) in the addresses and the
# system names, and in the log's own name. Its twin has plain texts in their places.
short=$'\x01\x1b\x7f<&>'
calls "$short" '"><img/src/onerror=kdwRan=1>' \
  $'</td></tr></table><script>window.kdwRan=2</script> &#x41;&amp; \x80\xff' \
  '"><svg onload=window.kdwRan=3>' > "\"'><b>x&#x41;.log"
calls 2:5020/1 2:5020/2 c d > twin.log
"$KDW" --stats --html -- "\"'><b>x&#x41;.log" > hostile.html
"$KDW" --stats --html twin.log > twin.html
expect_eq "the hostile page has the elements and attributes of its twin" \
  "$(page skeleton twin.html)" "$(page skeleton hostile.html)"
elements=$(page skeleton twin.html | cut -d' ' -f1 | sed 's/^{[^}]*}//' | sort -u | tr '\n' ' ')
expect_eq "the page's elements" \
  "body div figure g h1 h2 head html line meta p rect style svg table tbody td text th thead title tr " \
  "$elements"
if page skeleton twin.html | grep -E " (on[a-z]*|src|href|xlink:href)="; then
  fail "an attribute that runs or fetches"
fi
if grep -q -i -E 'url\(|@import' twin.html; then fail "the style fetches"; fi
expect_eq "the hostile texts, as text" \
  "Address,System,Calls,Bytes received,Bytes sent,Carrier lost,Last call
\"><img/src/onerror=kdwRan=1>,\"><svg onload=window.kdwRan=3>,1,0,50000,0,1999-02-02
☺?⌂<&>,</td></tr></table><script>window.kdwRan=2</script> &#x41;&amp; А\u00a0,1,120,340,0,1999-02-01" \
  "$(page table hostile.html remotes | sed 's/\xc2\xa0/\\u00a0/')"
expect_contains "--stats shows the control bytes so" "☺?⌂<&>" \
  "$("$KDW" --stats -- "\"'><b>x&#x41;.log")"
expect_eq "the log's name, as text" "Calls of \"'><b>x&#x41;.log" "$(page text hostile.html h1)"

# Chromium, scripts off and on: the same figures, nothing fetched, nothing run.
for scripts in off on; do
  browser tables "file://$WORK/two.html" "$scripts" > seen.txt
  expect_eq "Chromium, scripts $scripts: the day table" \
    "$(tail -n +2 two.csv | tac | sed 's/^/history,/')" "$(grep '^history,[0-9]' seen.txt)"
  expect_contains "Chromium, scripts $scripts: the periods" "periods,Sessions,3,3,3" "$(cat seen.txt)"
  expect_eq "Chromium, scripts $scripts: requests" "requests 0" "$(grep '^requests' seen.txt)"
done
browser tables "file://$WORK/hostile.html" on > seen.txt
expect_eq "Chromium: the hostile page runs nothing" "ran 0 0 undefined" "$(grep '^ran' seen.txt)"
expect_contains "Chromium: the hostile address as text" "remotes,☺?⌂<&>," "$(cat seen.txt)"

# The benchmarks' 799-day log: a page of at most 1 MB, by weeks, its charts drawn in the list's
# colours on the window's blue.
make_log long.log --days 799 --lines 2000 --seed 4
"$KDW" --stats --html long.log > long.html
bytes=$(wc -c < long.html)
[ "$bytes" -le 1000000 ] || fail "the 799-day page is $bytes bytes"
expect_contains "the 799-day page says its step" "Each bar is a week" "$(cat long.html)"
browser screenshot "file://$WORK/long.html" long.png 1000 1150 > colours.txt
for colour in "#0000aa" "#55ff55" "#ffff55" "#ff5555" "#5555ff" "#000000" "#ffffff"; do
  grep -q -x "$colour" colours.txt || fail "the screenshot lacks $colour: $(tr '\n' ' ' < colours.txt)"
done
finish
