#!/usr/bin/env bash
# Old and rotated logs side by side in one run: kdw2 on the benchmarks' log of 799 days of 2000
# lines (89 MB) plain, compressed with gzip, and cut into five rotated files, beside
# `gzip -dc LOG.gz | wc -l`; then a day's load and a session report on each (history_bench).
# Prints the Markdown of bench/README.md's section on them.
#
#   bash bench/history.sh [BUILD_DIR]   # build-bench by default, configured Release if new
#
# Environment: ROUNDS (7), END (the log's last day, dd/mm/yy; today by default, so that the
# first screen shows a full day), BEFORE (another kdw2, timed to the first screen beside this
# one in the same rounds).
#
# The files are made once in /tmp beside the log (LOG is /tmp/kdw-bench-799x2000-DDMMYY.log, as
# run-all.sh names it):
#   LOG.gz             gzip -6
#   LOG.rotated/       LOG cut at line boundaries into five parts of about the same size, as
#                      logrotate's compress and delaycompress leave them: orvex.log (newest),
#                      orvex.log.1, orvex.log.2.gz, orvex.log.3.gz, orvex.log.4.gz (oldest)
#   LOG.rotated-plain/ the same five parts, none compressed
#   LOG.rotated-gzip/  the same five parts, each compressed: what the join itself costs
#   LOG.rotated-gzip-20/  the log in twenty gzip files, for the memory each archive adds
#
# Each round runs every contender once, in turn, so that a busy machine weighs on each alike:
# kdw2 to its first screen on a pty (kdw2-first-screen screen, with its VmHWM after the keys),
# kdw2 --stats --csv to its exit, traced to read its VmHWM at the exit (kdw2-first-screen exec
# --hwm), and the anchor. The kept index is off (KDW2_CACHE=off): it serves one plain log only,
# and would spare the plain log its pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-7}
end=${END:-$(date +%d/%m/%y)}
before=${BEFORE:-}
export KDW2_CACHE=off

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt")
[ "$type" = Release ] || echo "warning: $build is a '$type' build, not Release" >&2
targets=(kdw2 kdw2-sample-log kdw2-first-screen)
hasBench=0
if grep -q 'history_bench' "$build/build.ninja" "$build/Makefile" 2>/dev/null; then
  targets+=(history_bench)
  hasBench=1
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null
timer=$build/bench/kdw2-first-screen
work=$(mktemp -d /tmp/kdw-history-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Made once: the command after the path writes it, aside, then it is moved into place.
made() {
  local path=$1
  shift
  if [ ! -e "$path" ]; then
    rm -rf "$path.part"
    "$@" "$path.part" || { rm -rf "$path.part"; echo "could not make $path" >&2; exit 1; }
    mv "$path.part" "$path"
  fi
}
log=/tmp/kdw-bench-799x2000-${end//\//}.log
generate() { "$build/kdw2-sample-log" --days 799 --lines 2000 --end "$end" --seed 1 "$1" >/dev/null; }
made "$log" generate
gzipTo() { gzip -6 -c "$log" >"$1"; }
made "$log.gz" gzipTo
# The five parts in a folder $1, the older ones compressed where $2 lists their numbers.
rotate() {
  local folder=$1 compressed=$2 k
  mkdir -p "$folder"
  split -n l/5 -d "$log" "$folder/part"  # part00 is the oldest
  for k in 0 1 2 3 4; do
    local name=orvex.log
    [ "$k" = 0 ] || name=orvex.log.$k
    if [[ " $compressed " == *" $k "* ]]; then
      gzip -6 -c "$folder/part0$((4 - k))" >"$folder/$name.gz"
      rm "$folder/part0$((4 - k))"
    else
      mv "$folder/part0$((4 - k))" "$folder/$name"
    fi
  done
}
logrotated() { rotate "$1" "2 3 4"; }
allPlain() { rotate "$1" ""; }
allGzip() { rotate "$1" "0 1 2 3 4"; }
made "$log.rotated" logrotated
made "$log.rotated-plain" allPlain
made "$log.rotated-gzip" allGzip
# Twenty gzip files, for what each archive of a history adds to the peak.
twentyGzip() {
  mkdir -p "$1"
  split -n l/20 -d "$log" "$1/orvex.log."
  gzip -6 "$1"/orvex.log.*
}
made "$log.rotated-gzip-20" twentyGzip

# The contenders: a name and the files kdw2 is given (in the order a glob names them).
shapes=(plain gzip rotated rotated-plain rotated-gzip)
declare -A files=(
  [plain]=$log
  [gzip]=$log.gz
  [rotated]="$(echo "$log.rotated"/*)"
  [rotated-plain]="$(echo "$log.rotated-plain"/*)"
  [rotated-gzip]="$(echo "$log.rotated-gzip"/*)"
)
cat "$log" "$log.gz" "$log".rotated*/* >/dev/null  # into the page cache

field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
# Best and median of blank-separated seconds.
bestMedian() {
  # shellcheck disable=SC2086 # the seconds are blank-separated on purpose
  printf '%s\n' $1 | sort -g | awk '{ t[NR] = $1 } END { printf "%.3f %.3f\n", t[1], t[int((NR + 1) / 2)] }'
}
declare -A times hwm
record() {  # contender, the timer's line: its seconds, and the largest VmHWM of the rounds
  times[$1]+="$(field best "$2") "
  local peak
  peak=$(field hwm_kib "$2")
  if [ "${peak:-0}" -gt "${hwm[$1]:-0}" ]; then hwm[$1]=$peak; fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$rounds"); do
  for shape in "${shapes[@]}"; do
    # shellcheck disable=SC2086 # the files are blank-separated on purpose
    record "screen,$shape" "$("$timer" screen --rounds 1 "$build/kdw2" ${files[$shape]})"
    # shellcheck disable=SC2086
    [ -z "$before" ] || record "before,$shape" "$("$timer" screen --rounds 1 "$before" ${files[$shape]})"
    # shellcheck disable=SC2086
    record "stats,$shape" "$("$timer" exec --rounds 1 --hwm --out "$work/$shape.csv" -- \
      "$build/kdw2" --stats --csv ${files[$shape]})"
  done
  # shellcheck disable=SC2016 # $1 is the inner shell's
  record anchor "$("$timer" exec --rounds 1 --out "$work/anchor.out" -- \
    sh -c 'gzip -dc "$1" | wc -l' sh "$log.gz")"
done
twenty=$("$timer" exec --rounds 3 --hwm --out "$work/twenty.csv" -- "$build/kdw2" --stats --csv \
  "$log.rotated-gzip-20"/*)
# Every way of reading the log must count the same calls.
for shape in "${shapes[@]}" twenty; do
  cmp -s "$work/plain.csv" "$work/$shape.csv" ||
    { echo "kdw2 --stats --csv on $shape differs from the plain log's" >&2; exit 1; }
done

loadRows=''
if [ "$hasBench" = 1 ]; then
  repetitions=$((rounds > 1 ? rounds : 2))
  # JSON, not CSV: Google Benchmark's CSV wants every case to have the same counters.
  medians=$(KDW_BENCH_LOG=$log "$build/bench/history_bench" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_format=json | python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median" and not b.get("error_occurred"):
        print(b["run_name"].removesuffix("/manual_time"), "%.3f" % b["real_time"])')
  median() {  # the median of BM_$1, in ms
    awk -v n="BM_$1" '$1 == n { print $2 }' <<<"$medians"
  }
  for bench in LoadDay Report; do
    for from in near far; do
      case $bench,$from in
        LoadDay,near) label="a day's load, the log last read just past the day" ;;
        LoadDay,far) label="a day's load, the log last read 128 KiB into the day's file" ;;
        Report,near) label="the report of the day's longest call, after the day's load" ;;
        Report,far) label="the same report, the log last read 128 KiB into the day's file" ;;
      esac
      loadRows+="| $label |"
      for shape in plain gzip rotated; do
        for day in middle last; do loadRows+=" $(median "$bench/$shape/$day/$from") |"; done
      done
      loadRows+=$'\n'
    done
  done
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

bestOf() { bestMedian "${times[$1]}" | cut -d' ' -f1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The median of the rounds' ratios (each round ran both, one after the other, so a round's
# ratio is the least touched by what else the machine did), then the ratio of the best runs.
ratios() {
  local paired
  # shellcheck disable=SC2086 # the seconds are blank-separated on purpose
  paired=$(paste <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[$2]}) |
    awk '{ print $1 / $2 }' | sort -g | awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }')
  echo "${paired}x ($(ratio "$(bestOf "$1")" "$(bestOf "$2")")x)"
}
# Whether ratio $1 (the rounds' median) is within $2.
within() { awk -v r="${1%%x*}" -v t="$2" 'BEGIN { print (r <= t ? "met" : "missed") }'; }

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs ($cpu), load average" \
  "$load_before before and $load_after after; $rounds rounds; the log of 799 days of 2000 lines" \
  "ending $end (\`kdw2-sample-log --days 799 --lines 2000 --end $end --seed 1\`, $(stat -c %s "$log")" \
  "bytes; gzip -6: $(stat -c %s "$log.gz") bytes)." | fold -s -w 96 | sed 's/ *$//'
echo
echo "Seconds, median / best of the rounds; peak memory (VmHWM), KiB, the largest of the rounds:"
echo
echo "| | plain | gzip | five rotated (logrotate) | five plain | five gzip |"
echo "|---|---|---|---|---|---|"
row() {  # label, kind: a figure for each shape
  printf '| %s |' "$1"
  for shape in "${shapes[@]}"; do
    case $2 in
      time) read -r b m < <(bestMedian "${times[$3,$shape]}"); printf ' %s / %s |' "$m" "$b" ;;
      hwm) printf ' %s |' "${hwm[$3,$shape]}" ;;
    esac
  done
  echo
}
row "kdw2, to the first screen" time screen
[ -z "$before" ] || row "the kdw2 named by BEFORE, to the first screen" time before
row "kdw2 --stats --csv" time stats
row "peak memory to the first screen and its keys" hwm screen
[ -z "$before" ] || row "the same, the kdw2 named by BEFORE" hwm before
row "peak memory of --stats --csv" hwm stats
read -r b m < <(bestMedian "${times[anchor]}")
echo
echo "\`gzip -dc LOG.gz | wc -l\`: $m / $b s."
echo
echo "| target | measured: the rounds' median ratio (of the best runs) | |"
echo "|---|---|---|"
r=$(ratios screen,gzip anchor)
echo "| gzip, the first screen within 1.3 x gzip -dc \\| wc -l | $r | $(within "$r" 1.3) |"
r=$(ratios stats,gzip anchor)
echo "| gzip, --stats --csv beside gzip -dc \\| wc -l | $r | |"
for kind in screen stats; do
  name="the first screen"
  [ "$kind" = screen ] || name="--stats --csv"
  r=$(ratios "$kind,rotated-plain" "$kind,plain")
  echo "| five plain files within 1.1 x one, $name | $r | $(within "$r" 1.1) |"
  r=$(ratios "$kind,rotated-gzip" "$kind,gzip")
  echo "| five gzip files within 1.1 x one, $name | $r | $(within "$r" 1.1) |"
  r=$(ratios "$kind,rotated" "$kind,gzip")
  echo "| five rotated (two plain, three gzip) beside one gzip, $name | $r | |"
  r=$(ratios "$kind,rotated" "$kind,plain")
  echo "| five rotated (two plain, three gzip) beside one plain, $name | $r | |"
done
if [ -n "$before" ]; then
  r=$(ratios before,rotated-plain before,plain)
  echo "| the kdw2 named by BEFORE: five plain files beside one, the first screen | $r | |"
fi
for kind in screen stats; do
  name="to the first screen"
  [ "$kind" = screen ] || name="of --stats --csv"
  grown=$((hwm[$kind,gzip] - hwm[$kind,plain]))
  verdict=$(awk -v g="$grown" 'BEGIN { print (g <= 8192 ? "met" : "missed") }')
  echo "| gzip, peak memory $name within 8 MB of the plain log's | +$grown KiB | $verdict |"
done
echo
echo "The same log in twenty gzip files (\`split -n l/20\`, each \`gzip -6\`), --stats --csv, best of 3:" \
  "$(field best "$twenty") s, peak memory $(field hwm_kib "$twenty") KiB."
if [ "$hasBench" = 1 ]; then
  echo
  echo "A day's load (loadSessionsOfDay, all lines) and a session report (writeSessionReport),"
  echo "milliseconds, medians of $repetitions repetitions (history_bench); the day in the middle of"
  echo "the index and the last day:"
  echo
  echo "| | plain, middle | plain, last | gzip, middle | gzip, last | rotated, middle | rotated, last |"
  echo "|---|---|---|---|---|---|---|"
  printf '%s' "$loadRows"
  worst=$(awk -F'|' '{ for (i = 3; i < NF; ++i) if ($i + 0 > w) w = $i + 0 } END { print w + 0 }' <<<"$loadRows")
  echo
  echo "The slowest of them: $worst ms; within 50 ms: $(awk -v w="$worst" 'BEGIN { print (w <= 50 ? "met" : "missed") }')."
else
  echo
  echo "A day's load and a report: skipped, Google Benchmark not installed (history_bench)."
fi
