#!/usr/bin/env bash
# The first pass on threads beside the pass on one core: kdw2 to its first screen and the index
# pass alone, on every usable core and pinned to one (taskset), each beside wc -l of the same
# file in the same rounds; printed as Markdown.
#
#   bash bench/parallel_pass.sh [BUILD_DIR] LOG...
#
# BUILD_DIR (build-bench by default) is configured as a Release build when it does not exist.
# Environment: ROUNDS (7); PINNED, the CPU sets of the pinned runs, as taskset -c takes them
# (the last usable CPU alone by default; "14 13,14" adds a run on two cores); BEFORE, another
# kdw2 to time beside (an older build) on all cores.
#
# The logs are read from the page cache: "cold" here means without a kept index, not from disk.
# The contenders take turns round after round, so that a busy machine weighs on each alike; the
# ratios use the best runs.
set -euo pipefail
# The full pass is measured: a kept index would make every run after the first a warm start.
export KDW2_CACHE=off
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build=$(realpath "$1")
  shift
fi
[ $# -gt 0 ] || {
  echo "usage: bash bench/parallel_pass.sh [BUILD_DIR] LOG..." >&2
  exit 2
}
rounds=${ROUNDS:-7}
read -r -a pinned <<<"${PINNED:-$(taskset -cp $$ | sed 's/.*[,-]//; s/.*: *//')}"
before=${BEFORE:-}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target kdw2 kdw2-index-time kdw2-first-screen >/dev/null
timer=$build/bench/kdw2-first-screen
indexTime=$build/bench/kdw2-index-time
work=$(mktemp -d /tmp/kdw-parallel-XXXXXX)
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
bestOf() {  # the best and the median of blank-separated seconds
  # shellcheck disable=SC2086 # the seconds are blank-separated on purpose
  printf '%s\n' $1 | sort -g | awk '{ t[NR] = $1 } END { printf "%.3f / %.3f", t[1], t[int((NR + 1) / 2)] }'
}
# shellcheck disable=SC2086 # the same
best() { printf '%s\n' $1 | sort -g | head -n 1; }
ratio() { awk -v a="$(best "$1")" -v b="$(best "$2")" 'BEGIN { printf "%.2fx", a / b }'; }
exec1() { "$timer" exec --rounds 1 --out "$work/out" -- "$@"; }
screen1() { "$timer" screen --rounds 1 "$@"; }

declare -A t rss
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for log in "$@"; do
  cat "$log" >/dev/null  # into the page cache: every contender reads it from memory
  for _ in $(seq "$rounds"); do
    t[$log,wc]+="$(field best "$(exec1 wc -l "$log")") "
    line=$(screen1 "$build/kdw2" "$log")
    t[$log,all]+="$(field best "$line") "
    rss[$log,all]=$(field rss_kib "$line")
    t[$log,iall]+="$(field best "$(exec1 "$indexTime" index "$log")") "
    for cpus in "${pinned[@]}"; do
      line=$(taskset -c "$cpus" "$timer" screen --rounds 1 "$build/kdw2" "$log")
      t[$log,$cpus]+="$(field best "$line") "
      rss[$log,$cpus]=$(field rss_kib "$line")
      t[$log,i$cpus]+="$(field best "$(taskset -c "$cpus" "$timer" exec --rounds 1 \
        --out "$work/out" -- "$indexTime" index "$log")") "
    done
    [ -z "$before" ] || t[$log,before]+="$(field best "$(screen1 "$before" "$log")") "
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs ($cpu), $(taskset -cp $$ |
  sed 's/.*: //') usable, pinned runs on CPUs ${pinned[*]}; load average $load_before before and" \
  "$load_after after; $rounds rounds." | fold -s -w 96 | sed 's/ *$//'
echo
printf '| |'
for log in "$@"; do printf ' %s, %s MB |' "$(basename "$log")" $(($(stat -c %s "$log") / 1000000)); done
printf '\n|---|'
for _ in "$@"; do printf -- '---|'; done
echo
row() {  # label, key: best / median seconds
  printf '| %s |' "$1"
  for log in "${logs[@]}"; do printf ' %s |' "$(bestOf "${t[$log,$2]}")"; done
  echo
}
ratioRow() {  # label, key, anchor key
  printf '| %s |' "$1"
  for log in "${logs[@]}"; do printf ' %s |' "$(ratio "${t[$log,$2]}" "${t[$log,$3]}")"; done
  echo
}
logs=("$@")
row "wc -l, s (best / median)" wc
row "kdw2 to its first screen, all cores, s" all
for cpus in "${pinned[@]}"; do row "kdw2 to its first screen, CPUs $cpus, s" "$cpus"; done
[ -z "$before" ] || row "the kdw2 named by BEFORE, all cores, s" before
row "index pass alone, all cores, s" iall
for cpus in "${pinned[@]}"; do row "index pass alone, CPUs $cpus, s" "i$cpus"; done
ratioRow "first screen, all cores / wc -l" all wc
for cpus in "${pinned[@]}"; do ratioRow "first screen, CPUs $cpus / wc -l" "$cpus" wc; done
[ -z "$before" ] || ratioRow "BEFORE, all cores / wc -l" before wc
printf '| peak memory, KiB: all cores |'
for log in "${logs[@]}"; do printf ' %s |' "${rss[$log,all]}"; done
echo
for cpus in "${pinned[@]}"; do
  printf '| peak memory, KiB: CPUs %s |' "$cpus"
  for log in "${logs[@]}"; do printf ' %s |' "${rss[$log,$cpus]}"; done
  echo
done
