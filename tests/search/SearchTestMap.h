#pragma once
// A map over one memory database of Web Mercator map units, filled by the search tests.

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisSearchTest {

using namespace OrvalisCore;

// The street runs 1 km eastwards from (X0, Y0); map units are 32 to the metre and y grows
// northwards, so north of the street is its left side.
constexpr int32_t X0 = 3200000, Y0 = 160000000;

inline Outline Line(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    Outline outline;
    auto& contour = outline.AppendContour();
    for (auto [x, y] : points) contour.AppendPoint(OutlinePoint(x, y));
    return outline;
}

inline Outline At(int32_t dx, int32_t dy) { return Line({{X0 + dx, Y0 + dy}}); }

// A label and key=value attributes in the stored form.
inline String Attributes(const char* label, std::initializer_list<const char*> items) {
    String s(label);
    for (const char* item : items) {
        s.Append(uint16_t(0));
        s.Append(std::string_view(item));
    }
    return s;
}

struct StreetMap {
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    CMemoryMapDataBase* db = nullptr;
    std::unique_ptr<CMap> map;

    StreetMap() {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto owned = std::make_unique<CMemoryMapDataBase>(param);
        db = owned.get();
        dataSet->Add(std::move(owned));
    }
    void Add(int32_t kind, const char* layer, const Outline& geometry, const String& attributes,
             FeatureInfo info = FeatureInfo()) {
        uint64_t id = 0;
        db->InsertMapObject(kind, String(layer), geometry, attributes, info, id, true);
    }
    CMap& Map() {
        if (!map) map = std::make_unique<CMap>(engine, dataSet, 400, 300);
        return *map;
    }
};

}  // namespace OrvalisSearchTest
