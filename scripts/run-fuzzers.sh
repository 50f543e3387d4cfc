#!/usr/bin/env bash
# Runs every fuzz target of a build on a copy of its seed corpus within a total time: the
# targets share TOTAL_SECONDS of wall time (default FUZZ_SECONDS, else 360), FUZZ_JOBS at a
# time (default: the core count), each for at least 5 s. Prints each target's executions and
# rate, and the slowest inputs seen (over 1 s). An input that runs over 10 s fails the run
# (its bytes are kept as a timeout-* file), except in a target whose build names a longer
# limit and why (orvalis_add_fuzzer ... SLOW_INPUTS: fuzz/CMakeLists.txt), such as a target
# whose input reaches PROJ's look-up of projection names in its database.
# Logs and crash inputs go to FUZZ_OUT when it is set (else a scratch folder, removed). The
# slowest input of each target that had one over 1 s is kept in FUZZ_SLOW_DIR (default
# build/fuzz-slow/<target>), and printed in hex when it is short, so that a report can be
# reproduced after the scratch folder is gone.
# Usage: run-fuzzers.sh BUILD_DIR [TOTAL_SECONDS]
set -euo pipefail
build=$1
total=${2:-${FUZZ_SECONDS:-360}}
jobs=${FUZZ_JOBS:-$(nproc)}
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
count=$(echo "$targets" | wc -l)
# About 2 s of each run is start-up and exit (the sanitizers' set-up, the leak check at exit),
# outside libFuzzer's own clock: left out of each target's share so the total holds.
# The targets run in rounds of `jobs`; the last round may be partly empty, so the total is
# shared over whole rounds.
rounds=$(( (count + jobs - 1) / jobs ))
seconds=$(( total / rounds - 2 ))
[ "$seconds" -ge 5 ] || seconds=5
echo "fuzz: $count targets, $jobs at a time, $seconds s each (total $total s)"

# Keeps the slowest input libFuzzer saved for a target (each one it saves is slower than the
# one before, so the newest is the slowest) and prints it in hex when short.
keep_slowest() {
  local name=$1 unit
  unit=$(ls -t "$work/$name-slow-unit-"* 2>/dev/null | head -1 || true)
  [ -n "$unit" ] || return 0
  mkdir -p "$slow_dir"
  cp "$unit" "$slow_dir/$name"
  echo "fuzz $name: slowest input kept as $slow_dir/$name ($(wc -c < "$unit") bytes)"
  if [ "$(wc -c < "$unit")" -le 256 ]; then od -An -tx1 -v "$unit" | tr -d ' \n' | fold -w 64 | sed 's/^/  /'; echo; fi
}

run_one() {
  local target=$1 name corpus runs timeout=10 why='' slowest rate
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/${name#fuzz_}" ]; then cp -r "$root/fuzz/corpus/${name#fuzz_}/." "$corpus/"; fi
  # A longer limit named by the target's build: first line seconds, second line why.
  if [ -f "$target.slow-inputs" ]; then
    timeout=$(sed -n 1p "$target.slow-inputs")
    why=" (inputs may take up to $timeout s: $(sed -n 2p "$target.slow-inputs"))"
  fi
  # A feature seen 32 times is no longer rare to the scheduler (libFuzzer's default: 255): this
  # libFuzzer searches its list of rare features linearly at every feature an input hits, which
  # took half the time of targets that reach tens of thousands of features.
  if "$target" -max_total_time="$seconds" -timeout="$timeout" -report_slow_units=1 -rss_limit_mb=2048 \
       -entropic_feature_frequency_threshold=32 \
       -print_final_stats=0 -artifact_prefix="$work/$name-" "$corpus" > "$work/$name.log" 2>&1; then
    runs=$(grep -o 'Done [0-9]* runs' "$work/$name.log" | tail -1 | cut -d' ' -f2)
    rate=$(( ${runs:-0} / seconds ))
    slowest=$(grep -o 'Slowest unit: [0-9]* s' "$work/$name.log" | tail -1 | cut -d' ' -f3 || true)
    echo "fuzz $name: ok, ${runs:-?} executions, $rate a second${slowest:+, slowest input $slowest s}$why"
    keep_slowest "$name"
  else
    keep_slowest "$name"
    if grep -q 'ALARM: working on the last Unit' "$work/$name.log"; then
      echo "fuzz $name: FAILED, an input ran over $timeout s (limit of this target)"
    else
      echo "fuzz $name: FAILED"
    fi
    tail -60 "$work/$name.log"; return 1
  fi
}
slow_dir=${FUZZ_SLOW_DIR:-$root/build/fuzz-slow}
rm -f "$slow_dir"/fuzz_*  # inputs kept by an earlier run
export -f run_one keep_slowest
export work root seconds slow_dir
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
