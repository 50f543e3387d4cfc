#!/usr/bin/env bash
# Builds the map-data tests with ThreadSanitizer and runs the tests that use one in-memory
# map database from several threads, a few times over. Not part of test.sh: a ThreadSanitizer
# build of the libraries takes longer than CI allows. Usage: tsan-check.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-10}
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g" \
  -DCMAKE_CXX_FLAGS="-g -O1 -fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build/tsan -j "$(nproc)" --target mapdata_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  build/tsan/tests/mapdata/mapdata_tests --gtest_filter='MemoryMapDataBase.*' --gtest_repeat="$repeats" \
  --gtest_brief=1
echo "ThreadSanitizer found nothing."
