#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs the whole
# test suite, then runs each fuzz target briefly on its seed corpus. Ends non-zero on
# any failure. FUZZ_SECONDS sets the time per fuzz target (default 30; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DORVALIS_SANITIZE=ON -DORVALIS_BENCH=ON
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j "$jobs")

if [ "${FUZZ_SECONDS:-30}" != 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVALIS_FUZZ=ON -DORVALIS_TESTS=OFF
  cmake --build build/fuzz -j "$jobs"
  scripts/run-fuzzers.sh build/fuzz "${FUZZ_SECONDS:-30}"
fi
echo "All tests passed."
