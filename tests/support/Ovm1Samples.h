#pragma once
// Small OVM1 files made with the test writer: the sample map shipped in data/ and a set of
// files of other versions and encodings that seed the fuzz target and the bad-input tests.

#include <string>
#include <utility>
#include <vector>

#include "ByteWriter.h"

namespace OrvalisTest {

// Little Harbour, a made-up island off a made-up coast: version 8.1, Web Mercator in
// 32nds of metres, four layers (land, roads, buildings, places) with lines, polygons and
// points, one lower resolution. Roads carry their road type and places their feature type
// ("tow", "vil", "ham"); both have names as their labels, so that a style sheet can label
// them.
Bytes Ovm1SampleMap();

// Named files covering major versions 2 to 8, both string encodings, 5-byte positions and
// every table the inspector reads; the first is the sample map.
std::vector<std::pair<std::string, Bytes>> Ovm1SeedFiles();

}  // namespace OrvalisTest
