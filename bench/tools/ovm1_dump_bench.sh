#!/usr/bin/env bash
# Times the totals dump (ovm1_info -n -a*) of generated maps, and GDAL's ogrinfo on the
# same objects in a GeoPackage, reporting objects per second and peak memory.
#   bench/tools/ovm1_dump_bench.sh BUILD_DIR [OBJECTS...]   (default 1000000)
# The build should be an optimised one (RelWithDebInfo, without sanitizers).
set -euo pipefail
build=$1
shift
counts=("${@:-1000000}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # label objects command...: prints seconds and peak resident memory
  local label=$1 objects=$2
  shift 2
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>&1
  read -r seconds kilobytes < "$work/time"
  awk -v l="$label" -v n="$objects" -v s="$seconds" -v k="$kilobytes" \
    'BEGIN { printf "%-34s %9d objects %7.2f s %12.0f objects/s %8.1f MB peak\n", l, n, s, (s > 0 ? n / s : 0), k / 1024 }'
}

for n in "${counts[@]}"; do
  "$build/bench/tools/ovm1_bench_map" "$n" "$work/map.ovm1" "$work/map.geojsonl"
  ogr2ogr -f GPKG "$work/map.gpkg" "$work/map.geojsonl" -nln objects
  cat "$work/map.ovm1" "$work/map.gpkg" > /dev/null  # both in the page cache
  echo "map: $(stat -c %s "$work/map.ovm1") bytes; GeoPackage: $(stat -c %s "$work/map.gpkg") bytes"
  measure "ovm1_info -n -a*" "$n" "$build/src/tools/ovm1_info/ovm1_info" -n '-a*' "$work/map.ovm1"
  tail -3 "$work/out"
  measure "ogrinfo -so -al (GeoPackage)" "$n" ogrinfo -ro -so -al "$work/map.gpkg"
  measure "ogrinfo -al -q (GeoPackage, read all)" "$n" ogrinfo -ro -al -q "$work/map.gpkg"
  rm -f "$work/map.gpkg"
done
