// Writes the fuzz seeds of route building from stored networks, made by the table writers:
// a byte naming the network and its settings, then a table 13, 11, 16, 14 or 15 whose
// roads the fuzz target's route points lie on.
//   ovm1_write_route_seeds SEED_DIRECTORY

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "Ovm1ContractionHierarchyMap.h"
#include "Ovm1TechGrid.h"
#include "Ovm1TurnExpandedTable.h"
#include "Ovm1Writer.h"

namespace {

// The network's byte, then `input` from `skip` on.
OrvalisTest::Bytes Seed(uint8_t network, uint8_t settings, const OrvalisTest::Bytes& input, size_t skip) {
    // Sized once: growing a one-byte vector draws a false out-of-bounds warning from GCC 12
    // when optimising.
    OrvalisTest::Bytes seed(1 + input.size() - skip);
    seed[0] = uint8_t(network | settings << 2);
    std::copy(input.begin() + std::ptrdiff_t(skip), input.end(), seed.begin() + 1);
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    try {
        using namespace OrvalisTest;
        for (const auto& [name, table] : TurnExpandedFuzzSeeds())
            WriteFile(directory + "/turn-expanded-" + name, Seed(0, 0, table, 0));
        // The seeds of the hierarchy targets: a settings byte, then the table.
        for (const auto& [name, input] : ChFuzzSeeds())
            if (input[0] == 0 || input[0] == 3) WriteFile(directory + "/hierarchy-" + name, Seed(1, input[0], input, 1));
        for (const auto& [name, input] : ChStandaloneFuzzSeeds())
            if (name.starts_with("grid")) WriteFile(directory + "/standalone-" + name, Seed(2, input[0], input, 1));
        // The TECH target's: a settings byte, a count of node references, the references
        // (four bytes each), then the table.
        for (const auto& [name, input] : TechFuzzSeeds())
            WriteFile(directory + "/tech-" + name, Seed(3, input[0], input, 2 + 4 * size_t(input[1])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
