#!/usr/bin/env bash
# A mailer that opens the log for each line, appends it and closes it, every
# few milliseconds while kdw2 purges a large log: every numbered line must be
# in the log afterwards, once, after the kept days (or after the whole old log,
# when the purge was refused). Whether the lines kept their order is counted:
# KDW_PURGE_TRIALS=200 runs that many purges and says how often it broke.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/purge_lib.sh"

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg
dated_log 150000 > orig.log
kept_days orig.log > kept.log

trials=${KDW_PURGE_TRIALS:-1}
out_of_order=0
for trial in $(seq 1 "$trials"); do
  cp orig.log test.log
  start_writer
  # Some lines before the purge starts, and some after it has ended.
  wait_numbered 25
  set +e
  out=$("$KDW" test.log </dev/null 2>/dev/null)
  set -e
  wait_numbered $(($(numbered_count) + 25))
  stop_writer
  [ "$trials" -gt 1 ] || echo "the writer wrote $written lines"
  [ "$written" -gt 50 ] || fail "trial $trial: the writer wrote too few lines to mean anything: $written"

  expect_eq "trial $trial: numbered lines not found exactly once" 0 "$(numbered_faults)"
  # A line that comes after one with a higher number.
  late=$(grep -a -o 'numbered line [0-9]*' test.log |
    awk 'NR > 1 && $3 < last { late++ } { last = $3 } END { print late + 0 }')
  [ "$late" -eq 0 ] || out_of_order=$((out_of_order + 1))

  # Everything else is the kept days (or the old log, when not purged), unchanged.
  grep -a -v 'numbered line' test.log > rest.log || true
  case "$out" in
    *"Purging 7 day(s)... Done"$'\n\r'*)
      [ "$trials" -gt 1 ] || echo "purged"
      cmp -s rest.log kept.log || fail "trial $trial: purged, but the log is not the kept days" ;;
    *"Purging 7 day(s)... Log not purged: "*$'\n\r'*)
      echo "trial $trial: not purged: ${out#*Log not purged: }"
      cmp -s rest.log orig.log || fail "trial $trial: not purged, but the old log changed" ;;
    *) fail "trial $trial: no purge outcome in '$out'" ;;
  esac
  for name in plog.tmp plog.new plog.jnl; do
    [ ! -e "$name" ] || fail "trial $trial: $name left behind"
  done
done
echo "the numbered lines came out of order in $out_of_order of $trials purge(s)"

finish
