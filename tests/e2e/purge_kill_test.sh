#!/usr/bin/env bash
# A purge of the real binary killed part way (strace delivers SIGKILL as it
# makes one of its calls) while a mailer appends numbered lines; the next start
# must say what it recovered, and, once it has purged again where the purge was
# undone, leave the kept days and every numbered line once, with nothing beside
# the log.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/purge_lib.sh"

command -v strace >/dev/null || { echo "SKIP: no strace"; finish; exit 0; }

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg
dated_log 20000 > orig.log
kept_days orig.log > kept.log

# $1 names the case, $2 the recovery's line; the rest are strace's options that kill kdw2.
killed_purge() {
  local what=$1 recovered=$2
  shift 2
  cp orig.log test.log
  rm -f plog.tmp plog.new plog.jnl
  start_writer
  sleep 0.1
  set +e
  strace -qq -o /dev/null "$@" "$KDW" test.log </dev/null >first.txt 2>&1
  local status=$?
  out=$("$KDW" test.log </dev/null 2>/dev/null)
  set -e
  stop_writer
  expect_eq "$what: killed" 137 "$status"
  expect_contains "$what: the recovery's line" \
    $'Opening "test.log"\n\r'"$recovered"$'\n\rCreating index...Done \n\r' "$out"
  case "$out" in
    *"Purging 7 day(s)... Log not purged"*) fail "$what: the purge after the recovery refused: $out" ;;
  esac
  expect_eq "$what: numbered lines not found exactly once (of $written)" 0 "$(numbered_faults)"
  grep -a -v 'numbered line' test.log > rest.log || true
  cmp -s rest.log kept.log || fail "$what: the log is not the kept days"
  for name in plog.tmp plog.new plog.jnl; do
    [ ! -e "$name" ] || fail "$what: $name left behind"
  done
}

killed_purge "during the copy" "Interrupted purge undone" \
  -P "$WORK/plog.new" -e trace=write -e inject=write:signal=SIGKILL:when=3
killed_purge "before the swap" "Interrupted purge undone" \
  -e trace=renameat2 -e inject=renameat2:signal=SIGKILL:when=1
killed_purge "just after the swap" "Interrupted purge finished" \
  -e trace=renameat2 -e inject=renameat2:signal=SIGKILL:when=2
killed_purge "before the new log is written out" "Interrupted purge finished" \
  -e trace=fsync -e inject=fsync:signal=SIGKILL:when=3
killed_purge "before the old log is deleted" "Interrupted purge finished" \
  -e trace=unlink -e inject=unlink:signal=SIGKILL:when=1
killed_purge "before the journal is deleted" "Interrupted purge finished" \
  -e trace=unlink -e inject=unlink:signal=SIGKILL:when=2

finish
