#!/usr/bin/env bash
# The README's own commands on a fresh clone, typed as a new user types them: the sample's run
# command, then those of "The first hour" (the sample opened again, a log of your own, the
# install into ~/.local under a scratch HOME). A README that names a path the tree does not
# have, or a command that does not do what it says, fails here. The clone is of the committed
# tree: what is not committed is not in it.
source "$(dirname "$0")/lib.sh"

clone=$WORK/kdw2
home=$WORK/home
mkdir -p "$home"
if ! git clone --quiet --no-hardlinks "$KDW_SOURCE_DIR" "$clone" 2>"$WORK/clone.log"; then
  fail "git clone of $KDW_SOURCE_DIR: $(cat "$WORK/clone.log")"
  finish
fi
readme=$clone/README.md
today=$(date +%d/%m/%y)

# The lines of the README's sh blocks in one section ("(top)" before the first heading).
sh_lines() {
  awk -v want="$1" '
    BEGIN { section = "(top)" }
    /^## / { section = substr($0, 4) }
    /^```/ { if (inside) inside = 0; else if ($0 == "```sh" && section == want) inside = 1; next }
    inside { print }' "$readme"
}

# Types one README line into a fresh shell at the clone's root, HOME the scratch one.
type_line() {
  new_tmux
  start_shell
  run_in_shell "cd $(printf %q "$clone") && HOME=$(printf %q "$home") bash -c $(printf %q "$1")"
}

# Waits for the sample's first screen, today's, leaves it with Esc and expects status 0.
sample_screen() {
  local what=$1
  wait_for "[$today]" "${2:-10}" || return 0
  local counter
  counter=$(row 0 | grep -oE '\[[0-9]{3}/[0-9]{3}\]' || true)
  [[ "$counter" =~ ^\[0*[1-9][0-9]*/001\]$ ]] || fail "$what: no session listed ('$counter')"
  keys Escape
  expect_eq "$what: status after Esc" 0 "$(wait_status)"
}

mapfile -t top < <(sh_lines "(top)")
mapfile -t opened < <(sh_lines "The first hour" | grep -v '^cmake ')
mapfile -t install < <(sh_lines "The first hour" | grep '^cmake ')
expect_eq "the README's two commands" 2 "${#top[@]}"
expect_eq "the first hour's two ways to open a log" 2 "${#opened[@]}"
expect_eq "the first hour's install command" 1 "${#install[@]}"

# The second command runs every test, this one among them: here only its script is looked for.
read -r _ script _ <<<"${top[1]:-}"
[ -f "$clone/$script" ] || fail "the README's test command names '$script', not in the tree"

# The first command builds kdw2 in the clone, writes the sample and opens kdw2 on it.
type_line "${top[0]:-}"
sample_screen "the run command" 110
for file in orvex.log kdw.cfg read.me; do
  [ -f "$clone/scratch/$file" ] || fail "the run command left no scratch/$file"
done

# The sample again, from the build the first command made.
type_line "${opened[0]:-}"
sample_screen "the sample again"

# A log of your own, named by its path: where the machine has no such log, kdw2 says so.
own=$(sed 's/ *#.*//' <<<"${opened[1]:-}" | awk '{ print $NF }')
type_line "${opened[1]:-}"
if [ -e "$own" ]; then
  wait_for "[" || true
  keys Escape
  wait_status >/dev/null
elif wait_for "Error opening log file \"$own\""; then
  keys x
  expect_eq "your own log, missing here: status" 1 "$(wait_status)"
fi

# The install, from the clone's root with the scratch HOME, and what the README says of it.
(cd "$clone" && HOME=$home bash -c "${install[0]:-false}") >"$WORK/install.log" 2>&1 ||
  fail "the install command: $(cat "$WORK/install.log")"
prefix=$home/.local
for file in bin/kdw2 share/man/man1/kdw2.1 share/doc/kdw2/kdw.cfg share/doc/kdw2/read.me; do
  [ -f "$prefix/$file" ] || fail "the install put in no $file"
done
expect_eq "man kdw2 with ~/.local/bin on the PATH" "$prefix/share/man/man1/kdw2.1" \
  "$(HOME=$home PATH="$prefix/bin:$PATH" man -w kdw2 2>&1)"
expect_contains "the installed kdw2 --help: the exit statuses" "Exit status:" \
  "$(cd "$WORK" && "$prefix/bin/kdw2" --help </dev/null)"
# A build that names no build type is Release, with no debug information; the install strips it.
readelf -S "$clone/build-sample/kdw2" | grep -q '\.debug_info' &&
  fail "build-sample/kdw2 has debug information"
readelf -S "$prefix/bin/kdw2" | grep -q '\.symtab' && fail "the installed kdw2 keeps its symbols"

finish
