/*
 * Turns lists of objects into a whole map file in memory and can put such bytes into a temporary
 * file. Build gives each layer a tile tree and keeps the trees, since writing the file notes each
 * node's place in them. Position looks there, so it needs a Build first.
 */
#include "Ovm1TestMap.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace OrvalisTest {

Ovm1TestMap::Ovm1TestMap() {
    info.dataSetName = "Test map";
    info.copyright = "none";
    info.extent = {0, 0, 3200000, 3200000};
    info.extentInDegrees = std::array<int32_t, 4>{0, 0, 58950, 58942};
}

Bytes Ovm1TestMap::Build() {
    Ovm1Builder builder(header);
    builder.AddGlobalInfo(info);
    // Version 5.0 gives false, 5.1 and 6.0 give true; both options are overwritten on each build.
    tree.aspectSplit = header.major > 5 || (header.major == 5 && header.minor >= 1);
    tree.utf8 = info.stringFormat != 0;
    trees.clear();
    Ovm1LayerTable table;
    for (const auto& layer : layers) {
        trees.push_back(Ovm1BuildTileTree(layer.objects, info.extent, tree));
        table.layers.push_back({layer.name, trees.back().root, std::nullopt, {}});
    }
    builder.AddLayerTable(table);
    if (projection) builder.AddProjection(*projection);
    if (strings) builder.AddTable(5, StringTable(*strings));
    if (extra) extra(builder);
    return builder.Build();
}

uint64_t Ovm1TestMap::Position(size_t layer, size_t object) const {
    return trees.at(layer).Position(object, header.PositionWidth());
}

TempFile::TempFile(const Bytes& bytes, const std::string& suffix) {
    std::string name = "/tmp/orvalis-test-XXXXXX" + suffix;
    // The suffix length tells mkstemps where the six X's end; it replaces them inside name.
    int fd = mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    close(fd);
    iPath = name;
    WriteFile(iPath, bytes);
}

TempFile::~TempFile() { unlink(iPath.c_str()); }

}  // namespace OrvalisTest
