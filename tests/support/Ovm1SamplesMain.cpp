// Writes the sample maps and the fuzz seeds made by the test writer:
//   ovm1_write_samples SAMPLE_FILE [SEED_DIRECTORY]
// The routing sample goes beside the sample map, as routing-sample.ovm1.

#include <cstdio>
#include <exception>
#include <string>

#include "Ovm1Samples.h"
#include "Ovm1Writer.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SAMPLE_FILE [SEED_DIRECTORY]\n", argv[0]);
        return 2;
    }
    try {
        OrvalisTest::WriteFile(argv[1], OrvalisTest::Ovm1SampleMap());
        const std::string sample = argv[1];
        const size_t slash = sample.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : sample.substr(0, slash + 1);
        OrvalisTest::WriteFile(folder + "routing-sample.ovm1", OrvalisTest::Ovm1RoutingSampleMap());
        if (argc == 3)
            for (const auto& [name, bytes] : OrvalisTest::Ovm1SeedFiles())
                OrvalisTest::WriteFile(std::string(argv[2]) + "/" + name, bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
