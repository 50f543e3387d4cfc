#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds the example programs of examples/installed
# and examples/draw-map against it twice: through find_package(Orvalis) and through
# pkg-config. Both must run on the installed sample map; draw-map's pictures, drawn in the
# installed style sheet, must have their sizes and labels. examples/route, built with
# find_package, must plan, draw and drive its route on the installed routing sample: its
# picture must show the route's colour and its GPX must be valid GPX 1.1. examples/draw-kml,
# built with find_package, must draw each layer of the installed sample KML file in its style
# sheet's colour, and name the layers that a style sheet does not draw.
# Usage: install-check.sh BUILD_DIR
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
# pkg-config's paths are the installed folders, written plainly (no "..", "." or "//"), as an
# application compiles them in and prints them.
data_dir=$(PKG_CONFIG_PATH="$pc_path" pkg-config --variable=pkgdatadir orvalis)
installed_data=$(realpath -m -s "$work/prefix/share/orvalis")
if [ "$data_dir" != "$installed_data" ] || [ ! -f "$data_dir/sample.ovm1" ]; then
  echo "pkg-config's pkgdatadir is $data_dir, not $installed_data" >&2
  exit 1
fi
# shellcheck disable=SC2046
${CXX:-c++} -O1 examples/installed/main.cpp -o "$work/pkg-config-example" \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs orvalis)
"$work/pkg-config-example" data/sample.ovm1

# A PNG of the given size with at least the given number of dark pixels. The standard style
# draws nothing darker than 40% grey but label text and the dots of places, so they show
# that labels were drawn (the sample map's view has about 800, its tile about 130).
# Usage: check_png FILE WIDTH HEIGHT DARK_PIXELS
dark_pixels() {
  convert "$1" -alpha off -colorspace Gray -threshold 40% -negate -format '%[fx:round(mean*w*h)]' info:
}
check_png() {
  local size dark
  size=$(identify -format '%w %h' "$1")
  [ "$size" = "$2 $3" ] || { echo "$1 is $size pixels, not $2 $3" >&2; exit 1; }
  dark=$(dark_pixels "$1")
  [ "$dark" -ge "$4" ] || { echo "$1 has $dark dark pixels, fewer than $4: no labels" >&2; exit 1; }
}
check_pictures() {
  check_png "$1/view.png" 512 512 400
  check_png "$1/tile.png" 256 256 60
}
# The pixels of a PNG within a small distance of a colour.
# Usage: colour_pixels FILE COLOUR
colour_pixels() {
  convert "$1" -alpha off -fill white -fuzz 8% +opaque "$2" -fill black -opaque "$2" -colorspace Gray -negate \
    -format '%[fx:round(mean*w*h)]' info:
}

cmake -S examples/draw-map -B "$work/draw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/draw.log"
cmake --build "$work/draw" > "$work/draw-build.log"
mkdir "$work/draw/pictures"
"$work/draw/draw_map" -o "$work/draw/pictures"
# --help prints the usage; a missing output directory or input file is named, with code 6.
usage=$("$work/draw/draw_map" --help)
[[ $usage == "usage: draw_map "* ]] || { echo "draw_map --help printed \"$usage\", no usage" >&2; exit 1; }
for missing in "-o $work/draw/no-such-dir" "$work/draw/no-such-map.ovm1"; do
  status=0
  # shellcheck disable=SC2086
  message=$("$work/draw/draw_map" $missing 2>&1 >/dev/null) || status=$?
  case "$status $message" in
    "6 "*no-such-*": not found") ;;
    *) echo "draw_map $missing: exit $status, \"$message\": the missing path is not named" >&2; exit 1 ;;
  esac
done
check_pictures "$work/draw/pictures"
# By default the bold face is loaded too: the town's bold name is darker than with the
# regular face alone.
mkdir "$work/draw/regular"
"$work/draw/draw_map" -o "$work/draw/regular" "$work/prefix/share/orvalis/sample.ovm1" \
  "$work/prefix/share/orvalis/styles/standard.xml" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf > /dev/null
[ "$(dark_pixels "$work/draw/pictures/view.png")" -gt "$(dark_pixels "$work/draw/regular/view.png")" ] ||
  { echo "draw_map draws bold labels in the regular face" >&2; exit 1; }

