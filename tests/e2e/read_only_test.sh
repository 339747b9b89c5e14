#!/usr/bin/env bash
# As a user who may read the mailer's files but write none of them: a log of
# root's with mode 0644, in a directory the user cannot write, with a due purge
# in kdw.cfg. kdw2 refuses the purge, saying that the log is read-only, opens on
# the main screen, shows a call's report, the analyzer page and read.me, and
# writes nothing anywhere.
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: run as root, to make root's files and then drop to the user nobody"
  exit 0
fi

today=$(date +%d/%m/%y)
yesterday=$(date -d yesterday +%d/%m/%y)
logline() { printf '%s %s [1,ABC] %s\r\n' "$1" "$2" "$3"; }
mkdir "$WORK/mail"
# A day's first line holds no session, nor does the line that a change of date consumes.
{
  logline "$yesterday" 00:00:01 "Event start"
  logline "$yesterday" 09:00:00 "Incoming call: CONNECT 28800"
  logline "$yesterday" 09:00:01 "Session with 2:5020/9 Old Station"
  logline "$yesterday" 09:01:00 "Done, 2:5020/9, 00:01:00, 0/0, 0/0"
  logline "$today" 00:00:01 "Event start"
  logline "$today" 00:00:02 "Stat: today"
  logline "$today" 07:00:00 "Incoming call: CONNECT 33600/V34"
  logline "$today" 07:00:01 "Session with 2:5020/1 First Station"
  logline "$today" 07:00:02 "System: First Station BBS"
  logline "$today" 07:00:03 "Mailer: Orvex 1.0"
  logline "$today" 07:00:07 "Done, 2:5020/1, 00:01:10, 1/1, 33600/512"
} > "$WORK/mail/orvex.log"
printf 'Purge 1\n' > "$WORK/mail/kdw.cfg"
cp "$KDW_SOURCE_DIR/examples/read.me" "$WORK/mail/read.me"
chmod 0644 "$WORK/mail/"*
chmod 0755 "$WORK" "$WORK/mail"

# Every file's name, size, mode and time, and the bytes of each.
state() {
  (cd "$WORK/mail" && stat -c '%n %s %a %U %y' . * && sha256sum ./*)
}
before=$(state)
# The only place where the user may write: a page that the directory cannot take goes there.
mkdir -m 1777 "$WORK/tmp"

start_shell
run_in_shell "cd '$WORK/mail' && TMPDIR='$WORK/tmp' setpriv --reuid=nobody --regid=nogroup --clear-groups '$KDW' orvex.log"
wait_for "First Station"
expect_contains "the main screen: today's call" "2:5020/1 First Station" "$(screen)"

keys Enter
wait_for "Session started at"
expect_contains "Enter: the report of the call" "Incoming call  CONNECT 33600/V34" "$(screen)"
keys Escape
wait_gone "Session started at"

keys F4
wait_for "Тут лог анализеp планиpуется, но пока нету ;)"
keys Escape
wait_gone "Тут лог"

keys F1
wait_for "kdw2 - a viewer for the Orvex mailer's log"
keys Escape
wait_gone "kdw2 - a viewer"

keys Escape
expect_eq "status" 0 "$(wait_status)"
# The console messages of start-up come back with the user's screen.
expect_contains "opened without an error" 'Opening "orvex.log"' "$(screen)"
if screen | grep -qF "Error opening log file"; then fail "the log was not opened: $(screen)"; fi
# A user who may not write the log must not be able to replace it.
expect_contains "the due purge refused" \
  "Purging 1 day(s)... Log not purged: the log is read-only" "$(screen)"

expect_eq "nothing written in the log's directory" "$before" "$(state)"

# A log the user may not even read: the message, and the system's reason on standard error.
printf 'x\r\n' > "$WORK/mail/secret.log"
chmod 0600 "$WORK/mail/secret.log"
set +e
out=$(cd "$WORK/mail" && setpriv --reuid=nobody --regid=nogroup --clear-groups "$KDW" secret.log \
  </dev/null 2>"$WORK/stderr")
status=$?
set -e
expect_eq "unreadable log: status" 1 "$status"
expect_contains "unreadable log" 'Error opening log file "secret.log"' "$out"
expect_eq "unreadable log: the reason" "kdw2: secret.log: Permission denied" "$(cat "$WORK/stderr")"
expect_eq "nothing left in the temporary directory" "" "$(ls -A "$WORK/tmp")"

finish
