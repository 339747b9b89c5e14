#!/usr/bin/env bash
# Every other signal whose default ends a process (SIGQUIT, SIGPIPE, SIGALRM, the
# user, timer, limit and real-time signals...), sent in the main screen and in a
# call's report: the terminal modes come back, the alternate screen is left, the
# cursor is shown, the report's work file is gone, and the status is the signal's.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
logline() { printf '%s %s [%s,ABC] %s\r\n' "$today" "$1" 1 "$2"; }
log=signals-more-$$.log
{
  logline 00:00:01 "Event start"
  logline 07:00:00 "Incoming call: CONNECT 33600/V34"
  logline 07:00:01 "Session with 2:5020/1 First Station"
  logline 07:00:02 "RE arcmail.zip 33600 bytes, CPS 100"
  logline 07:00:03 "Done, 2:5020/1, 00:01:10, 1/1, 33600/512"
} > "$WORK/$log"

# The modes are read around kdw2 inside one script: the interactive shell would put back
# its own after a child that a signal ended, and hide a terminal left raw. No core files.
cat > "$WORK/run.sh" <<END
ulimit -c 0
stty -g > before.stty
'$KDW' $log
echo \$? > status
stty -g > after.stty
END

alternate_on() { tmux -L "$SOCKET" display-message -p -t main '#{alternate_on}'; }

# One run in the shell that is up: kdw2 sent the signal $1 while $2 (main or report) is shown.
check_signal() {
  local signal=$1 where=$2 what="SIG$1 in the $2"
  rm -f "$WORK/before.stty" "$WORK/after.stty" "$WORK/status"
  keys "bash run.sh" Enter
  wait_for "First Station" || return 0
  if [ "$where" == report ]; then
    keys Enter
    wait_for "Incoming call  CONNECT 33600/V34" || return 0
    [ -f "$WORK/shortorx.log" ] || fail "$what: no work file while the report is shown"
  fi
  local pid
  pid=$(pgrep -f -- "$log" || true)
  if [ "$(wc -w <<<"$pid")" -ne 1 ]; then
    fail "$what: not one kdw2 process but '$pid'"
    return 0
  fi
  kill -s "$signal" "$pid"
  expect_eq "$what: status" "$((128 + $(kill -l "$signal")))" "$(wait_status)"
  expect_eq "$what: terminal modes" "$(cat "$WORK/before.stty")" "$(cat "$WORK/after.stty")"
  wait_gone "First Station" 5 || true
  expect_eq "$what: alternate screen left" 0 "$(alternate_on)"
  expect_eq "$what: cursor visible" 1 "$(cursor_flag)"
  [ ! -e "$WORK/shortorx.log" ] || fail "$what: shortorx.log left behind"
}

signals="QUIT PIPE ALRM USR1 USR2 XCPU XFSZ VTALRM PROF IO SYS TRAP STKFLT PWR RTMIN RTMIN+5 RTMAX"
for where in main report; do
  new_tmux
  start_shell
  for signal in $signals; do
    check_signal "$signal" "$where"
  done
done

finish
