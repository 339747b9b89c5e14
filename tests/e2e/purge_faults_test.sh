#!/usr/bin/env bash
# The purge of the real binary when things go wrong: each case must end with
# the log purged (the kept days, plog.tmp gone) or with the log as it was and
# one line saying why. kdw2 runs with standard input no terminal: the purge has
# run by the time it refuses the full screen with status 1.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/purge_lib.sh"

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg

# Writes the log as test.log in directory $2 (default .), and what a purge must leave in kept.log.
prepare() {
  local dir=${2:-.}
  dated_log "$1" > "$dir/test.log"
  cp "$dir/test.log" "$WORK/orig.log"
  kept_days "$dir/test.log" > "$WORK/kept.log"
  rm -f "$dir/plog.tmp" "$dir/plog.new" "$dir/plog.jnl"
}

# Runs a command line with kdw2 in it; leaves its output in $out and status in $status.
run() {
  set +e
  out=$("$@" </dev/null 2>"$WORK/stderr")
  status=$?
  set -e
}

expect_not_purged() {
  local what=$1 why=$2 dir=${3:-.}
  expect_contains "$what: message" "Purging 7 day(s)... Log not purged: $why"$'\n\r' "$out"
  cmp -s "$dir/test.log" "$WORK/orig.log" || fail "$what: the log changed"
  [ ! -e "$dir/plog.new" ] || fail "$what: plog.new left behind"
  [ ! -e "$dir/plog.jnl" ] || fail "$what: plog.jnl left behind"
}

expect_purged() {
  local what=$1 dir=${2:-.}
  expect_contains "$what: message" $'Purging 7 day(s)... Done\n\rCreating index...Done \n\r' "$out"
  cmp -s "$dir/test.log" "$WORK/kept.log" || fail "$what: the log is not the kept days"
  [ ! -e "$dir/plog.tmp" ] || fail "$what: plog.tmp left behind"
  [ ! -e "$dir/plog.new" ] || fail "$what: plog.new left behind"
  [ ! -e "$dir/plog.jnl" ] || fail "$what: plog.jnl left behind"
}

skip() { echo "SKIP: $*"; }

# The plain purge, with the permission bits kept.
prepare 5
chmod 640 test.log
run "$KDW" test.log
expect_eq "plain purge: status (no terminal)" 1 "$status"
expect_purged "plain purge"
expect_eq "plain purge: permission bits" 640 "$(stat -c %a test.log)"

# A plog.tmp left by a crash is never replaced or changed.
prepare 5
printf 'left by a crash\n' > plog.tmp
run "$KDW" test.log
expect_not_purged "plog.tmp exists" "plog.tmp already exists"
expect_eq "plog.tmp exists: unchanged" "left by a crash" "$(cat plog.tmp)"
rm plog.tmp

# A second name for the log would keep the old file, and a writer using it would write outside
# the log.
prepare 5
ln test.log other.log
run "$KDW" test.log
expect_not_purged "hard link" "the log has more than one hard link"
cmp -s other.log orig.log || fail "hard link: the other name changed"
rm other.log

# The disk fills part-way through the copy, and the copy cannot be written out.
prepare 20000
for when in 1 3; do
  cp orig.log test.log
  run strace -f -qq -o /dev/null -P "$WORK/plog.new" -e trace=write \
    -e inject=write:error=ENOSPC:when=$when "$KDW" test.log
  expect_not_purged "disk full at write $when" "cannot write plog.new: No space left on device"
done
cp orig.log test.log
run strace -f -qq -o /dev/null -P "$WORK/plog.new" -e trace=fsync -e inject=fsync:error=EIO \
  "$KDW" test.log
expect_not_purged "sync fails" "cannot write plog.new: Input/output error"

# The new log cannot be written out once it holds the log's name: the old one comes back.
cp orig.log test.log
run strace -f -qq -o /dev/null -P "$WORK/test.log" -e trace=fsync -e inject=fsync:error=EIO:when=1 \
  "$KDW" test.log
expect_not_purged "sync of the swapped-in log fails" "cannot write the new log: Input/output error"
[ ! -e plog.tmp ] || fail "sync of the swapped-in log fails: plog.tmp left behind"

