#!/usr/bin/env bash
# Runs every fuzz target of a build for the given number of seconds on a copy of its
# seed corpus, FUZZ_JOBS at a time (default 2), and prints each target's executions.
# Logs and crash inputs go to FUZZ_OUT when it is set (else a scratch folder, removed).
# An input counts as a hang after 300 s: a projection text that PROJ looks up by name in its
# database can take a minute under the sanitizers, and that is no fault of ours.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${FUZZ_OUT:-}" ]; then
  work=$FUZZ_OUT
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }

run_one() {
  local target=$1 name corpus runs
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/${name#fuzz_}" ]; then cp -r "$root/fuzz/corpus/${name#fuzz_}/." "$corpus/"; fi
  if "$target" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$work/$name-" "$corpus" > "$work/$name.log" 2>&1; then
    runs=$(grep -o 'Done [0-9]* runs' "$work/$name.log" | tail -1 | cut -d' ' -f2)
    echo "fuzz $name: ok, ${runs:-?} executions"
  else
    echo "fuzz $name: FAILED"; tail -60 "$work/$name.log"; return 1
  fi
}
export -f run_one
export work root seconds
echo "$targets" | xargs -P "${FUZZ_JOBS:-2}" -I{} bash -c 'run_one {}'
