#!/usr/bin/env bash
# Start-up indexing beside grep -c -F of the same five words (the date text and
# the four session words) on the same file, and beside a bare read of every line
# through the same stream. Each contender runs as its own process on a log that
# is already in the page cache; the best and the median of ROUNDS runs count.
#
#   bench/index_vs_grep.sh [BUILD_DIR]
#
# Environment: DAYS (799), LINES (2000 a day), ROUNDS (7), LOG (the log's path;
# made by kdw2-sample-log when missing). With hyperfine installed, its own table
# of the three commands comes first.
set -euo pipefail
# The full pass is measured: a kept index would make every run after the first a warm start.
export KDW2_CACHE=off
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KDW_BUILD_DIR:-$root/build}}
days=${DAYS:-799}
lines=${LINES:-2000}
rounds=${ROUNDS:-7}
log=${LOG:-/tmp/kdw-bench-${days}x${lines}.log}
gen=$build/kdw2-sample-log
timer=$build/bench/kdw2-index-time

if [ ! -x "$gen" ] || [ ! -x "$timer" ]; then
  cmake --build "$build" --target kdw2-sample-log kdw2-index-time
fi
if [ ! -s "$log" ]; then
  echo "writing $log ($days days x $lines lines)"
  "$gen" --days "$days" --lines "$lines" --end 31/12/25 --seed 1 "$log.part"
  mv "$log.part" "$log"
fi
# The last day's date: one of the five words, as the index searches each line for its date.
date_text=$(tail -n 1 "$log" | cut -c1-8)
cat "$log" >/dev/null
# Output goes to a file, not /dev/null: GNU grep stops at the first match when it sees /dev/null.
out=$(mktemp)
trap 'rm -f "$out"' EXIT

cmd_grep=(grep -c -F -e 'Done,' -e 'Human call' -e 'Connect VOICE' -e 'Connect OTHER'
  -e "$date_text" "$log")
cmd_read=("$timer" read "$log")
cmd_index=("$timer" index "$log")
names=(grep read index)
best_grep='' median_grep='' best_read='' median_read='' best_index='' median_index=''

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }

# Runs the three contenders in turn, round after round, so that a busy machine
# weighs on each alike; fills best_* and median_* in seconds.
time_rounds() {
  local name start end
  declare -A runs=()
  for name in "${names[@]}"; do
    local -n cmd=cmd_$name
    "${cmd[@]}" >"$out"  # warm-up
  done
  for _ in $(seq "$rounds"); do
    for name in "${names[@]}"; do
      local -n cmd=cmd_$name
      start=$(now)
      "${cmd[@]}" >"$out"
      end=$(now)
      runs[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') "
    done
  done
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086 # the runs are blank-separated numbers
    read -r "best_$name" "median_$name" < <(printf '%s\n' ${runs[$name]} | sort -g |
      awk '{ t[NR] = $1 } END { printf "%.3f %.3f\n", t[1], t[int((NR + 1) / 2)] }')
  done
}

# Peak resident memory in KiB of one run, or "?" without GNU time.
peak_kib() {
  local -n cmd=cmd_$1
  if [ -x /usr/bin/time ] && /usr/bin/time -v true >/dev/null 2>&1; then
    /usr/bin/time -v "${cmd[@]}" 2>&1 >"$out" | awk -F': ' '/Maximum resident set size/ { print $2 }'
  else
    echo "?"
  fi
}

size=$(stat -c %s "$log")
echo "log: $log, $((size / 1000000)) MB, $(wc -l <"$log") lines; grep's date word: $date_text"
echo "grep -c -F finds $("${cmd_grep[@]}") lines"
"${cmd_index[@]}"
if command -v hyperfine >/dev/null; then
  hyperfine -N --output=pipe --warmup 1 --runs "$rounds" "${cmd_grep[*]@Q}" "${cmd_read[*]@Q}" \
    "${cmd_index[*]@Q}"
fi
time_rounds
echo "$rounds rounds, each contender a process of its own:"
printf '%-28s %8s %9s %13s\n' "" "best s" "median s" "peak RSS KiB"
printf '%-28s %8s %9s %13s\n' "grep -c -F, five words" "$best_grep" "$median_grep" "$(peak_kib grep)"
printf '%-28s %8s %9s %13s\n' "bare read, fgets 1024" "$best_read" "$median_read" "$(peak_kib read)"
printf '%-28s %8s %9s %13s\n' "buildDayIndex" "$best_index" "$median_index" "$(peak_kib index)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "buildDayIndex / grep -c -F: $(ratio "$median_index" "$median_grep")x (medians; aim: 1.5x at most)"
echo "buildDayIndex / bare read:  $(ratio "$median_index" "$median_read")x (medians)"
