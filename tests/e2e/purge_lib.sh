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
