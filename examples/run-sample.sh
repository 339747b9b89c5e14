#!/usr/bin/env bash
# Builds kdw2, writes a sample log whose last day is today into a scratch
# folder with kdw.cfg and read.me beside it, and opens kdw2 on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/.ci/deps.sh" g++ cmake make libncurses-dev libgtest-dev libbenchmark-dev tmux strace
build=${KDW_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target kdw2 kdw2-sample-log
scratch=$root/scratch
mkdir -p "$scratch"
"$build/kdw2-sample-log" "$scratch/orvex.log"
cp "$root/examples/kdw.cfg" "$root/examples/read.me" "$scratch/"
cd "$scratch"
exec "$build/kdw2" orvex.log
