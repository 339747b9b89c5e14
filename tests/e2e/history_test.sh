#!/usr/bin/env bash
# Old and rotated logs read as the plain log: one log plain, in each of the four compressed
# formats and under misleading names gives the same screens (the main screen, a call's report,
# the raw log, the day before) and the same --stats --csv, leaves the archive as it was and
# nothing behind; three rotations, the oldest compressed, named in either order, equal their
# concatenation, a call cut in two by the rotation included; a cut-short archive shows what
# could be read and says so once; a due purge refuses an archive and a history; a missing file
# among several is the usual open error.
source "$(dirname "$0")/lib.sh"

# The archives are made with the tools themselves; tests/run-all.sh installs them.
for tool in gzip xz zstd bzip2; do
  command -v "$tool" >/dev/null || { fail "no $tool"; finish; }
done

today=$(date +%d/%m/%y)
yesterday=$(date -d yesterday +%d/%m/%y)
LOGS=$WORK/logs OUT=$WORK/out
export TMPDIR=$WORK/tmp
mkdir "$LOGS" "$OUT" "$TMPDIR"
cd "$LOGS"

# kdw2 (the child of the pane's shell) waits for a key: it has drawn all it will draw.
kdw_idle() {
  local shell pid
  shell=$(tmux -L "$SOCKET" display-message -p -t main '#{pane_pid}')
  pid=$(pgrep -P "$shell" | head -n 1) || return 1
  grep -q poll "/proc/$pid/wchan" 2>/dev/null
}

# Waits until the screen shows the text and kdw2 waits for a key; the screen, with its colours,
# is then in $SETTLED. A busy machine can hold a half-drawn screen for longer than any fixed
# pause, and a key sent while kdw2 still draws can change how the terminal is updated.
settle() {
  SETTLED=""
  wait_for "$1" || return 0
  local first start
  start=$(date +%s)
  while :; do
    if kdw_idle; then
      first=$(screen_colours)
      sleep 0.1
      SETTLED=$(screen_colours)
      [ "$SETTLED" != "$first" ] || return 0
    fi
    if [ $(($(date +%s) - start)) -ge 10 ]; then
      fail "the screen with '$1' never settled"
      return 0
    fi
    sleep 0.05
  done
}

# The settled screen that shows the text ($2), under a heading that names it ($1).
steady() {
  echo "== $1"
  settle "$2"
  printf '%s\n' "$SETTLED"
}

# Starts kdw2 in the tmux shell, in the current directory, on the named files ($2...), with
# TMPDIR set and standard error in $OUT/$1.err; waits for its main screen.
start_kdw() {
  local name=$1 files="" file
  shift
  for file in "$@"; do files+=" '$file'"; done
  run_in_shell "cd '$PWD' && TMPDIR='$TMPDIR' '$KDW'$files 2>'$OUT/$name.err'"
  settle "[All]"
}

# Opens kdw2 on the named files, moves the bar down $2 sessions, and writes to $OUT/$1.screens
# the main screen, Enter's report, F3's raw log and the day before.
views() {
  local name=$1 downs=$2 i
  shift 2
  start_kdw "$name" "$@"
  for ((i = 1; i <= downs; i++)); do
    keys Down
    settle "/$(printf '%03d' $((i + 1)))]"
  done
  {
    steady main "/$(printf '%03d' $((downs + 1)))]"
    keys Enter
    steady report "Transfer effecienty:"
    keys Escape
    wait_gone "Transfer effecienty:" 5 || true
    settle "[All]"
    keys F3
    steady raw "╔═"
    keys Escape
    wait_gone "╔═" 5 || true
    settle "[All]"
    keys Left
    steady "day before" "[$yesterday]"
  } > "$OUT/$name.screens"
  keys Escape
  expect_eq "$name: status after Esc" 0 "$(wait_status)"
}

# A captured screen without its colours.
uncoloured() { sed $'s/\e\[[0-9;]*m//g' "$@"; }

# The text of one screen that views() wrote: section NAME SCREEN.
section() { awk -v h="== $2" '/^== / { on = $0 == h; next } on' "$OUT/$1.screens" | uncoloured; }

# The screens and the statistics of $2 against those of $1, which are right.
expect_same() {
  local right=$1 name=$2
  cmp -s "$OUT/$right.screens" "$OUT/$name.screens" ||
    fail "$name: screens differ from $right's: $(diff "$OUT/$right.screens" "$OUT/$name.screens" | head -20)"
  cmp -s "$OUT/$right.csv" "$OUT/$name.csv" ||
    fail "$name: --stats --csv differs from $right's: $(diff "$OUT/$right.csv" "$OUT/$name.csv")"
}

