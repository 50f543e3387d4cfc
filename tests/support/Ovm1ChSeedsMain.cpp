// Writes the fuzz seeds of the contraction-hierarchy routing tables 11 and 16 and of table
// 14, made by the table writer:
//   ovm1_write_ch_seeds SEED_DIRECTORY STANDALONE_SEED_DIRECTORY

#include <cstdio>
#include <exception>
#include <string>

#include "Ovm1ContractionHierarchyMap.h"
#include "Ovm1Writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SEED_DIRECTORY STANDALONE_SEED_DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        for (const auto& [name, bytes] : OrvalisTest::ChFuzzSeeds())
            OrvalisTest::WriteFile(std::string(argv[1]) + "/" + name, bytes);
        for (const auto& [name, bytes] : OrvalisTest::ChStandaloneFuzzSeeds())
            OrvalisTest::WriteFile(std::string(argv[2]) + "/" + name, bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
