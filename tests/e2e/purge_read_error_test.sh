#!/usr/bin/env bash
# A read error at any read of a start with a purge due (strace makes one read
# fail with EIO, a sweep over every read the clean start makes): the log ends
# whole or exactly as the clean purge leaves it, never shorter, and a second
# start, without the error, leaves the kept days and nothing beside them. A
# read error in the index pass is said on standard error, and nothing is purged.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/purge_lib.sh"

command -v strace >/dev/null || { echo "SKIP: no strace"; finish; exit 0; }

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg
# Large enough that the index pass and the copy each take several reads.
dated_log 2000 > orig.log
kept_days orig.log > kept.log

# How many calls of $1 a clean start makes.
calls_of() {
  cp orig.log test.log
  strace -f -qq -o calls.txt -e trace="$1" "$KDW" test.log </dev/null >/dev/null 2>&1 || true
  grep -c "^[0-9]* *$1(" calls.txt || true
}

index_errors=0
for call in pread64 read; do
  count=$(calls_of "$call")
  [ "$count" -gt 5 ] || fail "$call: a clean start makes only $count calls"
  for n in $(seq 1 "$count"); do
    cp orig.log test.log
    rm -f plog.tmp plog.new plog.jnl
    set +e
    out=$(strace -f -qq -o /dev/null -e trace="$call" -e inject="$call":error=EIO:when="$n" \
      "$KDW" test.log </dev/null 2>errors.txt)
    set -e
    if cmp -s test.log orig.log; then
      result=whole
    elif cmp -s test.log kept.log; then
      result=purged
    else
      fail "$call $n: the log is neither whole nor the kept days ($(stat -c %s test.log) bytes)"
      continue
    fi
    # The index pass cut short: said on standard error, and no purge.
    if grep -q "^kdw2: test.log: Input/output error$" errors.txt; then
      case "$out" in
        *Purging*) ;;
        *)
          index_errors=$((index_errors + 1))
          [ "$result" = whole ] || fail "$call $n: purged after the index pass failed"
          ;;
      esac
    fi
    set +e
    second=$("$KDW" test.log </dev/null 2>/dev/null)
    set -e
    cmp -s test.log kept.log || fail "$call $n ($result): the second start did not purge: $second"
    for name in plog.tmp plog.new plog.jnl; do
      [ ! -e "$name" ] || fail "$call $n ($result): $name left after the second start"
    done
  done
  echo "$call: an error at each of $count reads"
done
[ "$index_errors" -gt 0 ] || fail "no error fell into the index pass"
echo "$index_errors of the errors fell into the index pass"

finish
