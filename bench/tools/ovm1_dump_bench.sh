#!/usr/bin/env bash
# Times the inspector's object dumps on a generated map against GDAL's ogrinfo on the same
# objects in a GeoPackage, warm cache (both files are read first), median of RUNS runs
# (hyperfine):
#   totals      ovm1_info -n -a*        ogrinfo -dialect INDIRECT_SQLITE, sum(ST_Length(geom,1)), sum(ST_Area(geom,1))
#   listing     ovm1_info -n -d*        ogrinfo -al -geom=SUMMARY
#   extent      ovm1_info -n -eW,S,E,N -d*   ogrinfo -al -geom=SUMMARY -spat W S E N
# with THREADS worker threads (default 6),
# then the totals and the listing with ORVALIS_THREADS 1, 2, 4 and 6 in objects per second with the
# speed-up over one thread, and the three pairs again on two cores (taskset). Prints the mean
# processor time (user + system) beside each median wall time, which a loaded machine disturbs
# less, and the load average (1 minute) after each figure.
#   bench/tools/ovm1_dump_bench.sh BUILD_DIR [OBJECTS]     (default 1000000)
# The build should be an optimised one (RelWithDebInfo, without sanitizers). Set
# OVM1_BENCH_DIR to keep the generated files between runs; RUNS (default 3). On a machine
# loaded by other work, NICE=-10 (as root) runs both programs at that niceness, so that
# the load takes less of the time of either.
set -euo pipefail
command -v hyperfine > /dev/null || { echo "needs hyperfine (the Debian package hyperfine)" >&2; exit 1; }
build=$(realpath "$1")
objects=${2:-1000000}
runs=${RUNS:-3}
info="$build/src/tools/ovm1_info/ovm1_info"
work=${OVM1_BENCH_DIR:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
map="$work/map-$objects.ovm1" gpkg="$work/map-$objects.gpkg"
if [ ! -s "$map" ] || [ ! -s "$gpkg" ]; then
  "$build/bench/tools/ovm1_bench_map" "$objects" "$map" "$work/map.geojsonl"
  rm -f "$gpkg"
  ogr2ogr -f GPKG "$gpkg" "$work/map.geojsonl" -nln objects
  rm -f "$work/map.geojsonl"
fi
cat "$map" "$gpkg" > /dev/null  # both in the page cache
echo "map: $objects objects, $(stat -c %s "$map") bytes; GeoPackage: $(stat -c %s "$gpkg") bytes"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores${NICE:+; niceness $NICE}"
# With automatic groups the scheduler shares the cores between sessions first: the threads of
# one program then get the share of their session, not one core each, on a loaded machine.
echo "scheduler groups by session: $(cat /proc/sys/kernel/sched_autogroup_enabled 2> /dev/null || echo unknown)"

sql="SELECT count(*), sum(ST_Length(geom,1)), sum(ST_Area(geom,1)) FROM objects"
extent=(-3.7 50.3 -3.625 50.35)  # about 7,400 objects
median() {  # the median wall time and the mean processor time (user + system) of the runs
  python3 -c 'import json,sys,statistics as s; r=json.load(open(sys.argv[1]))["results"][0]
print(s.median(r["times"]), r["user"] + r["system"])' "$1"
}
nice=${NICE:+nice -n $NICE }
load() { echo "         load $(cut -d' ' -f1 /proc/loadavg)"; }
time_one() {  # name command: prints the median seconds, wall and processor
  hyperfine -N -r "$runs" --export-json "$work/t.json" "$nice$2" > /dev/null 2>&1 ||
    hyperfine -N -i -r "$runs" --export-json "$work/t.json" "$nice$2" > /dev/null
  median "$work/t.json"
}
compare() {  # prefix label ours theirs
  local ours theirs
  ours=$(time_one ours "$2 $3")
  theirs=$(time_one gdal "$2 $4")
  awk -v l="$1" -v o="$ours" -v t="$theirs" 'BEGIN { split(o, a, " "); split(t, b, " ");
    printf "%-8s ovm1_info %7.3f s (cpu %7.3f)   ogrinfo %7.3f s (cpu %7.3f)   ratio %5.2f   (%.1f x faster)\n",
      l, a[1], a[2], b[1], b[2], a[1] / b[1], b[1] / a[1] }'
  load
}
pairs() {  # prefix for taskset, or nothing
  local pin=$1
  compare totals "$pin" "$info -n -a* $map" \
    "ogrinfo -ro -q -dialect INDIRECT_SQLITE -sql \"$sql\" $gpkg"
  compare listing "$pin" "$info -n -d* $map" "ogrinfo -ro -al -geom=SUMMARY $gpkg"
  compare extent "$pin" "$info -n -e${extent[0]},${extent[1]},${extent[2]},${extent[3]} -d* $map" \
    "ogrinfo -ro -al -geom=SUMMARY -spat ${extent[*]} $gpkg"
}

threads=${THREADS:-6}
echo "== $threads threads (ORVALIS_THREADS=$threads)"
ORVALIS_THREADS=$threads pairs ""
for kind in totals listing; do
  echo "== $kind by thread count"
  option=-a*
  [ "$kind" = listing ] && option=-d*
  one=
  for t in 1 2 4 6; do
    s=$(ORVALIS_THREADS=$t time_one "$kind" "$info -n $option $map")
    one=${one:-$s}
    awk -v t="$t" -v s="$s" -v o="$one" -v n="$objects" 'BEGIN { split(s, a, " "); split(o, b, " ");
      printf "threads %d  %8.3f s (cpu %7.3f)  %12.0f objects/s  %4.2f x one thread\n", t, a[1], a[2], n / a[1], b[1] / a[1] }'
    load
  done
done
echo "== two cores (taskset -c 0,1; ORVALIS_THREADS=2)"
ORVALIS_THREADS=2 pairs "taskset -c 0,1"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
