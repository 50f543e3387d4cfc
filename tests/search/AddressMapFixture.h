#pragma once
// A map over one OVM1 file of the test writer, opened as the engine opens map files, for the
// tests of the whole-address search.

#include <memory>
#include <string>
#include <vector>

#include "Ovm1AddressMap.h"
#include "base/InputStream.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "framework/StreetFind.h"
#include "mapdata/MapObject.h"

namespace OrvalisSearchTest {

using namespace OrvalisCore;

struct OpenedAddressMap {
    explicit OpenedAddressMap(OrvalisTest::Bytes file) : bytes(std::move(file)), stream(bytes.data(), bytes.size()) {
        InstallStreetAreaFinder();  // files without a street index search through it
        auto owned = std::make_unique<CType1MapDataBase>(stream, 6);
        db = owned.get();
        dataSet->Add(std::move(owned));
        map = std::make_unique<CMap>(engine, dataSet, 4, 4);
    }
    OrvalisTest::Bytes bytes;
    MemoryInputStream stream;
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    CType1MapDataBase* db = nullptr;
    std::unique_ptr<CMap> map;
};

// An object in a line: its label, else "#" and its house number; the layer after "@".
inline std::string Describe(const MapObject& object) {
    std::string text = String(object.Label()).ToUtf8();
    if (text.empty()) text = "#" + String(object.StringAttributes().Attribute(Text(u"addr:housenumber"))).ToUtf8();
    return text + "@" + String(object.LayerNameText()).ToUtf8();
}

inline std::vector<std::string> Describe(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<std::string> lines;
    for (const auto& object : objects) lines.push_back(Describe(*object));
    return lines;
}

}  // namespace OrvalisSearchTest
