#!/usr/bin/env bash
# Installs what is needed, builds the engine and its tools in release mode and runs the
# inspector on the sample map (once the inspector exists). ORVALIS_JOBS sets the number of
# compile jobs (default: the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVALIS_TESTS=OFF
cmake --build build/release -j "${ORVALIS_JOBS:-$(nproc)}"
if [ -x build/release/src/tools/ovm1_info/ovm1_info ]; then
  build/release/src/tools/ovm1_info/ovm1_info -v data/sample.ovm1
fi
