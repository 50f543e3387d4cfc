// Writes the street-grid fuzz seeds of the TECH routing tables, made by the table writer:
//   ovm1_write_tech_seeds SEED_DIRECTORY

#include <cstdio>
#include <exception>
#include <string>

#include "Ovm1TechGrid.h"
#include "Ovm1Writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        for (const auto& [name, bytes] : OrvalisTest::TechFuzzSeeds())
            OrvalisTest::WriteFile(std::string(argv[1]) + "/" + name, bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
