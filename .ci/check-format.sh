#!/usr/bin/env bash
# Fails, naming each file and line, when clang-format with the tree's .clang-format would change
# any C++ file of src/, tests/, fuzz/, bench/ or examples/. Fix with clang-format -i FILE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(find src tests fuzz bench examples -type f \( -name '*.cpp' -o -name '*.h' \) |
  sort)
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "format: ${#files[@]} files as clang-format writes them"
else
  echo "format: the files above differ from what clang-format writes (clang-format -i FILE)" >&2
  exit 1
fi
