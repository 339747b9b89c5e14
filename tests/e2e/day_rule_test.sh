#!/usr/bin/env bash
# Every call on the day it opened, once: a log of four days whose calls stand where the day rules
# are easy to get wrong (the log's first line, a day's first and last lines, after an empty and a
# foreign line, just after midnight, over midnight, a last day of one line), seen on the main
# screen and in --stats --csv; and the sample log's counts against a plain count of its lines.
source "$(dirname "$0")/lib.sh"

day() { date -d "$1 days ago" +%d/%m/%y; }
iso() { date -d "$1 days ago" +%Y-%m-%d; }
d1=$(day 3) d2=$(day 2) d3=$(day 1) d4=$(day 0)
{
  logline "$d1" 08:00:00 1 "Human call"
  logline "$d1" 09:00:00 1 "Event MAIL"
  printf '\r\n'
  printf 'a line of another program\r\n'
  logline "$d1" 10:00:00 2 "Connect VOICE"
  logline "$d1" 23:58:00 1 "Human call"
  logline "$d2" 00:00:05 2 "Connect OTHER"
  logline "$d2" 00:00:30 1 "Outgoing call: CONNECT 9600"
  logline "$d2" 00:00:35 1 "Session with 2:5020/2 Early Bird"
  # Both pieces fill their fields exactly: 7 and 25 characters.
  logline "$d2" 00:01:00 1 "Done, 2:5020/2, 00:00:30, 120/15, 123456789012345678/12345"
  logline "$d2" 23:59:00 3 "Incoming call: CONNECT 33600"
  logline "$d2" 23:59:10 3 "Session with 2:5020/3 Night Owl"
  logline "$d3" 00:00:20 3 "Done, 2:5020/3, 00:01:20, 1/0, 100/0"
  logline "$d3" 00:00:30 1 "Event MAIL"
  logline "$d4" 12:00:00 1 "Human call"
} > "$WORK/days.log"
cd "$WORK"

"$KDW" --stats --csv days.log > days.csv
{
  echo "date,incoming,outgoing,human,voice,other,carrier_lost,files_received,files_sent,bytes_received,bytes_sent,online_seconds,transfers,mean_cps"
  echo "$(iso 3),0,0,2,1,0,0,0,0,0,0,0,0,0"
  echo "$(iso 2),1,1,0,0,1,0,121,15,123456789012345778,12345,110,0,0"
  echo "$(iso 1),0,0,0,0,0,0,0,0,0,0,0,0,0"
  echo "$(iso 0),0,0,1,0,0,0,0,0,0,0,0,0,0"
} > expected.csv
expect_eq "--stats --csv of the four days" "$(cat expected.csv)" "$(cat days.csv)"

# The Time column of the list's rows, top to bottom; waited for, since a key takes a moment. A day
# with sessions shows its date in the list's top edge.
listed() {
  screen | sed -n '4,14p' | awk -F'│' '$3 ~ /^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/ { printf "%s ", $3 }'
}
expect_list() {
  local what=$1 date=$2 times=$3 start
  start=$(date +%s)
  until [ "$(listed)" == "$times" ] && { [ -z "$times" ] || screen | grep -qF "$date"; }; do
    if [ $(($(date +%s) - start)) -ge 5 ]; then
      fail "$what: expected '$times' on $date, got '$(listed)'"
      screen >&2
      return 0
    fi
    sleep 0.05
  done
}
start_shell
run_in_shell "'$KDW' days.log"
wait_for "[All]"
expect_list "a last day of one line" "$d4" "12:00:00 "
keys Left
expect_list "a call over midnight is not on the day it ended" "$d3" ""
keys Left
expect_list "a day's first line, just after midnight, over midnight" "$d2" \
  "00:00:05 00:00:30 23:59:00 "
keys Left
expect_list "the log's first line, after an empty and a foreign line, the day's last" "$d1" \
  "08:00:00 10:00:00 23:58:00 "
keys Escape
expect_eq "status after Esc" 0 "$(wait_status)"

# The sample log: the calls of each kind are its opening and one-line lines of that kind.
make_log sample.log --days 60 --seed 7
"$KDW" --stats --csv sample.log > sample.csv
sums=$(awk -F, 'NR > 1 { i += $2; o += $3; h += $4; v += $5; x += $6 } END { print i, o, h, v, x }' sample.csv)
plain="$(grep -c 'Incoming call:' sample.log) $(grep -c 'Outgoing call:' sample.log)"
plain+=" $(grep -c 'Human call' sample.log) $(grep -c 'Connect VOICE' sample.log)"
plain+=" $(grep -c 'Connect OTHER' sample.log)"
expect_eq "the sample's calls by kind" "$plain" "$sums"

finish
