#!/usr/bin/env bash
# The ways out of start-up: messages and exit statuses, with standard input no
# terminal; and the banner's key wait in a real terminal with the cursor hidden.
source "$(dirname "$0")/lib.sh"

cd "$WORK"

# Runs kdw2 with stdin from /dev/null; leaves the output in $out and status in $status.
run() {
  set +e
  out=$("$KDW" "$@" </dev/null 2>"$WORK/stderr")
  status=$?
  set -e
}

run
expect_eq "no log name: status" 1 "$status"
expect_contains "no log name: banner" "Usage: KDW2 [<Orvex's log file>]"$'\n\r'"Press any key" "$out"
expect_contains "no configuration" "Configuration file 'kdw.cfg' not found, using default settings"$'\n\r' "$out"

run missing.log
expect_eq "missing log: status" 1 "$status"
expect_contains "missing log" $'Opening "missing.log"\n\rError opening log file "missing.log"\n\r' "$out"
expect_eq "missing log: the reason" "kdw2: missing.log: No such file or directory" "$(cat "$WORK/stderr")"

mkdir adir
run adir
expect_eq "a directory as the log: status" 1 "$status"
expect_contains "a directory as the log" 'Error opening log file "adir"' "$out"

# A pipe as the log ends at once: nothing ever writes to it, and the timeout would say so.
mkfifo fifo.log
set +e
out=$(timeout 5 "$KDW" fifo.log </dev/null 2>"$WORK/stderr")
status=$?
set -e
expect_eq "a pipe as the log: status" 1 "$status"
expect_contains "a pipe as the log" 'Error opening log file "fifo.log"' "$out"
expect_eq "a pipe as the log: the reason" "kdw2: fifo.log: Not a regular file" "$(cat "$WORK/stderr")"

# --help and --version with no terminal at all, before kdw.cfg is read.
printf 'cwinattr 31\n' > kdw.cfg
run --help
expect_eq "--help: status" 0 "$status"
expect_contains "--help: usage" "Usage: kdw2 [-h | --help] [-V | --version] [-f | --follow] [--no-cache] [--]" "$out"
expect_contains "--help: a key of the main screen" "F9" "$out"
expect_contains "--help: the exit statuses" "Exit status:" "$out"
run -h
expect_eq "-h: the same text" "$(cd "$WORK" && "$KDW" --help </dev/null)" "$out"
run --version
expect_eq "--version: status" 0 "$status"
[[ "$out" =~ ^kdw2\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: '$out'"
rm kdw.cfg
run -- -h
expect_eq "-- -h: status" 1 "$status"
expect_contains "-- -h: a log named -h" $'Opening "-h"\n\rError opening log file "-h"\n\r' "$out"

# A dash that makes no option is refused before anything is read: no log of that name is
# looked for, and no key is awaited.
printf 'cwinattr 31\n' > kdw.cfg
for case in "-x|-x" "--foo orvex.log|--foo" "orvex.log --follow -hV --bar|-hV" \
  "--days=3 --stats|--days=3" $'-\e[2J|-^[[2J'; do
  read -ra argv <<<"${case%|*}"
  run "${argv[@]}"
  expect_eq "${case%|*}: status" 2 "$status"
  expect_eq "${case%|*}: nothing on standard output" "" "$out"
  expect_eq "${case%|*}: the reason" "kdw2: unknown option '${case#*|}' (see kdw2 --help)" \
    "$(cat "$WORK/stderr")"
done
rm kdw.cfg

# Names that would drive the terminal reach it with their control bytes made visible:
# a clear screen, a cursor report, an OSC 52 clipboard write, a DCS, in raw and UTF-8 C1 forms.
nasty=$'a\e[2J\e[6n\e]52;c;aGk=\a\x9b6n\xc2\x9b0m\ePq\e\\.log'
printf 'LogFileName %s\n\e[2J\xc2\x9dX "x"\n' "$nasty" > kdw.cfg
run
expect_contains "a configured name, shown" 'In config: "a^[[2J^[[6n^[]52"' "$out"
expect_contains "an unknown key, shown" 'Variable "^[[2J<U+009D>X" not found' "$out"
configured=$out
rm kdw.cfg
run "$nasty"
expect_contains "a named log, shown" 'Opening "a^[[2J^[[6n^[]52;c;aGk=^G<9B>6n<U+009B>0m^[Pq^[\.log"' "$out"
expect_contains "its reason, shown" 'kdw2: a^[[2J^[[6n^[]52;c;aGk=^G<9B>6n<U+009B>0m^[Pq^[\.log: No such' "$(cat "$WORK/stderr")"
for stream in "$configured" "$out" "$(cat "$WORK/stderr")"; do
  # Line ends aside, no byte below 32, no DEL, no raw C1 byte and no C1 in UTF-8.
  if printf '%s' "$stream" | tr -d '\n\r' | LC_ALL=C grep -q $'[\x01-\x1f\x7f\x80-\x9f]'; then
    fail "a control byte reached the terminal: $(printf '%s' "$stream" | od -c | head -5)"
  fi
done

: > empty.log
run empty.log
expect_eq "empty log: status" 1 "$status"
expect_eq "empty log: messages" "$(printf 'Configuration file '"'"'kdw.cfg'"'"' not found, using default settings\n\rOpening "empty.log"\n\rCreating index...Done \n\r')" "$out"
expect_eq "empty log: the reason" "kdw2: empty.log: the log holds no day" "$(cat "$WORK/stderr")"

printf 'cwinattr 31\n' > kdw.cfg
run empty.log
expect_eq "unknown key: status" 1 "$status"
expect_eq "unknown key: message, log never opened" 'Variable "cwinattr" not found' "$out"
rm kdw.cfg

make_log today.log --days 3
run today.log
expect_eq "no terminal for the full screen: status" 1 "$status"
expect_contains "no terminal: the index was built" "Creating index...Done " "$out"
[ -s "$WORK/stderr" ] || fail "no terminal: no line said why"
run today.log >/dev/null
expect_eq "output to a file: status" 1 "$status"

# The banner waits for one key in a terminal, with the cursor hidden meanwhile.
start_shell
run_in_shell "'$KDW'"
wait_for "Press any key"
expect_eq "cursor hidden while the banner waits" 0 "$(cursor_flag)"
keys x
expect_eq "banner: status after a key" 1 "$(wait_status)"
expect_eq "cursor visible again" 1 "$(cursor_flag)"

finish
