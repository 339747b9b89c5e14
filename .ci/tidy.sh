#!/usr/bin/env bash
# Runs clang-tidy with the tree's .clang-tidy over every C++ source of src/ (and the headers of
# src/ that they include), one clang-tidy a core, and fails on any finding, naming each once.
# The compile commands come from a build tree configured for it (KDW_TIDY_BUILD_DIR, by default
# build-tidy); KDW_TIDY_JOBS sets how many run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KDW_TIDY_BUILD_DIR:-$root/build-tidy}
jobs=${KDW_TIDY_JOBS:-$(nproc)}

# Findings let through, as "file: message [check": each is taken out when its code is reworked,
# and one that is found no more fails the run, so that none outlives its cause.
tolerated=()

# Configured only: clang-tidy reads no more than compile_commands.json, and no source is generated.
cmake --no-warn-unused-cli -S . -B "$build" -DKDW_TESTS=OFF >/dev/null

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
mapfile -t files < <(find src -type f -name '*.cpp' | sort)
# Each file's output in a log of its own, and beside it clang-tidy's exit status. The inner
# script's variables are its own, expanded when it runs.
# shellcheck disable=SC2016
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c '
  build=$1 root=$2 log="$3/$(echo "$4" | tr / _)" status=0
  clang-tidy -p "$build" --quiet --warnings-as-errors="*" --header-filter="^$root/src/" "$4" \
    >"$log.out" 2>&1 || status=$?
  echo "$status" >"$log.status"' _ "$build" "$root" "$logs" {}

# A run that failed with no finding to show for it (a crash, a missing compile command).
broken=0
for file in "${files[@]}"; do
  log="$logs/$(echo "$file" | tr / _)"
  if [ "$(cat "$log.status")" != 0 ] && ! grep -qE ': (warning|error): ' "$log.out"; then
    echo "tidy: clang-tidy failed on $file:" >&2
    cat "$log.out" >&2
    broken=1
  fi
done

# Every finding once (a header's comes from each source that includes it), with its notes and
# the code it points at; the tolerated ones only counted.
printf '%s\n' "${tolerated[@]}" >"$logs/tolerated"
for file in "${files[@]}"; do cat "$logs/$(echo "$file" | tr / _).out"; done |
  awk -v root="$root/" -v toleratedFile="$logs/tolerated" -v seenFile="$logs/seen" '
    BEGIN { while ((getline line < toleratedFile) > 0) tolerated[line] = 1 }
    / generated\.$/ { next }
    /^[^ ]+:[0-9]+:[0-9]+: (warning|error): / {
      at = $0
      if (index(at, root) == 1) at = substr(at, length(root) + 1)
      # The tolerated are named without their line, which moves with every edit above them.
      key = at
      sub(/:[0-9]+:[0-9]+: (warning|error): /, ": ", key)
      sub(/,-warnings-as-errors\]$/, "", key)
      sub(/\]$/, "", key)
      shown = !(key in tolerated) && !(at in printed)
      if (key in tolerated) print key > seenFile
      if (shown) { printed[at] = 1; findings++ }
    }
    shown { print }
    END { if (findings) { printf "tidy: findings: %d\n", findings; exit 1 } }' || broken=1

for entry in "${tolerated[@]}"; do
  if ! grep -qxF "$entry" "$logs/seen" 2>/dev/null; then
    echo "tidy: no longer found, so take it out of .ci/tidy.sh: $entry" >&2
    broken=1
  fi
done
[ "$broken" = 0 ] || exit 1
echo "tidy: ${#files[@]} files of src/ clean, with ${#tolerated[@]} finding let through"
