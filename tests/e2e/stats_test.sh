#!/usr/bin/env bash
# kdw2 --stats without a terminal, byte for byte on a small log, --days and the error cases;
# then F2 on the main screen of a sample log, and Esc giving the main screen back cell for cell.
source "$(dirname "$0")/lib.sh"

# Two days: a call and a human call on the first, a call on the second.
line() { printf '%s %s [%s,ABC] %s\n' "$1" "$2" "$3" "$4"; }
{
  line 01/02/99 00:00:01 1 "Event start"
  line 01/02/99 10:00:00 1 "Incoming call: CONNECT 33600"
  line 01/02/99 10:00:05 1 "Session with 2:5020/1 Alpha BBS"
  line 01/02/99 10:00:05 1 "System: Alpha Station"
  line 01/02/99 10:00:10 1 "RE file1.zip 1000 CPS 95"
  line 01/02/99 10:01:02 1 "Done, 2:5020/1, 00:01:02, 3/4, 120/340"
  line 01/02/99 12:00:00 3 "Human call"
  line 02/02/99 00:00:01 1 "Event start"
  line 02/02/99 00:00:02 1 "Event start"
  line 02/02/99 11:00:00 2 "Outgoing call: CONNECT 9600"
  line 02/02/99 11:00:05 2 "Session with 2:5020/2 Beta"
  line 02/02/99 11:00:30 2 "Done, 2:5020/2, 00:00:30, 0/1, 0/50000"
} > "$WORK/two.log"
cd "$WORK"

cat > expected.txt <<'EOF'
Calls of 02/02/99, all lines
                            02/02/99
Incoming                           0
Outgoing                           1
Human                              0
Voice                              0
Other                              0
Sessions                           1
  on line 2                        1
Carrier lost                       0
Files received                     0
Files sent                         1
Bytes received                     0
Bytes sent                     50000
Online time                  0:00:30
Transfers                          0
Mean speed, cps                    -
Best speed, cps                    -
Mean efficiency, %                 -

Remote systems of 02/02/99, by bytes
Address            Calls      Received          Sent       Online
2:5020/2               1             0         50000      0:00:30

The last 7 and 30 days up to 02/02/99 and the whole log, all lines
                         Last 7 days    Last 30 days       Whole log
Incoming                           1               1               1
Outgoing                           1               1               1
Human                              1               1               1
Voice                              0               0               0
Other                              0               0               0
Sessions                           3               3               3
  on line 1                        1               1               1
  on line 2                        1               1               1
  on line 3                        1               1               1
Carrier lost                       0               0               0
Files received                     3               3               3
Files sent                         5               5               5
Bytes received                   120             120             120
Bytes sent                     50340           50340           50340
Online time                  0:01:32         0:01:32         0:01:32
Transfers                          1               1               1
Mean speed, cps                 1000            1000            1000
Best speed, cps                 1000            1000            1000
Mean efficiency, %                95              95              95

History, a line a day, newest first, all lines
Date       In  Out  Oth Lost Fl.rc Fl.sn  Received      Sent   Online Bytes
02/02/99    0    1    0    0     0     1         0     50000  0:00:30 ████████
01/02/99    1    0    1    0     3     4       120       340  0:01:02 █

Remote systems of the whole log, by bytes, the first 20
Address           System             Calls  Received      Sent Lost Last
2:5020/2          Beta                   1         0     50000    0 02/02/99
2:5020/1          Alpha Station          1       120       340    0 01/02/99
EOF
"$KDW" --stats two.log > out.txt 2> err.txt
expect_eq "--stats status" 0 $?
cmp -s expected.txt out.txt || { fail "--stats text differs"; diff expected.txt out.txt >&2 || true; }

csv_head=date,incoming,outgoing,human,voice,other,carrier_lost,files_received,files_sent,bytes_received,bytes_sent,online_seconds,transfers,mean_cps
printf '%s\n' "$csv_head" 1999-02-01,1,0,1,0,0,0,3,4,120,340,62,1,1000 \
  1999-02-02,0,1,0,0,0,0,0,1,0,50000,30,0,0 > expected.csv
"$KDW" --stats --csv two.log > out.csv 2> /dev/null
expect_eq "--stats --csv status" 0 $?
cmp -s expected.csv out.csv || { fail "--stats --csv differs"; diff expected.csv out.csv >&2 || true; }

# --days 1: the last day alone, in the CSV and as the text's whole-log column.
expect_eq "--days 1" "$(printf '%s\n' "$csv_head" 1999-02-02,0,1,0,0,0,0,0,1,0,50000,30,0,0)" \
  "$("$KDW" --stats --csv --days 1 two.log 2>/dev/null)"
