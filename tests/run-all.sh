#!/usr/bin/env bash
# Builds kdw2 and runs every test: the unit tests and the end-to-end tests in tmux.
# KDW_BUILD_DIR and KDW_CMAKE_ARGS choose another build (CI uses them for the sanitizers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/.ci/deps.sh" g++ cmake make libncurses-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev libgtest-dev libbenchmark-dev tmux strace faketime groff-base man-db tzdata mandoc git python3-html5lib chromium gzip xz-utils zstd bzip2
build=${KDW_BUILD_DIR:-$root/build}
# The tests keep their debug information, so that a sanitizer's report names its lines.
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DKDW_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KDW_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${KDW_CTEST_ARGS:-}
