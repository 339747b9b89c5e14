#!/usr/bin/env bash
# How often an idle kdw2 wakes: kdw2 waits for a key in a detached tmux session of 80 x 25 and
# nobody types, for SECONDS (60 by default) on each screen below, all at the same time.
#
#   bash bench/idle_wakeups.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR (build-bench by default) holds kdw2 and kdw2-sample-log, built beforehand (the script
# builds nothing, so that a build of an older commit can be measured beside the tree's). Two
# figures a screen:
# - wake-ups: the growth of voluntary_ctxt_switches in /proc/PID/status over the idle time
#   (each time the process blocks again after it woke), nonvoluntary ones after the slash;
# - calls: the system calls that a second kdw2, run under `strace -f -ttt`, began in the same
#   idle time, by name (poll, read, ...). strace is left out where it is not installed.
# Then each untraced kdw2 is sent SIGTERM: the milliseconds until it has ended (a zombie or
# gone), looked at every millisecond or so, say that a signal still ends the wait at once.
# The log is 14 days of the sample-log generator ending today, in a directory of its own.
set -euo pipefail
# The full pass is measured: a kept index would make every run after the first a warm start.
export KDW2_CACHE=off
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
seconds=${2:-60}
kdw=$build/kdw2
gen=$build/kdw2-sample-log
if [ ! -x "$kdw" ] || [ ! -x "$gen" ]; then
  echo "no kdw2 and kdw2-sample-log in $build" >&2
  exit 1
fi
work=$(mktemp -d /tmp/kdw-idle-XXXXXX)
socket=kdw-idle-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8
hasStrace=0
command -v strace >/dev/null && hasStrace=1

tmx() { tmux -L "$socket" "$@"; }
# Waits (30 s at most) until session $1 shows the text $2.
waitFor() {
  local deadline=$((SECONDS + 30))
  until tmx capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "timed out waiting for '$2' in $1" >&2
      exit 1
    fi
    sleep 0.2
  done
}
switches() { awk '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 }
  END { print v, n }' "/proc/$1/status"; }

# The screens: name, the directory kdw2 starts in, its arguments, the text that says its picture
# is up, and the keys that lead there.
names=(main follow viewer console gone back)
declare -A dir args ready keys label
for name in "${names[@]}"; do
  mkdir -p "$work/$name/logs"
  "$gen" --days 14 --lines 2000 --seed 1 "$work/$name/logs/orvex.log" >/dev/null
  dir[$name]=$work/$name
  args[$name]=logs/orvex.log
  ready[$name]='╘'
  keys[$name]=''
done
label[main]="the main screen"
label[follow]="the main screen in follow mode (-f)"
label[viewer]="the raw log viewer (F3)"
keys[viewer]=F3
label[console]="the banner's wait for a key, before the full screen (no log named)"
args[console]=''
ready[console]='Usage'
label[gone]="follow mode, the log's directory removed (looked at once a second until it is back)"
args[gone]='-f logs/orvex.log'
label[back]="follow mode, the log's directory removed and made again with the log"
args[back]='-f logs/orvex.log'
args[follow]='-f logs/orvex.log'

# Session $1 runs kdw2 for screen $2, under strace into $3 when one is named.
start() {
  local session=$1 name=$2 trace=${3:-} prefix=''
  [ -z "$trace" ] || prefix="strace -f -ttt -o '$trace'"
  # shellcheck disable=SC2086 # the arguments are blank-separated on purpose
  tmx -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
    "cd '${dir[$name]}' && exec env TERM=xterm-256color $prefix '$kdw' ${args[$name]}"
}
for name in "${names[@]}"; do
  start "p-$name" "$name"
  [ "$hasStrace" = 0 ] || start "s-$name" "$name" "$work/$name.trace"
done
sessions=()
for name in "${names[@]}"; do
  sessions+=("p-$name:$name")
  [ "$hasStrace" = 0 ] || sessions+=("s-$name:$name")
done
for entry in "${sessions[@]}"; do
  session=${entry%%:*} name=${entry#*:}
  waitFor "$session" "${ready[$name]}"
  if [ -n "${keys[$name]}" ]; then
    tmx send-keys -t "$session" "${keys[$name]}"
    waitFor "$session" '╚'
  fi
done
# Each copy of the gone screen loses its log's directory (the open log stays readable); the back
# screen's comes again with the log, which kdw2 finds at its next look.
rm -rf "${dir[gone]}/logs" "${dir[back]}/logs"
sleep 2
mkdir "${dir[back]}/logs"
"$gen" --days 14 --lines 2000 --seed 1 "${dir[back]}/logs/orvex.log" >/dev/null
sleep 3  # whatever the start, the keys and the looks still do is over
declare -A before after
for name in "${names[@]}"; do
  before[$name]=$(switches "$(tmx display-message -p -t "p-$name" '#{pane_pid}')")
done
from=$(date +%s.%N)
sleep "$seconds"
to=$(date +%s.%N)
declare -A pids ended
for name in "${names[@]}"; do
  pids[$name]=$(tmx display-message -p -t "p-$name" '#{pane_pid}')
  after[$name]=$(switches "${pids[$name]}")
done
# Whether process $1 still runs: its state in /proc/PID/stat is not Z, or it is gone.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
for name in "${names[@]}"; do
  pid=${pids[$name]}
  start=$(date +%s%N)
  kill -TERM "$pid"
  while running "$pid"; do sleep 0.001; done
  ended[$name]=$((($(date +%s%N) - start) / 1000000))
done

# The calls begun between $from and $to in trace $1: "N (name M, ...)"; a resumed call's second
# half is no call of its own.
calls() {
  awk -v from="$from" -v to="$to" '
    $2 + 0 >= from + 0 && $2 + 0 < to + 0 && $3 !~ /^(<\.\.\.|---|\+\+\+)/ {
      name = $3; sub(/\(.*/, "", name); ++count[name]; ++total
    }
    END {
      text = ""
      for (n in count) text = text (text == "" ? "" : ", ") n " " count[n]
      printf "%d%s\n", total, total ? " (" text ")" : ""
    }' "$1"
}

echo "Idle kdw2, ${seconds} s with no key, measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc)" \
  "CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg):"
echo
echo "| kdw2 waiting on | wake-ups (voluntary / nonvoluntary) | system calls begun (strace) | ended after SIGTERM |"
echo "|---|---|---|---|"
for name in "${names[@]}"; do
  read -r v0 n0 <<<"${before[$name]}"
  read -r v1 n1 <<<"${after[$name]}"
  traced='not measured: no strace'
  [ "$hasStrace" = 0 ] || traced=$(calls "$work/$name.trace")
  printf '| %s | %d / %d | %s | %d ms |\n' "${label[$name]}" $((v1 - v0)) $((n1 - n0)) "$traced" \
    "${ended[$name]}"
done
