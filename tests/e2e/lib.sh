# Helpers for the end-to-end tests: each test runs the real kdw2 in a detached
# tmux session of 80 x 25 with its own server, types keys and reads the screen.
# Usage: source this file with KDW (the kdw2 binary) and GEN (the sample-log
# generator) as $1 and $2 of the test script.
set -euo pipefail

KDW=$(realpath "$1")
GEN=$(realpath "$2")
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
WORK=$(mktemp -d /tmp/kdw-e2e-XXXXXX)
# Kept indexes in the test's own folder, never the user's.
export XDG_CACHE_HOME="$WORK/.cache"
unset KDW2_CACHE
SOCKET=kdw-e2e-$$
E2E_TERM=${E2E_TERM:-xterm-256color}
FAILURES=0

e2e_cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

# Ends the script: 0 when no check failed.
finish() {
  if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# One line of the mailer's log, CR LF ended: logline DATE TIME MODEM-LINE TEXT.
logline() { printf '%s %s [%s,ABC] %s\r\n' "$1" "$2" "$3" "$4"; }

# A log for today (and the days before) in $WORK; extra arguments go to the generator.
make_log() {
  local name=$1
  shift
  "$GEN" "$@" "$WORK/$name"
}

# Starts a shell in a fresh tmux session (width, height optional) in $WORK.
start_shell() {
  local width=${1:-80} height=${2:-25}
  tmux -L "$SOCKET" -f /dev/null new-session -d -s main -x "$width" -y "$height" \
    "cd '$WORK' && env TERM='$E2E_TERM' PS1='$ ' bash --norc --noprofile"
  tmux -L "$SOCKET" set-option -g status off >/dev/null
  wait_for '$'  # capture-pane drops the prompt's trailing blank
}

# Types a command line into the shell; its status lands in $WORK/status.
run_in_shell() {
  rm -f "$WORK/status"
  tmux -L "$SOCKET" send-keys -t main -l "$* ; echo \$? > '$WORK/status'"
  tmux -L "$SOCKET" send-keys -t main Enter
}

# Ends the tmux server and moves on to a fresh one (a new server on the old
# socket can race with the one that is going away).
new_tmux() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  SOCKET_ROUND=$((${SOCKET_ROUND:-0} + 1))
  SOCKET=kdw-e2e-$$-$SOCKET_ROUND
}

keys() { tmux -L "$SOCKET" send-keys -t main "$@"; }

screen() { tmux -L "$SOCKET" capture-pane -p -t main; }
screen_colours() { tmux -L "$SOCKET" capture-pane -p -e -t main; }
# The colour escapes of screen row N (from 0), without the text.
bar_codes() { screen_colours | sed -n "$(($1 + 1))p" | grep -o $'\e\[[0-9;]*m' | tr -d '\n'; }
# Row N (from 0) of the screen.
row() { screen | sed -n "$(($1 + 1))p"; }
cursor_flag() { tmux -L "$SOCKET" display-message -p -t main '#{cursor_flag}'; }

# Waits until the screen shows the text (a fixed string), at most $2 seconds.
wait_for() {
  local text=$1 limit=${2:-10} start
  start=$(date +%s)
  until screen | grep -qF -- "$text"; do
    if [ $(($(date +%s) - start)) -ge "$limit" ]; then
      fail "the screen never showed '$text'"
      screen >&2
      return 1
    fi
    sleep 0.05
  done
}

# Waits until the screen no longer shows the text.
wait_gone() {
  local text=$1 limit=${2:-10} start
  start=$(date +%s)
  while screen | grep -qF -- "$text"; do
    if [ $(($(date +%s) - start)) -ge "$limit" ]; then
      fail "the screen still shows '$text'"
      return 1
    fi
    sleep 0.05
  done
}

# Waits for the command typed with run_in_shell to end; prints its status.
wait_status() {
  local limit=${1:-10} start
  start=$(date +%s)
  until [ -s "$WORK/status" ]; do
    if [ $(($(date +%s) - start)) -ge "$limit" ]; then
      fail "kdw2 did not end"
      screen >&2
      echo none
      return 0
    fi
    sleep 0.05
  done
  cat "$WORK/status"
}

expect_eq() {
  local what=$1 expected=$2 actual=$3
  [ "$expected" == "$actual" ] || fail "$what: expected '$expected', got '$actual'"
}

expect_contains() {
  local what=$1 needle=$2 haystack=$3
  case "$haystack" in
    *"$needle"*) ;;
    *) fail "$what: '$needle' not in '$haystack'" ;;
  esac
}