# A file-size limit: the signal it raises must not end kdw2 half-way.
cp orig.log test.log
run bash -c "ulimit -f 1000; exec '$KDW' test.log"
expect_not_purged "file-size limit" "cannot write plog.new: File too large"

# A small file system that the copy does not fit on.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  prepare 20000
  # Room for the log and half of the kept days.
  room=$(($(stat -c %s orig.log) + $(stat -c %s kept.log) / 2))
  run unshare -m bash -c "mkdir -p small && mount -t tmpfs -o size=$room tmpfs small &&
    cp orig.log small/test.log && cp kdw.cfg small/ && cd small && '$KDW' test.log;
    s=\$?; cmp -s test.log ../orig.log && echo ' [log unchanged]'
    ls plog.* >/dev/null 2>&1 && echo ' [purge files left]'; exit \$s"
  expect_contains "small file system: message" \
    "Log not purged: cannot write plog.new: No space left on device"$'\n\r' "$out"
  expect_contains "small file system: log unchanged" " [log unchanged]" "$out"
  case "$out" in
    *"[purge files left]"*) fail "small file system: a file of the purge left behind" ;;
  esac
else
  skip "small file system (needs root and mount namespaces)"
fi

# A directory that cannot be written: the current one, or the log's.
mkdir -m 755 locked open
chmod 777 open
chmod 711 "$WORK"
as_other() {
  if [ "$(id -u)" -eq 0 ]; then
    # Root ignores file modes: run as nobody, who owns neither directory.
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}
prepare 5 open
chmod 666 open/test.log
cp kdw.cfg locked/
[ "$(id -u)" -eq 0 ] || chmod 555 locked
run bash -c "$(declare -f as_other); cd locked && as_other '$KDW' ../open/test.log"
expect_not_purged "current directory read-only" \
  "the current directory cannot be written: Permission denied" open
chmod 755 locked
mv open/test.log locked/test.log
cp locked/test.log orig.log
[ "$(id -u)" -eq 0 ] || chmod 555 locked
cp kdw.cfg open/
run bash -c "$(declare -f as_other); cd open && as_other '$KDW' ../locked/test.log"
expect_not_purged "log's directory read-only" \
  "the log's directory cannot be written: Permission denied" locked
chmod 755 locked

# The log on another file system than the current directory.
if [ -d /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d .)" ]; then
  shm=$(mktemp -d /dev/shm/kdw-e2e-XXXXXX)
  prepare 5 "$shm"
  run "$KDW" "$shm/test.log"
  expect_not_purged "another file system" \
    "the log lies on another file system than the current directory" "$shm"
  rm -rf "$shm"
else
  skip "another file system (no separate /dev/shm)"
fi

# Another process holds the log open, as a mailer that keeps it open would.
prepare 5
sleep 60 3< test.log &
holder=$!
run "$KDW" test.log
kill "$holder"
wait "$holder" 2>/dev/null || true
expect_not_purged "log held open" "another process holds the log open"

# A termination signal during the copy: the purge is finished or undone before kdw2 ends.
prepare 200000
"$KDW" test.log </dev/null >out.txt 2>&1 &
kdw=$!
for _ in $(seq 1 2000); do [ -e plog.new ] && break; sleep 0.005; done
kill -TERM "$kdw"
set +e
wait "$kdw"
status=$?
set -e
out=$(cat out.txt)
expect_eq "signal: status" 143 "$status"
for name in plog.new plog.tmp plog.jnl; do
  [ ! -e "$name" ] || fail "signal: $name left behind"
done
case "$out" in
  *"Purging 7 day(s)... Log not purged: interrupted by a signal"$'\n\r')
    echo "signal: the purge was undone"
    cmp -s test.log orig.log || fail "signal: undone, but the log changed" ;;
  *"Purging 7 day(s)... Done"$'\n\r')
    echo "signal: the purge was finished"
    cmp -s test.log kept.log || fail "signal: finished, but the log is not the kept days" ;;
  *) fail "signal: neither finished nor undone: '$out'" ;;
esac

finish
