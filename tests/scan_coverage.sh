#!/usr/bin/env bash
# The line coverage of the vector scans (src/log/vector_scan.cpp) in the unit tests, by gcov, in
# a build of its own with --coverage. The dispatch runs one implementation, so only the tests
# that force each level in turn run the others: this shows that they do.
#
#   bash tests/scan_coverage.sh [BUILD_DIR]   # build-coverage by default
#
# KDW_COVERAGE_FILTER chooses the unit tests run (a --gtest_filter; all by default). Fails below
# KDW_COVERAGE_MIN percent (95). On a processor without AVX2 those lines cannot run: it then
# counts only the lines of the other functions, and says so. Needs GCC and its gcov.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-coverage}
min=${KDW_COVERAGE_MIN:-95}
cmake -S "$root" -B "$build" -DKDW_TESTS=ON -DKDW_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=--coverage >/dev/null
cmake --build "$build" -j "$(nproc)" --target kdw_unit_tests >"$build/coverage-build.log" 2>&1 ||
  { tail -n 30 "$build/coverage-build.log"; exit 1; }
objects=$build/CMakeFiles/kdw.dir/src/log
find "$build" -name '*.gcda' -delete

log=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$log" "$out"' EXIT
# Where and as CTest runs them.
(cd "$build/tests" && TZ=UTC LANG=C.UTF-8 ./kdw_unit_tests --gtest_filter="${KDW_COVERAGE_FILTER:-*}") \
  >"$log" 2>&1 || { tail -n 30 "$log"; echo "scan coverage: the unit tests failed" >&2; exit 1; }

# Line by line: "count:line:source", the count "-" on a line without code, "#####" on one never
# run. The AVX2 functions are those marked with its target, up to their closing brace.
(cd "$out" && gcov -o "$objects" "$objects/vector_scan.cpp.gcda" >/dev/null 2>&1)
without_avx2=0
grep -q 'lacks the Avx2 scans' "$log" && without_avx2=1
awk -F: -v min="$min" -v skip="$without_avx2" '
  { count = $1; gsub(/[ *]/, "", count); source = $0; sub(/^[^:]*:[ 0-9]*:/, "", source) }
  source ~ /target\("avx2"\)/ { avx2 = 1 }
  count != "-" {
    if (skip && avx2) { leftOut++ } else { total++; if (count ~ /^[0-9]+$/) ran++ }
  }
  avx2 && source ~ /^}/ { avx2 = 0 }
  END {
    if (total == 0) { print "scan coverage: no gcov figures for vector_scan.cpp"; exit 1 }
    pct = 100 * ran / total
    printf "scan coverage: src/log/vector_scan.cpp, %.1f%% of %d lines run", pct, total
    if (skip) printf " (this processor lacks AVX2: its %d lines left out)", leftOut
    printf "\n"
    if (pct < min) { printf "scan coverage: below %d%%\n", min; exit 1 }
  }' "$out/vector_scan.cpp.gcov"
