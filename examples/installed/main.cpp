// Opens a map file through the installed engine and prints its layer count.
#include <cstdio>

#include "base/FileInputStream.h"
#include "base/Version.h"
#include "formats/ovm1/Database.h"

int main(int argc, char** argv) {
    using namespace OrvalisCore;
    if (argc < 2) return 2;
    FileInputStream file(argv[1], 4096, 8);
    CType1MapDataBase map(file, 1);
    std::printf("%s: %zu layers\n", EngineVersion().c_str(), map.LayerCount());
    return 0;
}
