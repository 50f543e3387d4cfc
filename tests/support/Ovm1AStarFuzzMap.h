#pragma once
// The small map into which the routing-table fuzz target puts its tables 10 and 12, and
// the seeds of that target. An input is a settings byte, the length of table 10 as a
// big-endian u16, table 10 and then table 12. Settings: bit 0 a file in whole metres
// (point format 2), bit 1 a file of version 7.0 (else 8.0), bit 2 no table 12.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ByteWriter.h"

namespace OrvalisTest {

struct AStarFuzzMap {
    Bytes prefix;  // the map up to the start of table 10, the last table or the one before 12
    size_t table12Entry = 0;  // where the directory holds table 12's position; 0 without it
    int positionWidth = 4;
    std::vector<uint64_t> roadIds;  // of the map's three roads
};

// Three roads, (1000, 1000)-(2000, 1000)-(3000, 1000), (3000, 3000)-(3000, 2000)-(3000,
// 1000) and (3000, 3000)-(1000, 1000), and a traffic signal at (3000, 1000).
AStarFuzzMap MakeAStarFuzzMap(uint8_t settings);
Bytes AStarFuzzFile(const AStarFuzzMap& map, const uint8_t* table10, size_t size10, const uint8_t* table12,
                    size_t size12);
Bytes AStarFuzzInput(uint8_t settings, const Bytes& table10, const Bytes& table12);
// Named seed inputs made by the table writer.
std::vector<std::pair<std::string, Bytes>> AStarFuzzSeeds();

}  // namespace OrvalisTest
