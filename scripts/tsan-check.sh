#!/usr/bin/env bash
# Builds with ThreadSanitizer the test files that start threads (those that use std::thread,
# std::jthread or std::async, or name ThreadSanitizer in a comment; see tests/CMakeLists.txt)
# and the libraries they need, and runs them. Usage: tsan-check.sh [REPEATS] (default 1).
# ORVALIS_UNITY=ON compiles the libraries as unity builds, as CI does; ORVALIS_JOBS sets the
# number of test programs run at once (default: the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-1}
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DORVALIS_TSAN=ON -DORVALIS_FUZZ=OFF -DORVALIS_BENCH=OFF \
  -DORVALIS_UNITY="${ORVALIS_UNITY:-OFF}"
cmake --build build/tsan --target orvalis_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} GTEST_REPEAT=$repeats GTEST_BRIEF=1 \
  ctest --test-dir build/tsan --output-on-failure -j "${ORVALIS_JOBS:-$(nproc)}"
echo "ThreadSanitizer found nothing."
