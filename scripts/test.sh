#!/usr/bin/env bash
# What CI runs. One clang build with the engine under AddressSanitizer and
# UndefinedBehaviorSanitizer serves the tests (in shuffled order) and the fuzz targets; the
# test files that start threads run again under ThreadSanitizer; a GCC release build checks
# GCC's warnings, runs every benchmark once and is installed and used by an example program.
# Warnings are errors. Ends non-zero on any failure. FUZZ_SECONDS sets the time per fuzz
# target (default 30; 0 skips them); ORVALIS_TSAN=0 skips the ThreadSanitizer step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

timings=()
start=$SECONDS
step() { timings+=("$(printf '%-34s %5ds' "$1" $((SECONDS - start)))"); start=$SECONDS; }

CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DORVALIS_SANITIZE=ON -DORVALIS_FUZZ=ON \
  -DORVALIS_BENCH=OFF -DORVALIS_WERROR=ON > /dev/null
cmake --build build/test
step "compile: clang, sanitized"
GTEST_SHUFFLE=1 ctest --test-dir build/test --output-on-failure -j "$jobs"
step "tests"

if [ "${ORVALIS_TSAN:-1}" != 0 ]; then
  scripts/tsan-check.sh
  step "ThreadSanitizer: compile and tests"
fi

CC=gcc CXX=g++ cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVALIS_TESTS=OFF \
  -DORVALIS_BENCH=ON -DORVALIS_WERROR=ON > /dev/null
cmake --build build/release
step "compile: gcc, release"
scripts/run-benchmarks.sh build/release
step "benchmarks"
scripts/install-check.sh build/release
step "install and example programs"

if [ "${FUZZ_SECONDS:-30}" != 0 ]; then
  scripts/run-fuzzers.sh build/test "${FUZZ_SECONDS:-30}"
  step "fuzz targets"
fi
printf '%s\n' "${timings[@]}"
echo "All tests passed."
