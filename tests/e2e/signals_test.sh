#!/usr/bin/env bash
# Every signal whose default ends a process (SIGTERM, SIGHUP, SIGINT sent or typed as
# C-c, SIGQUIT, SIGPIPE, SIGALRM, the user, timer, limit and real-time signals...), in
# the main screen and in a call's report, and a few in follow mode and in the banner's wait
# before the full screen: the user's screen and terminal modes come back, the alternate
# screen is left, the cursor is shown, the report's work file is gone, and the status is the
# signal's. A stop (C-z) and fg give the shell its screen and kdw2 its own back.
source "$(dirname "$0")/lib.sh"

today=$(date +%d/%m/%y)
log=signals-$$.log
{
  logline "$today" 00:00:01 1 "Event start"
  logline "$today" 07:00:00 1 "Incoming call: CONNECT 33600/V34"
  logline "$today" 07:00:01 1 "Session with 2:5020/1 First Station"
  logline "$today" 07:00:02 1 "System: First Station BBS"
  logline "$today" 07:00:03 1 "RE arcmail.zip 33600 bytes, CPS 100"
  logline "$today" 07:00:04 1 "Done, 2:5020/1, 00:01:10, 1/1, 33600/512"
} > "$WORK/$log"

# The modes are read around kdw2 inside one script: an interactive bash puts back its
# own modes after a child that a signal ended, which would hide a terminal left raw. The
# trap keeps the script going after a typed C-c (kdw2 itself starts with SIGINT at its
# default). No core files from SIGQUIT and the like.
# runner.pid names the shell whose child kdw2 is.
cat > "$WORK/run.sh" <<END
trap : INT
ulimit -c 0
echo \$\$ > runner.pid
stty -g > before.stty
'$KDW' "\$@"
echo \$? > status
stty -g > after.stty
END

# Waits until the file has been written, at most 20 seconds (a busy machine is slow to).
wait_for_file() {
  local start
  start=$(date +%s)
  until [ -s "$1" ]; do
    if [ $(($(date +%s) - start)) -ge 20 ]; then
      fail "$1 was never written"
      return 1
    fi
    sleep 0.05
  done
}

alternate_on() { tmux -L "$SOCKET" display-message -p -t main '#{alternate_on}'; }

# Starts kdw2 through run.sh in the shell that is up, on the screen $1 (main, report, follow
# or banner), and waits until it shows.
start_kdw2() {
  local where=$1 args=$log shown="First Station"
  rm -f "$WORK/before.stty" "$WORK/after.stty" "$WORK/status" "$WORK/runner.pid"
  keys "clear; echo before kdw2" Enter
  wait_for "before kdw2" || return 1
  case $where in
    follow) args="--follow $log" ;;
    banner) args='' shown="Press any key" ;;
  esac
  keys "bash run.sh $args" Enter
  wait_for "$shown" || return 1
}

# The modes, the screen, the cursor and the work file after kdw2 ended with status $2.
check_given_back() {
  local what=$1 status=$2
  expect_eq "$what: status" "$status" "$(wait_status)"
  wait_for_file "$WORK/after.stty" || return 0
  expect_eq "$what: terminal modes" "$(cat "$WORK/before.stty")" "$(cat "$WORK/after.stty")"
  wait_gone "First Station" 5 || true
  local shown
  shown=$(screen)
  expect_contains "$what: the shell's screen back" "before kdw2" "$shown"
  grep -qE '[│─┌┐└┘╔╗╚╝║═]' <<<"$shown" && fail "$what: box drawing left on the screen: $shown"
  expect_eq "$what: alternate screen left" 0 "$(alternate_on)"
  expect_eq "$what: cursor visible" 1 "$(cursor_flag)"
  [ ! -e "$WORK/shortorx.log" ] || fail "$what: shortorx.log left behind"
}

# One run in the shell that is up: kdw2 sent the signal $1 as $3 (kill or C-c) while $2
# (main, report, follow or banner) is shown.
check_signal() {
  local signal=$1 where=$2 how=$3 what="SIG$1 ($3) in the $2"
  start_kdw2 "$where" || return 0
  if [ "$where" == report ]; then
    keys Enter
    wait_for "Incoming call  CONNECT 33600/V34" || return 0
    [ -f "$WORK/shortorx.log" ] || fail "$what: no work file while the report is shown"
  fi
  local pids
  wait_for_file "$WORK/runner.pid" || return 0
  pids=$(pgrep -P "$(cat "$WORK/runner.pid")" || true)
  if [ "$(wc -w <<<"$pids")" -ne 1 ]; then
    fail "$what: not one kdw2 process but '$pids'"
    return 0
  fi
  if [ "$how" == C-c ]; then
    keys C-c
  else
    kill -s "$signal" "$pids"
  fi
  check_given_back "$what" "$((128 + $(kill -l "$signal")))"
}

signals="TERM HUP INT QUIT PIPE ALRM USR1 USR2 XCPU XFSZ VTALRM PROF IO SYS TRAP STKFLT PWR"
signals+=" RTMIN RTMIN+5 RTMAX"
for where in main report follow banner; do
  new_tmux
  start_shell
  # Follow mode and the banner wait in the same way as the main screen: a few signals show it.
  list=$signals
  [ "$where" = main ] || [ "$where" = report ] || list="TERM HUP RTMIN"
  for signal in $list; do
    check_signal "$signal" "$where" kill
  done
  check_signal INT "$where" C-c
done

# Stopped with C-z while it waits for a key, kdw2 gives the shell its screen; fg brings its
# picture back, and it answers keys as before.
new_tmux
start_shell
if start_kdw2 main; then
  keys C-z
  wait_for "Stopped" && expect_eq "stopped: alternate screen left" 0 "$(alternate_on)"
  keys "fg" Enter
  wait_for "First Station"
  keys F3
  wait_for "╔" && keys Escape
  wait_gone "╔"
  keys Escape
  check_given_back "C-z, fg, F3 and Esc" 0
fi

finish
