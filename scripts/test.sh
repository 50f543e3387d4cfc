#!/usr/bin/env bash
# What CI runs. Its builds compile the engine libraries as unity builds (ORVALIS_UNITY, see
# cmake/UnityBuild.cmake). One clang build with the engine under AddressSanitizer and
# UndefinedBehaviorSanitizer serves the tests (in shuffled order) and the fuzz targets; the
# test files that start threads run again under ThreadSanitizer; a GCC release build checks
# GCC's warnings, runs every benchmark once, runs every test again on the engine as users
# build it (optimised: a test that passes in one build and fails in the other is a fault)
# and is installed and used by the example programs.
# Warnings are errors. Ends non-zero on any failure. FUZZ_SECONDS sets the total time of the
# fuzz targets (default 360, spread over them, as many at a time as jobs; 0 skips them); ORVALIS_TSAN=0
# skips the ThreadSanitizer step; ORVALIS_JOBS sets how many jobs every step runs at once
# (default: the core count). Each step's wall time and the processor time its programs
# used (user + system, all cores) are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=${ORVALIS_JOBS:-$(nproc)}
echo "CI with $jobs jobs at a time"
export ORVALIS_JOBS=$jobs FUZZ_JOBS=${FUZZ_JOBS:-$jobs} BENCH_JOBS=${BENCH_JOBS:-$jobs}
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

# Processor seconds of the finished child processes so far (bash's times: user, system),
# read in this shell: a subshell would count only its own children.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_now=0
read_cpu() {
  times > "$times_file"
  cpu_now=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
timings=("$(printf '%-34s %6s %9s' step wall cpu)")
start=$SECONDS
read_cpu
cpu_start=$cpu_now
step() {
  read_cpu
  timings+=("$(printf '%-34s %5ds %8ds' "$1" $((SECONDS - start)) $((cpu_now - cpu_start)))")
  start=$SECONDS
  cpu_start=$cpu_now
}

CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DORVALIS_SANITIZE=ON -DORVALIS_FUZZ=ON \
  -DORVALIS_BENCH=OFF -DORVALIS_WERROR=ON -DORVALIS_UNITY=ON > /dev/null
cmake --build build/test
step "compile: clang, sanitized"
GTEST_SHUFFLE=1 ctest --test-dir build/test --output-on-failure -j "$jobs"
step "tests"

if [ "${ORVALIS_TSAN:-1}" != 0 ]; then
  ORVALIS_UNITY=ON scripts/tsan-check.sh
  step "ThreadSanitizer: compile and tests"
fi

CC=gcc CXX=g++ cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVALIS_TESTS=ON \
  -DORVALIS_BENCH=ON -DORVALIS_WERROR=ON -DORVALIS_UNITY=ON > /dev/null
cmake --build build/release
step "compile: gcc, release"
scripts/run-benchmarks.sh build/release
step "benchmarks"
GTEST_SHUFFLE=1 ctest --test-dir build/release --output-on-failure -j "$jobs"
step "tests: gcc, release"
scripts/install-check.sh build/release
step "install and example programs"

if [ "${FUZZ_SECONDS:-360}" != 0 ]; then
  scripts/run-fuzzers.sh build/test "${FUZZ_SECONDS:-360}"
  step "fuzz targets"
fi
printf '%s\n' "${timings[@]}"
echo "All tests passed."