expect_contains "--days 1 text" "Days counted" "$("$KDW" --stats --days 1 two.log 2>/dev/null)"
# The log's name from kdw.cfg, as at start-up; --stats writes no file.
printf 'LogFileName two.log\n' > kdw.cfg
before=$(ls)
cmp -s expected.txt <("$KDW" --stats 2>stderr.txt) || fail "--stats with LogFileName differs"
expect_eq "--stats with LogFileName: nothing on standard error" "" "$(cat stderr.txt)"
rm stderr.txt
expect_eq "no file written" "$before" "$(ls)"
rm kdw.cfg

# Errors: one line on standard error, nothing on standard output, status 1.
check_error() {
  local what=$1
  shift
  local status=0
  "$KDW" "$@" > out.txt 2> err.txt || status=$?
  expect_eq "$what: status" 1 "$status"
  expect_eq "$what: standard output" "" "$(cat out.txt)"
  expect_eq "$what: lines on standard error" 1 "$(wc -l < err.txt)"
}
check_error "missing log" --stats missing.log
: > empty.log
check_error "log without a day" --stats empty.log
expect_eq "log without a day" "kdw2: empty.log: the log holds no day" "$(cat err.txt)"
# A file of another program's lines holds no day of the mailer's.
printf '2025-06-01 10:00:00 status installed foo\n2025-06-02 11:00:00 remove bar\n' > dpkg.log
check_error "a log of another form" --stats --csv dpkg.log
expect_eq "a log of another form" "kdw2: dpkg.log: the log holds no day dated dd/mm/yy" \
  "$(cat err.txt)"
check_error "no log named" --stats
check_error "--days 0" --stats --days 0 two.log
check_error "--csv alone" --csv two.log
# Dates that name no calendar day are left out, with one line that says how many; a total above
# the largest signed 64-bit number is written as that number, with a line that says so.
{
  line 31/02/99 10:00:00 1 "Human call"
  line 00/00/00 10:00:00 1 "Human call"
  line 01/03/99 10:00:00 1 "Incoming call: CONNECT 33600"
  line 01/03/99 10:00:05 1 "Done, 2:5020/1, 00:00:05, 0/0, 9223372036854775807/0"
  line 01/03/99 11:00:00 1 "Incoming call: CONNECT 33600"
  line 01/03/99 11:00:05 1 "Done, 2:5020/1, 00:00:05, 0/0, 1000/0"
} > odd.log
status=0
"$KDW" --stats --csv odd.log > out.txt 2> err.txt || status=$?
expect_eq "odd dates: status" 0 "$status"
expect_eq "odd dates: only the calendar day" \
  "1999-03-01,2,0,0,0,0,0,0,0,9223372036854775807,0,10,0,0" "$(tail -n +2 out.txt)"
expect_eq "odd dates: standard error" \
  "kdw2: 2 day(s) left out: the date names no calendar day
kdw2: a total above 9223372036854775807 is written as that number" "$(cat err.txt)"

# A full disk: the statistics are lost, and standard error says why.
if [ -w /dev/full ]; then
  status=0
  "$KDW" --stats two.log > /dev/full 2> err.txt || status=$?
  expect_eq "--stats on a full disk: status" 1 "$status"
  expect_eq "--stats on a full disk: the reason" "kdw2: standard output: No space left on device" \
    "$(cat err.txt)"
fi

# F2 on the main screen of a sample log for today; Esc gives it back cell for cell.
make_log orvex.log --days 3 --seed 1
start_shell
run_in_shell "'$KDW' orvex.log"
wait_for "[All]"
main=$(screen_colours)
keys F2
wait_for "Calls of $(date +%d/%m/%y), all lines"
wait_for "Remote systems of"
keys Escape
wait_gone "Remote systems of"
expect_eq "the main screen back" "$main" "$(screen_colours)"
# On a line filter without sessions the page opens all the same.
keys 9
wait_for "[9]"
keys F2
wait_for "Calls of $(date +%d/%m/%y), line 9"
keys Escape
wait_gone "line 9"
keys Escape
expect_eq "status after Esc" 0 "$(wait_status)"

# A count that takes a while shows its progress on the screen while it runs: strace holds each
# read back for 100 ms, however the count reads (it reads each block of the log once, a dozen
# of them here). (A sanitizer build's leak check cannot run under
# a tracer, and would end the program with status 1.)
if command -v strace >/dev/null; then
  make_log slow.log --days 120 --seed 2
  new_tmux
  start_shell
  run_in_shell "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=read,pread64 -e inject=read,pread64:delay_exit=100000 '$KDW' slow.log"
  wait_for "[All]" 20
  keys F2
  wait_for "Counting the calls" 5
  wait_for "Remote systems of" 20
  keys Escape
  wait_gone "Remote systems of"
  keys Escape
  expect_eq "status after the slow count" 0 "$(wait_status 20)"
else
  echo "SKIP: no strace, the progress of a slow count is not tried"
fi
finish
