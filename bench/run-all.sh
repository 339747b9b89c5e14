#!/usr/bin/env bash
# Every benchmark figure of bench/README.md in one run, each beside its anchor, printed as the
# Markdown that it holds, and last the short table of the README's Performance section.
#
#   bash bench/run-all.sh [BUILD_DIR]
#
# BUILD_DIR (build-bench by default) is configured as a Release build when it does not exist.
# Environment: ROUNDS (7), LOGS (the logs as DAYSxLINES-A-DAY: "30x2000 365x2000 799x2000
# 2000x2000 799x10000"; the last one is the largest), END (the logs' last day, dd/mm/yy; today by default, so that the first screen is
# a full day).
#
# Start-up is timed from fork to the first screen on a pty (bench/first_screen_time.cpp);
# wc -l, grep, the bare read and the indexer alone are timed from fork to exit by the same
# program; lnav from fork until the log's last line is on its screen. The contenders take
# turns round after round, so that a busy machine weighs on each alike. lnav is installed for
# its row where the Debian package can be had (as root); elsewhere its row is left out.
set -euo pipefail
# The full pass is measured: a kept index would make every run after the first a warm start.
export KDW2_CACHE=off
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-7}
logs=${LOGS:-"30x2000 365x2000 799x2000 2000x2000 799x10000"}
end=${END:-$(date +%d/%m/%y)}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt")
[ "$type" = Release ] || echo "warning: $build is a '$type' build, not Release" >&2
targets=(kdw2 kdw2-sample-log kdw2-index-time kdw2-first-screen)
grep -q 'load_sessions_bench' "$build/build.ninja" 2>/dev/null && targets+=(load_sessions_bench)
cmake --build "$build" --target "${targets[@]}" >/dev/null

gen=$build/kdw2-sample-log
timer=$build/bench/kdw2-first-screen
indexTime=$build/bench/kdw2-index-time
work=$(mktemp -d /tmp/kdw-run-all-XXXXXX)
trap 'rm -rf "$work"' EXIT

command -v lnav >/dev/null || bash "$root/.ci/deps.sh" lnav >/dev/null 2>&1 || true

# The log of $1 (DAYSxLINES), made once for each size and end date and kept in /tmp.
logOf() { echo "/tmp/kdw-bench-${1}-${end//\//}.log"; }
for shape in $logs; do
  log=$(logOf "$shape")
  if [ ! -s "$log" ]; then
    "$gen" --days "${shape%x*}" --lines "${shape#*x}" --end "$end" --seed 1 "$log.part" >/dev/null
    mv "$log.part" "$log"
  fi
done

