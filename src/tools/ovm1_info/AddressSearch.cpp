#include "tools/ovm1_info/AddressSearch.h"

#include <memory>

#include "base/InputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapObject.h"
#include "search/AddressFind.h"
#include "tools/ovm1_info/ObjectDumps.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kEagerLevels = 6;
constexpr uint64_t kMaxResults = 100;
constexpr int32_t kMapSize = 4;  // pixels a side: the map is never drawn

}  // namespace

bool IsAddressSearch(const Address& address) {
    return !address.Building.IsEmpty() || !address.Street.IsEmpty() || !address.Locality.IsEmpty();
}

void RunAddressSearch(MInputStream& stream, const Address& address, bool metric, MTextOutput& out) {
    stream.Seek(0);
    auto engine = std::make_shared<CEngine>();
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    dataSet->Add(std::make_unique<CType1MapDataBase>(stream, kEagerLevels));
    auto map = std::make_unique<CMap>(engine, dataSet, kMapSize, kMapSize);
    // Released in reverse order of making: the results, the map, the databases, the engine.
    const std::vector<std::unique_ptr<MapObject>> found = FindAddress(*map, address, kMaxResults, true);
    if (!found.empty()) PrintMapObjects(found, false, metric, false, out);
}

}  // namespace OrvalisCore
