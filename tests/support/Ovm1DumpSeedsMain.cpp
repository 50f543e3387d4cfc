// Writes the fuzz seeds of the open-and-dump path: those made by the test writer, the
// address search's map with and without its indexes, and the inputs fuzzing found:
//   ovm1_write_dump_seeds SEED_DIRECTORY

#include <cstdio>
#include <exception>
#include <string>

#include "Ovm1AddressMap.h"
#include "Ovm1DumpSeeds.h"
#include "Ovm1FoundInputs.h"
#include "Ovm1Writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        for (const auto& [name, bytes] : OrvalisTest::Ovm1DumpSeedFiles())
            OrvalisTest::WriteFile(std::string(argv[1]) + "/" + name, bytes);
        for (bool indexes : {true, false})
            OrvalisTest::WriteFile(std::string(argv[1]) + (indexes ? "/address.ovm1" : "/address-plain.ovm1"),
                                   OrvalisTest::SpringfieldMap().Build(indexes));
        for (const OrvalisTest::Ovm1FoundInput& found : OrvalisTest::Ovm1FoundInputs())
            OrvalisTest::WriteFile(std::string(argv[1]) + "/" + found.name, found.bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