# One log in every form. The generator's first call of today (as this seed gives it) is an
# outgoing call, so Enter on the first row opens a report.
make_log logs/day.log --days 5 --seed 3
gzip -c day.log > day.log.gz
xz -c day.log > day.log.xz
zstd -q -c day.log > day.log.zst
bzip2 -c day.log > day.log.bz2
xz -c day.log > orvex.log
cp day.log plain.gz
sha256sum day.log.gz day.log.xz day.log.zst day.log.bz2 orvex.log > "$OUT/archives.sum"
before=$(ls -A "$LOGS")

start_shell
views day 0 day.log
"$KDW" --stats --csv day.log > "$OUT/day.csv"
expect_contains "the bar on a call whose report Enter opens" "Outgoing session" "$(section day main)"
expect_contains "the report of the first call" "Session with" "$(section day report)"
expect_contains "the day before" "[$yesterday]" "$(section day "day before")"
for log in plain.gz day.log.gz day.log.xz day.log.zst day.log.bz2 orvex.log; do
  views "$log" 0 "$log"
  "$KDW" --stats --csv "$log" > "$OUT/$log.csv"
  expect_same day "$log"
  expect_eq "$log: standard error" "" "$(cat "$OUT/$log.err")"
done
sha256sum --quiet -c "$OUT/archives.sum" || fail "an archive was changed"
expect_eq "nothing left beside the logs" "$before" "$(ls -A "$LOGS")"
expect_eq "nothing left in TMPDIR" "" "$(ls -A "$TMPDIR")"

# Three rotations of one log, the oldest compressed, cut at the first call of today after
# noon: its opening line ends orvex.log.1, its session and Done lines begin orvex.log.
mkdir "$LOGS/rotated"
cd "$LOGS/rotated"
make_log logs/rotated/all.log --days 6 --seed 11
cut_at=$(awk -v d="$today" '$1 == d && $2 >= "12:00:00" && /(Incoming|Outgoing) call:/ { print NR; exit }' all.log)
[ -n "$cut_at" ] || { fail "the fixture has no call after noon today"; finish; }
# orvex.log.2.gz holds the first two days.
first_of_log1=$(grep -n -m1 "^$(date -d '3 days ago' +%d/%m/%y) " all.log | cut -d: -f1)
head -n $((first_of_log1 - 1)) all.log | gzip -c > orvex.log.2.gz
sed -n "${first_of_log1},${cut_at}p" all.log > orvex.log.1
tail -n +$((cut_at + 1)) all.log > orvex.log
# The bar's place: the sessions of today that open before the cut call.
downs=$(head -n $((cut_at - 1)) all.log |
  grep -c "^$today .*\(Incoming call:\|Outgoing call:\|Human call\|Connect VOICE\|Connect OTHER\)" || true)
cut_length=$(grep -m1 "Done, " orvex.log | awk -F', ' '{ print $3 }')
views all "$downs" all.log
"$KDW" --stats --csv all.log > "$OUT/all.csv"
expect_contains "the cut call's report: its opening line, from orvex.log.1" \
  "$(sed -n "${cut_at}p" all.log | sed 's/.*\(Incoming call\|Outgoing call\): *//; s/\r$//')" \
  "$(section all report)"
expect_contains "the cut call's report: its length, from orvex.log" \
  "Session len $cut_length" "$(section all report)"
views oldest-first "$downs" orvex.log.2.gz orvex.log.1 orvex.log
"$KDW" --stats --csv orvex.log.2.gz orvex.log.1 orvex.log > "$OUT/oldest-first.csv"
expect_same all oldest-first
views newest-first "$downs" orvex.log orvex.log.1 orvex.log.2.gz
"$KDW" --stats --csv orvex.log orvex.log.1 orvex.log.2.gz > "$OUT/newest-first.csv"
expect_same all newest-first
expect_eq "rotations: standard error" "" "$(cat "$OUT/oldest-first.err" "$OUT/newest-first.err")"

# A due purge cuts neither an archive nor a history, and says why.
mkdir "$WORK/purge"
cd "$WORK/purge"
printf 'Purge 3\n' > kdw.cfg
cp "$WORK/logs/day.log.gz" "$WORK"/logs/rotated/orvex.log* .
sha256sum day.log.gz orvex.log.2.gz orvex.log.1 orvex.log > "$OUT/purge.sum"
before=$(ls -A)
out=$("$KDW" day.log.gz </dev/null 2>/dev/null || true)
expect_contains "a due purge of an archive" \
  $'Purging 2 day(s)... Log not purged: the log is compressed\n\r' "$out"
