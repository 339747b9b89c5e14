#!/usr/bin/env bash
# The first screen of an archive and of a history of rotated files, cold (nothing kept: the
# whole log is read) and warm (the kept index, and each archive entered at its kept points),
# beside wc -l of the plain log, gzip -dc | wc -l of the archive and kdw2 on the plain log, in
# one run.
#
#   bash bench/kept_sources.sh [BUILD_DIR [LOG]]
#
# LOG (the 799 x 2000 benchmark log by default, made as run-all.sh makes it) is compressed
# with gzip -6 as one archive, and cut at line ends into 5 files as logrotate leaves them: the
# 4 oldest compressed, the newest plain. ROUNDS (7) rounds, the contenders taking turns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-7}
end=$(date +%d/%m/%y)
log=${2:-/tmp/kdw-bench-799x2000-${end//\//}.log}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target kdw2 kdw2-sample-log kdw2-first-screen >/dev/null
timer=$build/bench/kdw2-first-screen
if [ ! -s "$log" ]; then
  "$build/kdw2-sample-log" --days 799 --lines 2000 --end "$end" --seed 1 "$log.part" >/dev/null
  mv "$log.part" "$log"
fi

work=$(mktemp -d /tmp/kdw-kept-sources-XXXXXX)
trap 'rm -rf "$work"' EXIT
gzip -6 -c "$log" >"$work/orvex.log.gz"
(cd "$work" && split -n l/5 -d -a1 "$log" part)
for i in 0 1 2 3; do
  mv "$work/part$i" "$work/orvex.log.$((4 - i))"
  gzip -6 "$work/orvex.log.$((4 - i))"
done
mv "$work/part4" "$work/orvex.log"
# The timer starts one program on one log: the history's five files come from a wrapper.
cat >"$work/history.sh" <<EOF
#!/bin/sh
exec "$build/kdw2" "$work/orvex.log.4.gz" "$work/orvex.log.3.gz" "$work/orvex.log.2.gz" \
  "$work/orvex.log.1.gz" "$work/orvex.log"
EOF
chmod +x "$work/history.sh"
cat >"$work/gzip-wc.sh" <<EOF
#!/bin/sh
gzip -dc "$work/orvex.log.gz" | wc -l
EOF
chmod +x "$work/gzip-wc.sh"

export XDG_CACHE_HOME=$work/cache
# One unmeasured start of each keeps what the warm starts take.
"$timer" screen --rounds 1 "$build/kdw2" "$work/orvex.log.gz" >/dev/null
"$timer" screen --rounds 1 "$work/history.sh" "$work/orvex.log" >/dev/null
"$timer" screen --rounds 1 "$build/kdw2" "$log" >/dev/null

field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
declare -A seconds
add() { seconds[$1]+="$(field best "$2") "; }
for ((r = 0; r < rounds; r++)); do
  add wc "$("$timer" exec --rounds 1 --out "$work/wc.out" -- wc -l "$log")"
  add gzipwc "$("$timer" exec --rounds 1 --out "$work/gz.out" -- "$work/gzip-wc.sh")"
  add plainCold "$(KDW2_CACHE=off "$timer" screen --rounds 1 "$build/kdw2" "$log")"
  add plainWarm "$("$timer" screen --rounds 1 "$build/kdw2" "$log")"
  add archiveCold "$(KDW2_CACHE=off "$timer" screen --rounds 1 "$build/kdw2" "$work/orvex.log.gz")"
  add archiveWarm "$("$timer" screen --rounds 1 "$build/kdw2" "$work/orvex.log.gz")"
  add historyCold "$(KDW2_CACHE=off "$timer" screen --rounds 1 "$work/history.sh" "$work/orvex.log")"
  add historyWarm "$("$timer" screen --rounds 1 "$work/history.sh" "$work/orvex.log")"
done

bestMedian() {
  # shellcheck disable=SC2086 # the seconds are blank-separated on purpose
  printf '%s\n' $1 | sort -g | awk '{ t[NR] = $1 } END { printf "%.3f %.3f", t[1], t[int((NR + 1) / 2)] }'
}
best() { bestMedian "${seconds[$1]}" | cut -d' ' -f1; }
row() {
  read -r b m <<<"$(bestMedian "${seconds[$2]}")"
  printf '| %s | %s / %s | %s |\n' "$1" "$b" "$m" "$(awk -v a="$b" -v w="$(best wc)" 'BEGIN { printf "%.2f", a / w }')"
}
echo "$(basename "$log"), $(du -m "$log" | cut -f1) MB; gzip -6: $(du -m "$work/orvex.log.gz" | cut -f1) MB;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| | best / median, s | best / wc -l |"
echo "|---|---|---|"
row "wc -l, the plain log" wc
row "gzip -dc \\| wc -l" gzipwc
row "kdw2, the plain log, cold" plainCold
row "kdw2, the plain log, warm" plainWarm
row "kdw2, one archive, cold" archiveCold
row "kdw2, one archive, warm" archiveWarm
row "kdw2, 5 rotated files (4 gzip), cold" historyCold
row "kdw2, 5 rotated files (4 gzip), warm" historyWarm
