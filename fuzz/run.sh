#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for the given number of seconds
# (60 by default) from a copy of its seed corpus. Exits non-zero when a target
# finds a crash, a leak, undefined behaviour or a broken invariant; the input
# that did it is kept in the build's findings directory. Without clang or
# libFuzzer it says so and exits 0.
#
#   bash fuzz/run.sh [seconds]      KDW_FUZZ_BUILD chooses the build directory
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${KDW_FUZZ_BUILD:-$root/build-fuzz}

clangxx=${KDW_FUZZ_CXX:-}
if [ -z "$clangxx" ]; then
  for candidate in clang++ clang++-18 clang++-17 clang++-16 clang++-15 clang++-14; do
    if command -v "$candidate" >/dev/null 2>&1; then clangxx=$candidate; break; fi
  done
fi
if [ -z "$clangxx" ]; then
  echo "fuzz: no clang++ here, the fuzz targets are not run"
  exit 0
fi
# A compiler without the libFuzzer runtime cannot link a target: skip as without clang.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! "$clangxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
  >/dev/null 2>&1; then
  echo "fuzz: $clangxx has no libFuzzer runtime (libclang-rt-dev), the fuzz targets are not run"
  exit 0
fi

echo "fuzz: building with $clangxx in $build"
CXX=$clangxx cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKDW_FUZZ=ON -DKDW_BENCH=OFF >/dev/null
targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Findings go to the build, never into the checked-in corpus: a crash found
# there becomes a seed by hand, with its fix.
findings=$build/fuzz-findings
work=$build/fuzz-corpus
mkdir -p "$findings"
status=0
for name in "${targets[@]}"; do
  target=${name%_fuzz}
  rm -rf "${work:?}/$target"
  mkdir -p "$work/$target" "$findings/$target"
  cp -R "$root/fuzz/corpus/$target/." "$work/$target/"
  echo "== fuzz $target for ${seconds}s"
  # Logs the unit tests print under the sanitizers say why; keep libFuzzer's own summary.
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target/" "$work/$target" \
    >"$findings/$target.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)|cov:' \
      "$findings/$target.log" | tail -n 4 || true
  else
    echo "fuzz: $target found a fault; the input is in $findings/$target/, the log below"
    tail -n 60 "$findings/$target.log"
    status=1
  fi
done
exit $status
