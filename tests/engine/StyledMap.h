/*
 * Builds a small populated map that a test can style at once. Constructing the struct fills a
 * memory database, hands it to the data set and then creates the map over the shared engine and
 * that data set, so the polygons are there before the map is. The free functions are independent
 * of the struct: one wraps rule text in the sheet's root element, the other turns several texts
 * into sheet data in the order given.
 */
#pragma once
// A map for style tests: one Web Mercator memory database with a land polygon (and, when
// asked, an "outline" polygon of no known type), 400 x 300 pixels, and style sheets
// made from texts.

#include <memory>
#include <string>
#include <vector>

#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisTest {

struct StyledMap {
    std::shared_ptr<OrvalisCore::CEngine> engine = std::make_shared<OrvalisCore::CEngine>();
    std::shared_ptr<OrvalisCore::CMapDataBaseArray> dataSet = std::make_shared<OrvalisCore::CMapDataBaseArray>();
    // Declared last, so it is destroyed before this struct lets go of the data set and the engine.
    std::unique_ptr<OrvalisCore::CMap> map;

    explicit StyledMap(bool untypedOutline = false) {
        using namespace OrvalisCore;
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto db = std::make_unique<CMemoryMapDataBase>(param);
        const Outline land(Rect(3200000, 160000000, 3520000, 160320000));
        uint64_t id = 0;
        db->InsertMapObject(2, String("land"), land, String(""), FeatureInfo(), id, true);
        if (untypedOutline) db->InsertMapObject(2, String("outline"), land, String(""), FeatureInfo(), id, true);
        // The move leaves db null, so the insertions have to come before it.
        dataSet->Add(std::move(db));
        map = std::make_unique<CMap>(engine, dataSet, 400, 300);
    }
};

inline std::string Sheet(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<OrvalisStyleSheet>" + body + "</OrvalisStyleSheet>";
}

inline std::vector<OrvalisCore::StyleSheetData> Sheets(std::initializer_list<std::string> texts) {
    std::vector<OrvalisCore::StyleSheetData> sheets;
    for (const std::string& text : texts) sheets.push_back(OrvalisCore::StyleSheetData::FromText(text.data(), text.size()));
    return sheets;
}

}  // namespace OrvalisTest
