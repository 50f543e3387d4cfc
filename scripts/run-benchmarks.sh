#!/usr/bin/env bash
# Runs every benchmark program of a build once, each benchmark briefly (a check that the
# benchmarks work, not a measurement), as many programs at a time as there are cores
# (BENCH_JOBS): a benchmark that reports an error fails the run. Each program's time is
# printed, so that a slow set-up shows.
# Usage: run-benchmarks.sh BUILD_DIR [MIN_TIME_SECONDS]
set -euo pipefail
build=$1
min_time=${2:-0.001}
programs=$(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
[ -n "$programs" ] || { echo "no benchmark programs in $build/bench"; exit 1; }
# The programs with the longest set-up (networks and maps built before measuring) start first,
# so that they do not run alone at the end.
slow="bench_routing_astar bench_routing_hierarchy bench_routing_turn_expanded bench_routing bench_mapdata bench_formats bench_search bench_graphics bench_engine"
programs=$( (for name in $slow; do echo "$programs" | grep "/$name\$" || true; done
             echo "$programs" | grep -v -E "/($(echo "$slow" | tr ' ' '|'))\$") )

run_one() {
  local program=$1 name log start
  name=$(basename "$program")
  log="$(dirname "$program")/$name.log"
  start=$SECONDS
  if ! "$program" --benchmark_min_time="$min_time" > "$log" 2>&1; then
    echo "bench $name: FAILED after $((SECONDS - start)) s"; tail -40 "$log"; return 1
  fi
  echo "bench $name: ok, $((SECONDS - start)) s"
}
export -f run_one
export min_time
echo "$programs" | xargs -P "${BENCH_JOBS:-$(nproc)}" -I{} bash -c 'run_one {}'