# shellcheck disable=SC2046
${CXX:-c++} -O1 examples/draw-map/main.cpp -o "$work/pkg-config-draw-map" -DORVALIS_DATA_DIR="\"$data_dir\"" \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs orvalis)
mkdir "$work/pictures"
(cd "$work/pictures" && "$work/pkg-config-draw-map")
check_pictures "$work/pictures"
# The route: at least 500 pixels within a small distance of the standard style's route colour
# (#7a1fd1, which nothing else in the style uses), and a GPX document the schema accepts.
cmake -S examples/route -B "$work/route" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/route.log"
cmake --build "$work/route" > "$work/route-build.log"
mkdir "$work/route/out"
"$work/route/route" -o "$work/route/out" > "$work/route/out/route.txt"
grep -q "to go" "$work/route/out/route.txt" || { cat "$work/route/out/route.txt" >&2; exit 1; }
check_png "$work/route/out/route.png" 640 480 100
route_pixels=$(colour_pixels "$work/route/out/route.png" "#7a1fd1")
[ "$route_pixels" -ge 500 ] || { echo "route.png has $route_pixels pixels of the route's colour" >&2; exit 1; }
xmllint --noout --quiet --schema tests/schemas/gpx-1.1.xsd "$work/route/out/route.gpx"
# The sample KML file in its style sheet: its areas (#2a9d3a, two of them large), the walk
# (#e76f00, dashed) and the icons of the viewpoints (#d62828, two) and of the pushpin
# (#1d4ed8), each in at least the given number of pixels. In the standard style sheet, which
# names none of its layers, each layer is named on the error output as drawn by nothing.
cmake -S examples/draw-kml -B "$work/kml" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/kml.log"
cmake --build "$work/kml" > "$work/kml-build.log"
mkdir "$work/kml/out"
"$work/kml/draw_kml" -o "$work/kml/out" > "$work/kml/out/kml.txt"
check_png "$work/kml/out/kml.png" 512 512 0
for layer in "#2a9d3a 8000" "#e76f00 600" "#d62828 80" "#1d4ed8 40"; do
  read -r colour least <<< "$layer"
  pixels=$(colour_pixels "$work/kml/out/kml.png" "$colour")
  [ "$pixels" -ge "$least" ] || { echo "kml.png has $pixels pixels of $colour, fewer than $least" >&2; exit 1; }
done
unstyled=$("$work/kml/draw_kml" -o "$work/kml/out" "$work/prefix/share/orvalis/walk.kml" \
  "$work/prefix/share/orvalis/styles/standard.xml" 2>&1 >/dev/null)
for layer in viewpoint walk green pushpin; do
  grep -q "draws the layer \"$layer\"" <<< "$unstyled" ||
    { echo "draw_kml does not name the layer $layer that the standard style does not draw: $unstyled" >&2; exit 1; }
done
# The Framework guide's build files as a new user copies them, with the engine installed into
# $HOME/orvalis: its CMakeLists.txt and its command lines build examples/route's program both
# ways, and the programs run.
guide_section=$(sed -n '/^## Building a program$/,/^## /p' docs/libraries/framework-api.md)
guide_blocks() { awk -v kind="$1" '$0 == "```" kind {f = 1; n++; next} /^```$/ {f = 0} f {print > (out "/" kind n)}' out="$2"; }
mkdir -p "$work/home" "$work/guide/cmake" "$work/guide/pkg-config"
ln -s "$work/prefix" "$work/home/orvalis"
printf '%s\n' "$guide_section" | guide_blocks cmake "$work/guide"
printf '%s\n' "$guide_section" | guide_blocks sh "$work/guide"
[ -f "$work/guide/cmake1" ] && [ -f "$work/guide/sh2" ] || { echo "the guide has no build files" >&2; exit 1; }
for way in cmake pkg-config; do
  cp examples/route/main.cpp "$work/guide/$way/"
done
cp "$work/guide/cmake1" "$work/guide/cmake/CMakeLists.txt"
(cd "$work/guide/cmake" && HOME="$work/home" bash -e "$work/guide/sh1" > "$work/guide/cmake.log" &&
  build/my_map_program -o . > route.txt && grep -q "to go" route.txt) || { echo "the guide's CMake build failed" >&2; exit 1; }
(cd "$work/guide/pkg-config" && HOME="$work/home" bash -e "$work/guide/sh2" > "$work/guide/pkg-config.log" &&
  ./my_map_program -o . > route.txt && grep -q "to go" route.txt) || { echo "the guide's pkg-config build failed" >&2; exit 1; }
echo "The installed engine builds with find_package(Orvalis) and with pkg-config, draws the sample map and the sample KML file and routes through the routing sample."
