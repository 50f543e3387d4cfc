#pragma once
// Small OVM1 files made with the test writer: the sample map shipped in data/ and a set of
// files of other versions and encodings that seed the fuzz target and the bad-input tests.

#include <string>
#include <utility>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1ObjectWriter.h"

namespace OrvalisTest {

// Little Harbour, a made-up island off a made-up coast: version 8.1, Web Mercator in
// 32nds of metres, four layers (land, roads, buildings, places) with lines, polygons and
// points, one lower resolution. Roads carry their road type and places their feature type
// ("tow", "vil", "ham"); both have names as their labels, so that a style sheet can label
// them.
Bytes Ovm1SampleMap();

// Kellan Cove, a made-up harbour town to route through: version 8.1, Web Mercator in 32nds
// of metres, driving on the left, about 2 km across with the sea to the south. Layers
// "land", "road", "building", "place" and "postcode" (the names the address search looks
// in), the text and street indexes, and the A* routing tables (10 and 12) of the roads.
// Positions below are ground metres east and north of (5.06 W, 50.15 N):
// - Harbour Road (secondary) along y = 100 from x = 0 to 1200; Fore Street (tertiary) along
//   y = 400 and Church Road (unclassified) along y = 700, both from 0 to 1200;
// - from south to north at x = 0 Station Road, 400 Chapel Street, 800 Mill Lane (residential,
//   y = 100 to 700) and 1200 Market Street, one-way northwards;
// - no turn from Harbour Road into Mill Lane;
// - Church Path, a footway from Fore Street to Church Road at x = 600; Quay Steps from
//   Harbour Road at x = 600 down to the quay; the Old Railway, a cycleway north-east from
//   (1200, 700); Lighthouse Track north-west from (0, 700);
// - the town Kellan Cove at (600, 550), postcode KC1 4QT over the town;
// - buildings 20 m from their street: Harbour Road 1 to 11 (odd) on its north side at
//   x = 100, 200, 300, 500, 600 and 700, Fore Street 2, 4 and 6 at x = 100, 200 and 300 on
//   its north side, Church Road 1 to 9 (odd) at x = 850, 900, 1000, 1050 and 1100 on its
//   south side.
Bytes Ovm1RoutingSampleMap();
// A point of the routing sample given in those metres, in map units.
Ovm1Point Ovm1RoutingSamplePoint(double x, double y);

// Named files covering major versions 2 to 8, both string encodings, 5-byte positions and
// every table the inspector reads; the first is the sample map.
std::vector<std::pair<std::string, Bytes>> Ovm1SeedFiles();

}  // namespace OrvalisTest
