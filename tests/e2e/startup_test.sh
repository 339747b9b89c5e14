#!/usr/bin/env bash
# The ways out of start-up: messages and exit statuses, with standard input no
# terminal; and the banner's key wait in a real terminal with the cursor hidden.
source "$(dirname "$0")/lib.sh"

cd "$WORK"

# Runs kdw2 with stdin from /dev/null; leaves the output in $out and status in $status.
run() {
  set +e
  out=$("$KDW" "$@" </dev/null 2>"$WORK/stderr")
  status=$?
  set -e
}

run
expect_eq "no log name: status" 1 "$status"
expect_contains "no log name: banner" "Usage: KDW2 [<Orvex's log file>]"$'\n\r'"Press any key" "$out"
expect_contains "no configuration" "Configuration file 'kdw.cfg' not found, using default settings"$'\n\r' "$out"

run missing.log
expect_eq "missing log: status" 1 "$status"
expect_contains "missing log" $'Opening "missing.log"\n\rError opening log file "missing.log"\n\r' "$out"

mkdir adir
run adir
expect_eq "a directory as the log: status" 1 "$status"
expect_contains "a directory as the log" 'Error opening log file "adir"' "$out"

: > empty.log
run empty.log
expect_eq "empty log: status" 1 "$status"
expect_eq "empty log: messages" "$(printf 'Configuration file '"'"'kdw.cfg'"'"' not found, using default settings\n\rOpening "empty.log"\n\rCreating index...Done \n\r')" "$out"

printf 'cwinattr 31\n' > kdw.cfg
run empty.log
expect_eq "unknown key: status" 1 "$status"
expect_eq "unknown key: message, log never opened" 'Variable "cwinattr" not found' "$out"
rm kdw.cfg

make_log today.log --days 3
run today.log
expect_eq "no terminal for the full screen: status" 1 "$status"
expect_contains "no terminal: the index was built" "Creating index...Done " "$out"
[ -s "$WORK/stderr" ] || fail "no terminal: no line said why"
run today.log >/dev/null
expect_eq "output to a file: status" 1 "$status"

# The banner waits for one key in a terminal, with the cursor hidden meanwhile.
start_shell
run_in_shell "'$KDW'"
wait_for "Press any key"
expect_eq "cursor hidden while the banner waits" 0 "$(cursor_flag)"
keys x
expect_eq "banner: status after a key" 1 "$(wait_status)"
expect_eq "cursor visible again" 1 "$(cursor_flag)"

finish
