#!/usr/bin/env bash
# Every benchmark figure of the README's Performance section in one run, each beside its
# anchor, printed as the Markdown that the section holds.
#
#   bash bench/run-all.sh [BUILD_DIR]
#
# BUILD_DIR (build-bench by default) is configured as a Release build when it does not exist.
# Environment: ROUNDS (7), SIZES (days of the logs: "30 365 799"), LINES (2000 a day),
# END (the logs' last day, dd/mm/yy; today by default, so that the first screen is a full day).
#
# Start-up is timed from fork to the first screen on a pty (bench/first_screen_time.cpp);
# grep, the bare read and the indexer alone are timed from fork to exit by the same program.
# The contenders take turns round after round, so that a busy machine weighs on each alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-7}
sizes=${SIZES:-"30 365 799"}
lines=${LINES:-2000}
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

# The log of $1 days, made once for each size and end date and kept in /tmp.
logOf() { echo "/tmp/kdw-bench-${1}x${lines}-${end//\//}.log"; }
for days in $sizes; do
  log=$(logOf "$days")
  if [ ! -s "$log" ]; then
    "$gen" --days "$days" --lines "$lines" --end "$end" --seed 1 "$log.part" >/dev/null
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

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
hasLnav=0
command -v lnav >/dev/null && hasLnav=1
declare -A times rss bytes grep_lines
for days in $sizes; do
  log=$(logOf "$days")
  date_text=$(tail -n 1 "$log" | cut -c1-8)
  grepCmd=(grep -c -F -e "$date_text" -e 'Done,' -e 'Human call' -e 'Connect VOICE'
    -e 'Connect OTHER' "$log")
  cat "$log" >/dev/null  # into the page cache: every contender reads it from memory
  for _ in $(seq "$rounds"); do
    line=$("$timer" screen --rounds 1 "$build/kdw2" "$log")
    times[kdw2,$days]+="$(field best "$line") "
    rss[kdw2,$days]=$(field rss_kib "$line")
    bytes[$days]=$line
    line=$("$timer" exec --rounds 1 --out "$work/grep.out" -- "${grepCmd[@]}")
    times[grep,$days]+="$(field best "$line") "
    rss[grep,$days]=$(field rss_kib "$line")
    line=$("$timer" exec --rounds 1 --out "$work/read.out" -- "$indexTime" read "$log")
    times[read,$days]+="$(field best "$line") "
    rss[read,$days]=$(field rss_kib "$line")
    line=$("$timer" exec --rounds 1 --out "$work/index.out" -- "$indexTime" index "$log")
    times[index,$days]+="$(field best "$line") "
    rss[index,$days]=$(field rss_kib "$line")
    if [ "$hasLnav" = 1 ]; then
      line=$("$timer" screen --first-only --rounds 1 "$(command -v lnav)" "$log")
      times[lnav,$days]+="$(field best "$line") "
      rss[lnav,$days]=$(field rss_kib "$line")
    fi
  done
  grep_lines[$days]=$(cat "$work/grep.out")
done

# What start-up costs whatever the log: kdw2 on a log of one line of the last day.
head -n 1 "$(logOf "${sizes##* }")" | sed "s|^........|$end|" >"$work/one-line.log"
fixed=''
for _ in $(seq "$rounds"); do
  line=$("$timer" screen --rounds 1 "$build/kdw2" "$work/one-line.log")
  fixed+="$(field best "$line") "
done

# The busiest day of the largest log: the loader beside a bare read of the same lines.
largest=${sizes##* }
load_rows=''
loader=$build/bench/load_sessions_bench
if [ -x "$loader" ]; then
  csv=$(KDW_BENCH_LOG=$(logOf "$largest") "$loader" --benchmark_filter='Busiest' \
    --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true \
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

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs ($cpu), load average" \
  "$load_before before and $load_after after; $rounds rounds, logs of $lines lines a day" \
  "ending $end (\`kdw2-sample-log --days N --lines $lines --end $end --seed 1\`)." |
  fold -s -w 96 | sed 's/ *$//'
echo
echo "Start-up, exec to the first screen, in seconds (best / median):"
echo
header="| | $(for d in $sizes; do printf '%s days | ' "$d"; done)"
echo "${header% }"
echo "|---|$(for _ in $sizes; do printf -- '---|'; done)"
row() {  # label, contender
  printf '| %s |' "$1"
  for d in $sizes; do
    read -r best med < <(bestMedian "${times[$2,$d]}")
    printf ' %s / %s |' "$best" "$med"
  done
  echo
}
echo "| log size | $(for d in $sizes; do printf '%s MB | ' $(( $(stat -c %s "$(logOf "$d")") / 1000000 )); done)" | sed 's/ $//'
row "kdw2, to the first screen" kdw2
row "grep -c -F, five words" grep
row "bare read (fgets 1024)" read
row "indexer alone (buildDayIndex)" index
if [ "$hasLnav" = 1 ]; then row "lnav, to its first screen" lnav; fi
printf '| kdw2 / bare read (best runs) |'
for d in $sizes; do
  read -r k _ < <(bestMedian "${times[kdw2,$d]}")
  read -r r _ < <(bestMedian "${times[read,$d]}")
  printf ' %sx |' "$(ratio "$k" "$r")"
done
echo
printf '| indexer / bare read (best runs) |'
for d in $sizes; do
  read -r k _ < <(bestMedian "${times[index,$d]}")
  read -r r _ < <(bestMedian "${times[read,$d]}")
  printf ' %sx |' "$(ratio "$k" "$r")"
done
echo
echo
read -r best med < <(bestMedian "$fixed")
echo "kdw2 on a log of one line, the start-up that does not depend on the log: $best / $med s."
[ "$hasLnav" = 1 ] || echo "lnav is not installed here: its row is skipped."
echo
echo "Peak resident memory, KiB:"
echo
echo "${header% }"
echo "|---|$(for _ in $sizes; do printf -- '---|'; done)"
for c in kdw2 grep read; do
  case $c in kdw2) label="kdw2";; grep) label="grep -c -F";; read) label="bare read";; esac
  printf '| %s |' "$label"
  for d in $sizes; do printf ' %s |' "${rss[$c,$d]}"; done
  echo
done
echo
echo "Bytes written to the terminal (80 x 25, TERM=xterm-256color):"
echo
echo "${header% }"
echo "|---|$(for _ in $sizes; do printf -- '---|'; done)"
for k in first_screen down pgdn f3 viewer_down; do
  case $k in
    first_screen) label="first screen (start-up messages included)";;
    down) label="Down";;
    pgdn) label="PgDn";;
    f3) label="F3, a viewer page";;
    viewer_down) label="Down in the viewer";;
  esac
  printf '| %s |' "$label"
  for d in $sizes; do printf ' %s |' "$(field "${k}_bytes" "${bytes[$d]}")"; done
  echo
done
echo
echo "Time to load a day (median of $rounds repetitions, $largest-day log):"
echo
echo "| | kdw2 | anchor |"
echo "|---|---|---|"
echo "$load_rows"
echo
printf 'grep found:'
for d in $sizes; do printf ' %s lines (%s days);' "${grep_lines[$d]}" "$d"; done
echo