# One field (name=value) of a timer line.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
# Best and median of blank-separated seconds.
bestMedian() {
  # shellcheck disable=SC2086 # the seconds are blank-separated on purpose
  printf '%s\n' $1 | sort -g | awk '{ t[NR] = $1 } END { printf "%.3f %.3f\n", t[1], t[int((NR + 1) / 2)] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
# The timer's line for one run of a command to its exit; the output goes to $work/NAME.out.
run() { "$timer" exec --rounds 1 --out "$work/$(basename "$1").out" -- "$@"; }
# Keeps the seconds and the peak memory of contender $1 on log $2 from the timer's line $3.
record() {
  times[$1,$2]+="$(field best "$3") "
  rss[$1,$2]=$(field rss_kib "$3")
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
hasLnav=0
if command -v lnav >/dev/null; then
  hasLnav=1
  # A home of its own, so that no configuration or saved state of the user's weighs on lnav.
  lnav_home=$work/lnav-home
  mkdir -p "$lnav_home"
fi
lnavScreen() {  # the timer's line for lnav on $1 until its last line $2 is on the screen
  HOME=$lnav_home "$timer" screen --rounds 1 --until "$2" "$(command -v lnav)" "$1"
}
declare -A times rss bytes grep_lines busy_day busy_rss
for shape in $logs; do
  log=$(logOf "$shape")
  date_text=$(tail -n 1 "$log" | cut -c1-8)
  grepCmd=(grep -c -F -e "$date_text" -e 'Done,' -e 'Human call' -e 'Connect VOICE'
    -e 'Connect OTHER' "$log")
  # Its start as lnav draws it: the screen's 79 columns beside the scroll bar, or less.
  last_line=$(tail -n 1 "$log" | tr -d '\r' | cut -c1-60)
  cat "$log" >/dev/null  # into the page cache: every contender reads it from memory
  [ "$hasLnav" = 0 ] || lnavScreen "$log" "$last_line" >/dev/null  # lnav writes its config once
  for _ in $(seq "$rounds"); do
    line=$("$timer" screen --rounds 1 "$build/kdw2" "$log")
    record kdw2 "$shape" "$line"
    bytes[$shape]=$line
    record wc "$shape" "$(run wc -l "$log")"
    record grep "$shape" "$(run "${grepCmd[@]}")"
    record read "$shape" "$(run "$indexTime" read "$log")"
    record index "$shape" "$(run "$indexTime" index "$log")"
    [ "$hasLnav" = 0 ] || record lnav "$shape" "$(lnavScreen "$log" "$last_line")"
  done
  grep_lines[$shape]=$(cat "$work/grep.out")
  # The busiest day (the most session words) shown as today, through faketime: the peak
  # memory with the largest day loaded, the viewer's keys included.
  if command -v faketime >/dev/null; then
    busiest=$(grep -F -e 'Done,' -e 'Human call' -e 'Connect VOICE' -e 'Connect OTHER' "$log" |
      cut -c1-8 | sort | uniq -c | sort -k1,1n | tail -n 1 | awk '{ print $2 }')
    busy_day[$shape]=$busiest
    IFS=/ read -r d m y <<<"$busiest"
    printf '#!/bin/sh\nexec faketime "20%s-%s-%s 12:00:00" "%s" "$@"\n' "$y" "$m" "$d" \
      "$build/kdw2" >"$work/kdw2-on-busiest-day"
    chmod +x "$work/kdw2-on-busiest-day"
    for _ in 1 2; do
      line=$("$timer" screen --rounds 1 "$work/kdw2-on-busiest-day" "$log")
      peak=$(field rss_kib "$line")
      if [ "$peak" -gt "${busy_rss[$shape]:-0}" ]; then busy_rss[$shape]=$peak; fi
    done
  fi
done

# What start-up costs whatever the log: kdw2 on a log of one line of the last day.
largest=${logs##* }
head -n 1 "$(logOf "$largest")" | sed "s|^........|$end|" >"$work/one-line.log"
fixed=''
for _ in $(seq "$rounds"); do
  line=$("$timer" screen --rounds 1 "$build/kdw2" "$work/one-line.log")
  fixed+="$(field best "$line") "
done

# The busiest day of the largest log: the loader beside a bare read of the same lines.
load_rows=''
loader=$build/bench/load_sessions_bench
# The median is an aggregate, which Google Benchmark gives only for two repetitions or more.
repetitions=$((rounds > 1 ? rounds : 2))
if [ -x "$loader" ]; then
  csv=$(KDW_BENCH_LOG=$(logOf "$largest") "$loader" --benchmark_filter='Busiest' \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null)
  # name, then the median's real time and its unit; the counters come last.
  median() { awk -F, -v n="\"BM_$1_median\"" '$1 == n { printf "%.0f %s", $3, $5 }' <<<"$csv"; }
  sessions=$(awk -F, '$1 == "\"BM_LoadBusiestDay_median\"" { print $(NF - 2) }' <<<"$csv")
  dayLines=$(awk -F, '$1 == "\"BM_LoadBusiestDay_median\"" { print $(NF - 1) }' <<<"$csv")
  load_rows="| Load the busiest day ($sessions sessions, $dayLines lines), all lines | $(median LoadBusiestDay) | $(median ReadBusiestDay) (bare read of its lines) |
| The same day, one modem line | $(median LoadBusiestDayOneLine) | |"
else
  load_rows="| Load the busiest day | skipped: Google Benchmark not installed | |"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

best() { bestMedian "${times[$1,$2]}" | cut -d' ' -f1; }
# A table's head: one column a log, named by its days and its size.
header() {
  printf '| |'
  for shape in $logs; do
    printf ' %s days, %s MB |' "${shape%x*}" $(($(stat -c %s "$(logOf "$shape")") / 1000000))
  done
  printf '\n|---|'
  for _ in $logs; do printf -- '---|'; done
  echo
}
timeRow() {  # label, contender: best / median seconds
  printf '| %s |' "$1"
  for shape in $logs; do
    read -r b m < <(bestMedian "${times[$2,$shape]}")
    printf ' %s / %s |' "$b" "$m"
  done
  echo
}
ratioRow() {  # label, contender, anchor: the ratio of their best runs
  printf '| %s |' "$1"
  for shape in $logs; do
    printf ' %sx |' "$(ratio "$(best "$2" "$shape")" "$(best "$3" "$shape")")"
  done
  echo
}
memoryRow() {  # label, contender
  printf '| %s |' "$1"
  for shape in $logs; do printf ' %s |' "${rss[$2,$shape]}"; done
  echo
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs ($cpu), load average" \
  "$load_before before and $load_after after; $rounds rounds; logs ending $end of D days of L" \
  "lines (\`kdw2-sample-log --days D --lines L --end $end --seed 1\`), D x L: $(
    for shape in $logs; do printf '%s x %s, ' "${shape%x*}" "${shape#*x}"; done | sed 's/, $//')." |
  fold -s -w 96 | sed 's/ *$//'
echo
echo "Start-up, exec to the first screen, in seconds (best / median):"
echo
header
timeRow "wc -l" wc
timeRow "grep -c -F, five words" grep
timeRow "bare read (fgets 1024)" read
timeRow "indexer alone (buildDayIndex)" index
timeRow "kdw2, to the first screen" kdw2
[ "$hasLnav" = 0 ] || timeRow "lnav, to the log's last line on its screen" lnav
ratioRow "kdw2 / wc -l (best runs)" kdw2 wc
ratioRow "kdw2 / grep (best runs)" kdw2 grep
ratioRow "kdw2 / bare read (best runs)" kdw2 read
ratioRow "indexer / bare read (best runs)" index read
[ "$hasLnav" = 0 ] || ratioRow "lnav / kdw2 (best runs)" lnav kdw2
echo
read -r b m < <(bestMedian "$fixed")
echo "kdw2 on a log of one line, the start-up that does not depend on the log: $b / $m s."
[ "$hasLnav" = 1 ] || echo "lnav could not be installed here: its rows are left out."
echo
echo "Peak resident memory, KiB:"
echo
header
memoryRow "kdw2" kdw2
busyRow() {  # the peak with the busiest day shown first
  printf '| %s |' "$1"
  for shape in $logs; do printf ' %s |' "${busy_rss[$shape]:-n/a}"; done
  echo
}
busyRow "kdw2 on the busiest day"
memoryRow "wc -l" wc
memoryRow "grep -c -F" grep
memoryRow "bare read" read
[ "$hasLnav" = 0 ] || memoryRow "lnav" lnav
echo
echo "Bytes written to the terminal (80 x 25, TERM=xterm-256color):"
echo
header
for k in first_screen down pgdn f3 viewer_down; do
  case $k in
    first_screen) label="first screen (start-up messages included)";;
    down) label="Down";;
    pgdn) label="PgDn";;
    f3) label="F3, a viewer page";;
    viewer_down) label="Down in the viewer";;
  esac
  printf '| %s |' "$label"
  for shape in $logs; do printf ' %s |' "$(field "${k}_bytes" "${bytes[$shape]}")"; done
  echo
done
echo
echo "Time to load a day (median of $repetitions repetitions, the log of ${largest%x*} days x" \
  "${largest#*x} lines):"
echo
echo "| | kdw2 | anchor |"
echo "|---|---|---|"
echo "$load_rows"
echo
printf 'The busiest days:'
for shape in $logs; do printf ' %s (%s days x %s);' "${busy_day[$shape]:-n/a}" "${shape%x*}" "${shape#*x}"; done
echo
printf 'grep found:'
for shape in $logs; do
  printf ' %s lines (%s days x %s);' "${grep_lines[$shape]}" "${shape%x*}" "${shape#*x}"
done
echo
echo
echo "The README's short table (ratios of the best runs):"
echo
header
ratioRow "kdw2 to its first screen / wc -l" kdw2 wc
ratioRow "kdw2 to its first screen / grep -c -F" kdw2 grep
[ "$hasLnav" = 0 ] || ratioRow "lnav to the log's last line / kdw2 to its first screen" lnav kdw2
memoryRow "kdw2's peak memory, KiB" kdw2
busyRow "kdw2's peak memory on the busiest day, KiB"
