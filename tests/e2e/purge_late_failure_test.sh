#!/usr/bin/env bash
# A delete or a rename that fails late in the purge (strace makes it fail with
# EIO): the start says what is left, the log holds the kept days or the old log,
# and the next start finishes the purge from its journal, says so, and leaves
# nothing beside a cleanly purged log.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/purge_lib.sh"

command -v strace >/dev/null || { echo "SKIP: no strace"; finish; exit 0; }

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg
dated_log 2000 > orig.log
kept_days orig.log > kept.log

# $1 names the case, $2 is the first start's purge line, $3 what the log holds after it (kept
# or orig), $4 the files it leaves, $5 the second start's line; the rest are strace's options.
late_failure() {
  local what=$1 line=$2 holds=$3 left=$4 recovered=$5
  shift 5
  cp orig.log test.log
  rm -f plog.tmp plog.new plog.jnl
  set +e
  out=$(strace -f -qq -o /dev/null "$@" "$KDW" test.log </dev/null 2>/dev/null)
  set -e
  expect_contains "$what: the first start's line" "Purging 7 day(s)... $line"$'\n\r' "$out"
  cmp -s test.log "$holds.log" || fail "$what: after the first start the log is not $holds.log"
  expect_eq "$what: files left" "$left" "$(ls plog.* 2>/dev/null | tr '\n' ' ')"
  set +e
  out=$("$KDW" test.log </dev/null 2>/dev/null)
  set -e
  expect_eq "$what: the second start" \
    $'Opening "test.log"\n\r'"$recovered"$'\n\rCreating index...Done \n\r' "$out"
  cmp -s test.log kept.log || fail "$what: after the second start the log is not the kept days"
  for name in plog.tmp plog.new plog.jnl; do
    [ ! -e "$name" ] || fail "$what: $name left after the second start"
  done
}

late_failure "the old log cannot be deleted" \
  "Done, but cannot delete plog.tmp: Input/output error, the next start-up deletes it" \
  kept "plog.jnl plog.tmp " "Interrupted purge finished" \
  -e trace=unlink -e inject=unlink:error=EIO:when=1
late_failure "the journal cannot be deleted" \
  "Done, but cannot delete plog.jnl: Input/output error, the next start-up deletes it" \
  kept "plog.jnl " "Interrupted purge finished" \
  -e trace=unlink -e inject=unlink:error=EIO:when=2
# The new log cannot be written out, and the old one cannot be put back in its place.
late_failure "the undo's rename fails" \
  "Log not purged: cannot write the new log: Input/output error; cannot put the old log back: Input/output error, it is in plog.tmp" \
  kept "plog.jnl plog.tmp " "Interrupted purge finished" \
  -P test.log -P "$WORK/test.log" -e trace=fsync,renameat2 -e inject=fsync:error=EIO:when=1 \
  -e inject=renameat2:error=EIO:when=2

# The rename of the old log to plog.tmp fails: it stays plog.new, and is deleted under that name.
cp orig.log test.log
set +e
out=$(strace -f -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:error=EIO:when=2 \
  "$KDW" test.log </dev/null 2>/dev/null)
set -e
expect_contains "plog.tmp cannot be made: the line" $'Purging 7 day(s)... Done\n\r' "$out"
cmp -s test.log kept.log || fail "plog.tmp cannot be made: the log is not the kept days"
expect_eq "plog.tmp cannot be made: files left" "" "$(ls plog.* 2>/dev/null | tr '\n' ' ')"

finish
