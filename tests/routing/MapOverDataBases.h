#pragma once
// A map over the databases a test router routes on: only a router made with a map analyses
// the junctions of its routes, so tests that expect turns, signals and junction names give
// their routers one.

#include <memory>
#include <utility>

#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "OpenedMap.h"
#include "Ovm1TestMap.h"
#include "base/FileInputStream.h"
#include "mapdata/MapDataBase.h"

namespace RoutingTest {

// A map whose data set holds the one database.
inline std::shared_ptr<OrvalisCore::CMap> MapOf(std::unique_ptr<OrvalisCore::CMapDataBase> dataBase) {
    auto set = std::make_shared<OrvalisCore::CMapDataBaseArray>();
    set->Add(std::move(dataBase));
    return std::make_shared<OrvalisCore::CMap>(std::make_shared<OrvalisCore::CEngine>(), set, 256, 256);
}

// A map over a copy of the in-memory database, which reads the same objects (also those
// inserted later); the router keeps its own database object.
inline std::shared_ptr<OrvalisCore::CMap> MapOver(OrvalisCore::CMapDataBase& dataBase) {
    return MapOf(dataBase.Copy(false));
}

// A map over the bytes of a map file in memory, read from a temporary file (a database
// read from memory cannot be handed to a map's data set).
struct TMapOverFile {
    explicit TMapOverFile(const TOpenedMap& opened) : file(opened.bytes) {
        auto stream = std::make_unique<OrvalisCore::FileInputStream>(file.Path(), 65536, 32);
        auto db = std::make_unique<OrvalisCore::CType1MapDataBase>(*stream, 1);
        db->SetOwnedStream(std::move(stream));
        map = MapOf(std::move(db));
    }
    OrvalisTest::TempFile file;
    std::shared_ptr<OrvalisCore::CMap> map;
};

}  // namespace RoutingTest
