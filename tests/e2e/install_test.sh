#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, the man page and the
# example files land where they belong, the installed program answers
# --version, and the man page is lint-clean and shows every section.
source "$(dirname "$0")/lib.sh"

build=$(dirname "$KDW")
prefix=$WORK/prefix
cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" || fail "cmake --install: $(cat "$WORK/install.log")"

[ -x "$prefix/bin/kdw2" ] || fail "bin/kdw2 not installed"
for pair in "share/man/man1/kdw2.1 doc/kdw2.1" "share/doc/kdw2/kdw.cfg examples/kdw.cfg" \
  "share/doc/kdw2/read.me examples/read.me"; do
  read -r installed source <<<"$pair"
  cmp -s "$prefix/$installed" "$KDW_SOURCE_DIR/$source" || fail "$installed is not $source"
done
expect_eq "nothing else installed" \
  "$(printf '%s\n' bin/kdw2 share/doc/kdw2/kdw.cfg share/doc/kdw2/read.me share/man/man1/kdw2.1)" \
  "$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"

version=$(sed -n 's/^set(KDW_VERSION \(.*\))$/\1/p' "$KDW_SOURCE_DIR/CMakeLists.txt")
[ -n "$version" ] || fail "no KDW_VERSION in CMakeLists.txt"
set +e
out=$(cd "$WORK" && "$prefix/bin/kdw2" --version </dev/null 2>&1)
status=$?
set -e
expect_eq "installed --version: status" 0 "$status"
expect_eq "installed --version" "kdw2 $version" "$out"

page=$prefix/share/man/man1/kdw2.1
expect_eq "groff finds nothing to warn about" "" "$(groff -man -ww -z "$page" 2>&1)"
expect_eq "mandoc finds nothing to warn about" "" "$(mandoc -Tlint "$page" 2>&1)"
shown=$(MANWIDTH=80 man -l "$page" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION KEYS CONFIGURATION FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$shown" || fail "man -l shows no section $section"
done
# Each option heads a paragraph of its own, none run into the one before it.
for option in "-h, --help" "-V, --version" "-f, --follow" --stats --csv "--days N" --; do
  grep -qE -- "^       $option( |\$)" <<<"$shown" || fail "man -l: $option heads no paragraph"
done
# Text after the CSV header stays inside its option's paragraph.
grep -qE "^ {14}Dates are written as YYYY-MM-DD" <<<"$shown" || fail "man -l: the CSV dates line is outdented"
expect_contains "man -l: the #Purge warning" "#Purge 3 is no comment" "$(tr -s ' \n' ' ' <<<"$shown")"

finish
