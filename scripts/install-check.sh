#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds the example programs of examples/installed
# and examples/draw-map against it twice: through find_package(Orvalis) and through
# pkg-config. Both must run on the installed sample map; draw-map's pictures, drawn in the
# installed style sheet, must have their sizes and labels. Usage: install-check.sh BUILD_DIR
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

# A PNG of the given size with at least the given number of dark pixels. The standard style
# draws nothing darker than 40% grey but label text and the dots of places, so they show
# that labels were drawn (the sample map's view has about 800, its tile about 130).
# Usage: check_png FILE WIDTH HEIGHT DARK_PIXELS
check_png() {
  local size dark
  size=$(identify -format '%w %h' "$1")
  [ "$size" = "$2 $3" ] || { echo "$1 is $size pixels, not $2 $3" >&2; exit 1; }
  dark=$(convert "$1" -alpha off -colorspace Gray -threshold 40% -negate -format '%[fx:round(mean*w*h)]' info:)
  [ "$dark" -ge "$4" ] || { echo "$1 has $dark dark pixels, fewer than $4: no labels" >&2; exit 1; }
}
check_pictures() {
  check_png "$1/view.png" 512 512 400
  check_png "$1/tile.png" 256 256 60
}

cmake -S examples/draw-map -B "$work/draw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/draw.log"
cmake --build "$work/draw" > "$work/draw-build.log"
mkdir "$work/draw/pictures"
(cd "$work/draw/pictures" && "$work/draw/draw_map")
check_pictures "$work/draw/pictures"

data_dir=$(PKG_CONFIG_PATH="$pc_path" pkg-config --variable=pkgdatadir orvalis)
# shellcheck disable=SC2046
${CXX:-c++} -O1 examples/draw-map/main.cpp -o "$work/pkg-config-draw-map" -DORVALIS_DATA_DIR="\"$data_dir\"" \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs orvalis)
mkdir "$work/pictures"
(cd "$work/pictures" && "$work/pkg-config-draw-map")
check_pictures "$work/pictures"
echo "The installed engine builds with find_package(Orvalis) and with pkg-config, and draws the sample map."
