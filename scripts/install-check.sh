#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds the example program of examples/installed
# against it twice: through find_package(Orvalis) and through pkg-config; both must run on
# the sample map. Usage: install-check.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
"$work/prefix/bin/ovm1_info" data/sample.ovm1 > /dev/null

cmake -S examples/installed -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/cmake.log"
cmake --build "$work/cmake" > "$work/cmake-build.log"
"$work/cmake/layer_count" data/sample.ovm1

pc_path=$(dirname "$(find "$work/prefix" -name orvalis.pc)")
# shellcheck disable=SC2046
${CXX:-c++} -O1 examples/installed/main.cpp -o "$work/pkg-config-example" \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs orvalis)
"$work/pkg-config-example" data/sample.ovm1
echo "The installed engine builds with find_package(Orvalis) and with pkg-config."