out=$("$KDW" orvex.log.2.gz orvex.log.1 orvex.log </dev/null 2>/dev/null || true)
expect_contains "a due purge of several files" \
  $'Purging 3 day(s)... Log not purged: several log files are named\n\r' "$out"
sha256sum --quiet -c "$OUT/purge.sum" || fail "a purge changed a file"
expect_eq "the purge left nothing behind" "$before" "$(ls -A)"

# A file that cannot be opened among several: its name, the reason, status 1.
set +e
out=$("$KDW" orvex.log.1 missing.log orvex.log </dev/null 2>"$OUT/missing.err")
status=$?
set -e
expect_eq "a missing file among several: status" 1 "$status"
expect_contains "a missing file among several" 'Error opening log file "missing.log"' "$out"
expect_eq "a missing file among several: the reason" "kdw2: missing.log: No such file or directory" \
  "$(cat "$OUT/missing.err")"
set +e
"$KDW" --stats --csv orvex.log.1 missing.log > "$OUT/missing.csv" 2>"$OUT/missing.err"
status=$?
set -e
expect_eq "--stats, a missing file among several: status" 1 "$status"
expect_eq "--stats, a missing file among several: the reason" \
  "kdw2: missing.log: No such file or directory" "$(cat "$OUT/missing.err")"

# A cut-short archive: the days before the cut as the whole log has them, and one line on
# standard error, for --stats and for the screen alike.
mkdir "$WORK/cut"
cd "$WORK/cut"
# Half of it: its first days, and part of a day.
half() { head -c $(($(stat -c %s "$1") / 2)) "$1"; }
half "$WORK/logs/day.log.gz" > cut.log.gz
set +e
"$KDW" --stats --csv cut.log.gz > "$OUT/cut.csv" 2> "$OUT/cut.err"
status=$?
set -e
expect_eq "cut short: --stats status" 0 "$status"
expect_eq "cut short: --stats standard error" "kdw2: cut.log.gz: cut short" "$(cat "$OUT/cut.err")"
# The last day listed is the one the cut fell in.
whole_days=$(($(wc -l < "$OUT/cut.csv") - 2))
if [ "$whole_days" -lt 1 ] || [ "$whole_days" -ge 4 ]; then fail "cut short: $whole_days whole days read"; fi
expect_eq "cut short: the days before the cut" "$(head -n $((whole_days + 1)) "$OUT/day.csv")" \
  "$(head -n $((whole_days + 1)) "$OUT/cut.csv")"
# On the screen: the last whole day as the whole log shows it. Its text only: the day shown
# before it differs, and what the terminal had before decides whether a blank keeps the
# foreground colour of the text that stood there, which nobody can see.
for log in "$WORK/logs/day.log" cut.log.gz; do
  start_kdw "$(basename "$log")-back" "$log"
  # The days after it may have no session, and only a day with sessions shows its date.
  for ((i = 1; i < 5 - whole_days; i++)); do
    keys Left
    settle "[All]"
  done
  keys Left
  settle "[$(date -d "$i days ago" +%d/%m/%y)]"
  printf '%s\n' "$SETTLED" > "$OUT/$(basename "$log").back"
  keys Escape
  expect_eq "$log: status after Esc" 0 "$(wait_status)"
done
expect_eq "cut short: the last whole day" "$(uncoloured "$OUT/day.log.back")" \
  "$(uncoloured "$OUT/cut.log.gz.back")"
expect_eq "cut short: standard error of the screen" "kdw2: cut.log.gz: cut short" \
  "$(cat "$OUT/cut.log.gz-back.err")"
# The oldest rotation cut short: it alone is named, and the files after it are read whole.
cp "$WORK/logs/rotated/orvex.log.1" "$WORK/logs/rotated/orvex.log" .
half "$WORK/logs/rotated/orvex.log.2.gz" > orvex.log.2.gz
set +e
"$KDW" --stats --csv orvex.log orvex.log.2.gz orvex.log.1 > "$OUT/cut-history.csv" 2> "$OUT/cut-history.err"
status=$?
set -e
expect_eq "cut-short rotation: status" 0 "$status"
expect_eq "cut-short rotation: standard error" "kdw2: orvex.log.2.gz: cut short" \
  "$(cat "$OUT/cut-history.err")"
# The days after the first of orvex.log.1.
expect_eq "cut-short rotation: the later files' days" "$(tail -n 3 "$OUT/all.csv")" \
  "$(tail -n 3 "$OUT/cut-history.csv")"
expect_eq "nothing left in TMPDIR at the end" "" "$(ls -A "$TMPDIR")"

finish
