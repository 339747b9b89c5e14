#!/usr/bin/env bash
# A start that does not grow with the log: kdw2 to its first screen cold (nothing kept) on all
# cores and on one, warm (the kept index, the log unchanged) and after one call appended, and
# `kdw2 --stats` cold and warm, each beside `wc -l` of the same file in the same rounds.
#
#   bash bench/kept_index.sh [BUILD_DIR] LOG...
#
# BUILD_DIR (build-bench by default) must hold kdw2 and kdw2-first-screen of a Release build.
# Each LOG is copied into a scratch folder first, since every round appends a call to the copy.
# Environment: ROUNDS (7). The contenders take turns round after round, so that a busy machine
# weighs on each alike; the best run of each counts, as its ratio to wc -l's best.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build=$(realpath "$1")
  shift
fi
rounds=${ROUNDS:-7}
[ $# -gt 0 ] || { echo "usage: bench/kept_index.sh [BUILD_DIR] LOG..." >&2; exit 2; }
timer=$build/bench/kdw2-first-screen
for tool in "$build/kdw2" "$timer"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/kdw-kept-index-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
today=$(date +%d/%m/%y)

field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
# One incoming call of today, as the mailer writes it.
appendCall() {
  local t
  t=$(date +%H:%M:%S)
  printf '%s %s [1,ABC] %s\r\n' \
    "$today" "$t" "Incoming call: CONNECT 33600" \
    "$today" "$t" "Session with 2:5020/99 Bench" \
    "$today" "$t" "Done, 2:5020/99, 00:00:10, 1/1, 100/200" >>"$1"
}

echo "Measured $(date -u '+%Y-%m-%d %H:%M') UTC on $(nproc) CPUs, load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg) before; $rounds rounds."
echo
echo "| log | wc -l, s | cold, all cores | cold, 1 core | warm | after one call appended | --stats cold | --stats warm |"
echo "|---|---|---|---|---|---|---|---|"
for log in "$@"; do
  copy=$work/$(basename "$log")
  cp "$log" "$copy"
  rm -rf "$XDG_CACHE_HOME"
  # One unmeasured start keeps the index the warm starts take.
  "$timer" screen --rounds 1 "$build/kdw2" "$copy" >/dev/null
  declare -A best=()
  add() {
    local s
    s=$(field best "$2")
    if [ -z "${best[$1]:-}" ] || awk -v a="$s" -v b="${best[$1]}" 'BEGIN { exit !(a < b) }'; then
      best[$1]=$s
    fi
  }
  for ((r = 0; r < rounds; r++)); do
    add wc "$("$timer" exec --rounds 1 --out "$work/wc.out" -- wc -l "$copy")"
    add cold "$(KDW2_CACHE=off "$timer" screen --rounds 1 "$build/kdw2" "$copy")"
    add one "$(KDW2_CACHE=off taskset -c 0 "$timer" screen --rounds 1 "$build/kdw2" "$copy")"
    add warm "$("$timer" screen --rounds 1 "$build/kdw2" "$copy")"
    appendCall "$copy"
    add appended "$("$timer" screen --rounds 1 "$build/kdw2" "$copy")"
    add statsCold "$(KDW2_CACHE=off "$timer" exec --rounds 1 --out "$work/s.out" -- "$build/kdw2" --stats "$copy")"
    add statsWarm "$("$timer" exec --rounds 1 --out "$work/s.out" -- "$build/kdw2" --stats "$copy")"
  done
  ratio() { awk -v a="${best[$1]}" -v w="${best[wc]}" 'BEGIN { printf "%.3f s (%.2fx)", a, a / w }'; }
  printf '| %s, %s MB | %s | %s | %s | %s | %s | %s | %s |\n' "$(basename "$log")" \
    "$(($(stat -c %s "$log") / 1000000))" "${best[wc]}" "$(ratio cold)" "$(ratio one)" \
    "$(ratio warm)" "$(ratio appended)" "$(ratio statsCold)" "$(ratio statsWarm)"
  unset best
  rm -f "$copy"
done
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)."
