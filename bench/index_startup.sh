#!/usr/bin/env bash
# Start-up to the first screen and the indexer alone, each beside `wc -l` and a bare fgets
# pass over the same log, with the peak memory of each. The contenders take turns round after
# round, each a process of its own timed from fork to exit (kdw2 to its first screen, on a
# pty), on a log already in the page cache; the best runs count, as their ratio to wc -l.
#
#   bench/index_startup.sh [BUILD_DIR] LOG...
#
# BUILD_DIR (build-bench by default) must hold kdw2 and the bench programs of a Release
# build. Environment: ROUNDS (7).
set -euo pipefail
# The full pass is measured: a kept index would make every run after the first a warm start.
export KDW2_CACHE=off
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build=$(realpath "$1")
  shift
fi
rounds=${ROUNDS:-7}
[ $# -gt 0 ] || { echo "usage: bench/index_startup.sh [BUILD_DIR] LOG..." >&2; exit 2; }
timer=$build/bench/kdw2-first-screen
indexTime=$build/bench/kdw2-index-time
for tool in "$build/kdw2" "$timer" "$indexTime"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/kdw-index-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds; build $build"
printf '| %-34s | %-28s | %-28s | %-12s |\n' "" "best s (x wc -l)" "median s" "peak RSS KiB"
printf '|%s|%s|%s|%s|\n' "------------------------------------" "------------------------------" \
  "------------------------------" "--------------"
for log in "$@"; do
  log=$(realpath "$log")
  cat "$log" >/dev/null
  declare -A times=() rss=()
  for _ in $(seq "$rounds"); do
    for c in wc read index kdw2; do
      case $c in
        wc) line=$("$timer" exec --rounds 1 --out "$work/out" -- wc -l "$log") ;;
        read) line=$("$timer" exec --rounds 1 --out "$work/out" -- "$indexTime" read "$log") ;;
        index) line=$("$timer" exec --rounds 1 --out "$work/out" -- "$indexTime" index "$log") ;;
        kdw2) line=$("$timer" screen --rounds 1 "$build/kdw2" "$log") ;;
      esac
      times[$c]+="$(field best "$line") "
      rss[$c]=$(field rss_kib "$line")
    done
  done
  # shellcheck disable=SC2086 # the times are blank-separated on purpose
  wcBest=$(best ${times[wc]})
  echo "| $(basename "$log"), $(($(stat -c %s "$log") / 1000000)) MB | | | |"
  for c in wc read index kdw2; do
    case $c in
      wc) label="wc -l" ;;
      read) label="bare fgets pass (1024)" ;;
      index) label="indexer alone" ;;
      kdw2) label="kdw2 to its first screen" ;;
    esac
    # shellcheck disable=SC2086
    b=$(best ${times[$c]})
    # shellcheck disable=SC2086
    printf '| %-34s | %-28s | %-28s | %-12s |\n' "$label" "$b ($(ratio "$b" "$wcBest") x)" \
      "$(median ${times[$c]})" "${rss[$c]}"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
