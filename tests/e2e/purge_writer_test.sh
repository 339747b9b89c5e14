#!/usr/bin/env bash
# A mailer that opens the log for each line, appends it and closes it, every
# few milliseconds while kdw2 purges a large log: every numbered line must be
# in the log afterwards, once, after the kept days (or after the whole old log,
# when the purge was refused). Whether the lines kept their order is counted:
# KDW_PURGE_TRIALS=200 runs that many purges and says how often it broke.
source "$(dirname "$0")/lib.sh"

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg
awk 'BEGIN {
  for (d = 1; d <= 10; d++)
    for (n = 1; n <= 150000; n++)
      printf "%02d/01/26 %02d:%02d:%02d [1,ABC] Event %d of day %d\r\n",
          d, n / 3600 % 24, n / 60 % 60, n % 60, n, d
}' > orig.log
start=$(grep -a -b -m1 '^08/01/26' orig.log | cut -d: -f1)
tail -c +$((start + 1)) orig.log > kept.log

trials=${KDW_PURGE_TRIALS:-1}
out_of_order=0
for trial in $(seq 1 "$trials"); do
  cp orig.log test.log
  rm -f stop written
  # The writer: one numbered line per open, until told to stop; it counts what it wrote.
  (
    n=0
    while [ ! -e stop ]; do
      n=$((n + 1))
      printf '10/01/26 23:59:59 [1,ABC] numbered line %d\r\n' "$n" >> test.log
      sleep 0.002
    done
    echo "$n" > written
  ) &
  writer=$!
  # Some lines before the purge starts, and some after it has ended.
  sleep 0.3
  set +e
  out=$("$KDW" test.log </dev/null 2>/dev/null)
  set -e
  sleep 0.3
  touch stop
  wait "$writer"
  written=$(cat written)
  [ "$trials" -gt 1 ] || echo "the writer wrote $written lines"
  [ "$written" -gt 50 ] || fail "trial $trial: the writer wrote too few lines to mean anything: $written"

  # Each numbered line exactly once.
  numbers=$(grep -a -o 'numbered line [0-9]*' test.log | awk '{print $3}')
  missing_or_twice=$(echo "$numbers" | sort -n | uniq -c |
    awk -v n="$written" '$1 != 1 { bad++ } { seen++ } END { print (bad + 0) + (n - seen) }')
  expect_eq "trial $trial: numbered lines not found exactly once" 0 "$missing_or_twice"
  # A line that comes after one with a higher number.
  late=$(echo "$numbers" | awk 'NR > 1 && $1 < last { late++ } { last = $1 } END { print late + 0 }')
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
