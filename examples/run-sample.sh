#!/usr/bin/env bash
# Builds kdw2 alone (the tests off, in build-sample/), writes a sample log whose last day is
# today into scratch/ with kdw.cfg and read.me beside it, and opens kdw2 on it. A sample that
# is there already and ends today is kept, with what was appended to it and its kdw.cfg;
# --new writes both anew.
#
#   bash examples/run-sample.sh [--new]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
new=0
case "${1:-}" in
  --new) new=1 ;;
  "") ;;
  *)
    echo "usage: bash examples/run-sample.sh [--new]" >&2
    exit 2
    ;;
esac
bash "$root/.ci/deps.sh" g++ cmake make libncurses-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev
build=$root/build-sample
cmake -S "$root" -B "$build" -DKDW_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kdw2 kdw2-sample-log
scratch=$root/scratch
mkdir -p "$scratch"
log=$scratch/orvex.log

# The date of the log's last dated line, as the generator writes it (dd/mm/yy).
lastDay() {
  tail -n 500 "$1" | grep -a -o -E '^[0-9]{2}/[0-9]{2}/[0-9]{2}' | tail -n 1 || true
}
if [ "$new" = 0 ] && [ -s "$log" ] && [ "$(lastDay "$log")" = "$(date +%d/%m/%y)" ]; then
  echo "keeping $log: it ends today (--new writes it anew)"
else
  "$build/kdw2-sample-log" "$log"
  cp "$root/examples/kdw.cfg" "$scratch/"
fi
[ -e "$scratch/kdw.cfg" ] || cp "$root/examples/kdw.cfg" "$scratch/"
cp "$root/examples/read.me" "$scratch/"
cd "$scratch"
exec "$build/kdw2" orvex.log
