#pragma once
// Small map files holding contraction-hierarchy tables, for the router tests and the fuzz
// target of the routing data: a layer "roads" of lines, whose record positions (their
// object identifiers) table 11 names, and one table 11, 14 or 16. The fuzz inputs are a
// settings byte and the table's bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Ovm1ContractionHierarchy.h"
#include "Ovm1TestMap.h"

namespace OrvalisTest {

struct ChTestMap {
    Bytes bytes;
    std::vector<uint64_t> roadIds;
    ChLayout layout;
};

// The table comes after the layers, so the map is built once with placeholder road
// identifiers and again with the true ones.
ChTestMap MakeChMap(Ovm1TestMap map, const std::vector<Ovm1Object>& roads,
                    const std::function<ChNetwork(const std::vector<uint64_t>& roadIds)>& network);

// A route-profile document every reader takes: the defaults.
inline constexpr const char* kChDefaultProfile = "<OrvalisRouteProfile/>";

// Settings of fuzz inputs: bit 0 table 16 (else 11, or 14 with bit 3), bit 1 five-byte
// file positions, bit 2 a file of version 7.0.
Ovm1TestMap ChFuzzBaseMap(uint8_t settings);
uint16_t ChFuzzTable(uint8_t settings);
// The three roads of the fuzz map: (1000, 1000)-(2000, 1000)-(3000, 1000),
// (3000, 1000)-(3000, 3000) and (3000, 3000)-(1000, 1000).
std::vector<Ovm1Object> ChFuzzRoads();
Bytes ChFuzzFile(uint8_t settings, const uint8_t* table, size_t size);
// Named seeds made by the table writer: a settings byte, then the table. Their networks
// join the corners of the three roads, whose copies in the routing layer name the arcs.
std::vector<std::pair<std::string, Bytes>> ChFuzzSeeds();
// The same for table 14 (settings with bit 3): the triangle, and a contracted 3 x 3 street
// grid (ChStreetGrid) whose roads lie in its routing layer only.
std::vector<std::pair<std::string, Bytes>> ChStandaloneFuzzSeeds();

}  // namespace OrvalisTest
