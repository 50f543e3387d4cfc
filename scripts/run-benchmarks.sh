#!/usr/bin/env bash
# Runs every benchmark program of a build once, each benchmark briefly (a check that the
# benchmarks work, not a measurement): a benchmark that reports an error fails the run.
# Usage: run-benchmarks.sh BUILD_DIR [MIN_TIME_SECONDS]
set -euo pipefail
build=$1
min_time=${2:-0.001}
programs=$(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
[ -n "$programs" ] || { echo "no benchmark programs in $build/bench"; exit 1; }
failed=0
for program in $programs; do
  if ! "$program" --benchmark_min_time="$min_time" > "$build/bench/$(basename "$program").log" 2>&1; then
    echo "bench $(basename "$program"): FAILED"; tail -40 "$build/bench/$(basename "$program").log"; failed=1
  else
    echo "bench $(basename "$program"): ok"
  fi
done
exit $failed
