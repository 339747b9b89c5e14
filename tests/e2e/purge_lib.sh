# Helpers of the purge's end-to-end tests, sourced after lib.sh: a log of ten
# dates, and a mailer that appends numbered lines while kdw2 purges.

# Ten dates of $1 lines each; the purge keeps the last three, from the eighth date's first line.
dated_log() {
  awk -v lines="$1" 'BEGIN {
    for (d = 1; d <= 10; d++)
      for (n = 1; n <= lines; n++)
        printf "%02d/01/26 %02d:%02d:%02d [1,ABC] Event %d of day %d\r\n",
          d, n / 3600 % 24, n / 60 % 60, n % 60, n, d
  }'
}

# The kept days of the log $1: from the first line of the eighth date on.
kept_days() {
  local start
  start=$(grep -a -b -m1 '^08/01/26' "$1" | cut -d: -f1)
  tail -c +$((start + 1)) "$1"
}

# The writer: one numbered line per open of test.log until stop_writer.
start_writer() {
  rm -f stop written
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
}

# How many of the writer's lines test.log holds now.
numbered_count() { grep -a -c 'numbered line' test.log || true; }

# Waits until test.log holds at least $1 of the writer's lines, at most 30 seconds: a busy
# machine slows the writer, and a fixed sleep would leave too few lines to mean anything.
wait_numbered() {
  local start
  start=$(date +%s)
  until [ "$(numbered_count)" -ge "$1" ]; do
    [ $(($(date +%s) - start)) -lt 30 ] || return 0
    sleep 0.05
  done
}

# Leaves in $written how many lines the writer wrote.
stop_writer() {
  touch stop
  wait "$writer"
  written=$(cat written)
}

# How many of the writer's lines test.log does not hold exactly once.
numbered_faults() {
  grep -a -o 'numbered line [0-9]*' test.log | awk '{print $3}' | sort -n | uniq -c |
    awk -v n="$written" '$1 != 1 { bad++ } { seen++ } END { print (bad + 0) + (n - seen) }'
}

# How many numbered lines in test.log come after one with a higher number.
numbered_out_of_order() {
  grep -a -o 'numbered line [0-9]*' test.log |
    awk 'NR > 1 && $3 < last { late++ } { last = $3 } END { print late + 0 }'
}

# Purges a log of $2 lines a day $1 times while the writer appends, each time
# under strace with the options that follow; a trial fails when a numbered line
# is missing, doubled or out of its order, when the rest is neither the kept
# days nor the old log, or when a file of the purge is left. Says how many
# purges were done and undone, and how long the trials took.
order_trials() {
  local lines=$2 trial late started=$SECONDS
  trials=$1
  shift 2
  dated_log "$lines" > orig.log
  kept_days orig.log > kept.log
  purged=0
  undone=0
  for trial in $(seq 1 "$trials"); do
    cp orig.log test.log
    start_writer
    sleep 0.05
    set +e
    out=$(strace --seccomp-bpf -f -qq -o /dev/null "$@" "$KDW" test.log </dev/null 2>/dev/null)
    set -e
    sleep 0.05
    stop_writer
    expect_eq "trial $trial: numbered lines not found exactly once" 0 "$(numbered_faults)"
    late=$(numbered_out_of_order)
    [ "$late" -eq 0 ] || fail "trial $trial: $late numbered line(s) out of order: $out"
    grep -a -v 'numbered line' test.log > rest.log || true
    case "$out" in
      *"Purging 7 day(s)... Done"$'\n\r'*)
        purged=$((purged + 1))
        cmp -s rest.log kept.log || fail "trial $trial: purged, but the log is not the kept days" ;;
      *"Purging 7 day(s)... Log not purged: "*)
        undone=$((undone + 1))
        cmp -s rest.log orig.log || fail "trial $trial: not purged, but the old log changed" ;;
      *) fail "trial $trial: no purge outcome in '$out'" ;;
    esac
    for name in plog.tmp plog.new plog.jnl; do
      [ ! -e "$name" ] || fail "trial $trial: $name left behind"
    done
  done
  echo "$trials trials in $((SECONDS - started)) s: $purged purged, $undone undone"
}
