#pragma once
// A map of the whole world for tile tests and benchmarks: one memory database in Web Mercator or the
// equirectangular projection, with triangles and thick lines scattered from pole to pole
// (so that every tile of the first zoom levels shows some), drawn by a style sheet with an
// opaque background, 256 x 256 pixels.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisTest {

// Projected metres from the prime meridian to 180 degrees, times 32 map units.
constexpr double kHalfWorldUnits = 20037508.34278922 * 32;

inline std::string TileSheet(const char* landColour = "#40a040") {
    return std::string(R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="land"><shape fill=")") +
           landColour + R"(" border="#204020" borderWidth="1"/></layer>
  <layer name="road" road="yes"><line width="5" fill="#ffc040" border="#000000" borderWidth="1"/></layer>
</OrvalisStyleSheet>
)";
}

struct TileWorld {
    std::shared_ptr<OrvalisCore::CEngine> engine = std::make_shared<OrvalisCore::CEngine>();
    std::shared_ptr<OrvalisCore::CMapDataBaseArray> dataSet = std::make_shared<OrvalisCore::CMapDataBaseArray>();
    OrvalisCore::CMemoryMapDataBase* db = nullptr;
    std::shared_ptr<OrvalisCore::CMap> map;

    // The definition is stored as given; objects fill x in +-180 degrees and y in the
    // projection's range (half of x's for the equirectangular one), each up to largest map
    // units across.
    explicit TileWorld(std::u16string_view definition = OrvalisCore::kWebMercatorDefinition, int objects = 3000,
                       double largest = 3e7) {
        using namespace OrvalisCore;
        TDataBaseCreateParam param;
        param.projection = String(Text(definition.data(), definition.size()));
        db = static_cast<CMemoryMapDataBase*>(&dataSet->Add(std::make_unique<CMemoryMapDataBase>(param)));
        const double height = definition == kPlateCarreeDefinition ? kHalfWorldUnits / 2 : kHalfWorldUnits;
        std::mt19937 random(5);
        std::uniform_real_distribution<double> across(-kHalfWorldUnits, kHalfWorldUnits), down(-height, height);
        std::uniform_real_distribution<double> size(1e4, largest);
        // Corners of the world first, so that the extent is all of it.
        Add(1, "corners", {{-kHalfWorldUnits, -height}, {kHalfWorldUnits, height}});
        for (int i = 0; i < objects; ++i) {
            const double x = across(random), y = down(random), r = size(random);
            if (i % 2 == 0)
                Add(2, "land", {{x, y}, {x + r, y + r / 3}, {x + r / 4, y - r}});
            else
                Add(1, "road", {{x, y}, {x + r, y + r / 2}, {x + r / 2, y + r}});
        }
        map = std::make_shared<CMap>(engine, dataSet, 256, 256);
        SetSheet(TileSheet());
    }

    // A point (kind 0), line (kind 1) or polygon (kind 2) in map units, clamped into the world.
    void Add(int32_t kind, const char* layer, std::initializer_list<std::pair<double, double>> points) {
        using namespace OrvalisCore;
        Outline outline;
        Contour& contour = outline.AppendContour();
        for (const auto& [x, y] : points)
            contour.AppendPoint(OutlinePoint(Point(int32_t(std::clamp(x, -kHalfWorldUnits, kHalfWorldUnits)),
                                                   int32_t(std::clamp(y, -kHalfWorldUnits, kHalfWorldUnits)))));
        contour.SetClosed(kind == 2);
        uint64_t id = 0;
        db->InsertMapObject(kind, String(layer), outline, String(""),
                            FeatureInfo(), id, false);
    }

    void SetSheet(const std::string& text) {
        const std::vector<OrvalisCore::StyleSheetData> sheets{
            OrvalisCore::StyleSheetData::FromText(text.data(), text.size())};
        map->SetStyleSheets(&sheets, nullptr, nullptr);
    }
};

// The largest difference of one byte between two bitmaps of the same size and type, and
// how many pixels differ at all.
struct TBitmapDifference {
    int largest = 0;
    size_t pixels = 0;
};

inline TBitmapDifference Compare(const OrvalisCore::Bitmap& a, const OrvalisCore::Bitmap& b) {
    TBitmapDifference d;
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Type() != b.Type()) return {256, SIZE_MAX};
    for (uint32_t y = 0; y < a.Height(); ++y) {
        const uint8_t* p = a.Row(y);
        const uint8_t* q = b.Row(y);
        for (uint32_t x = 0; x < a.Width() * 4; x += 4) {
            int worst = 0;
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(p[x + k] - q[x + k]));
            d.largest = std::max(d.largest, worst);
            d.pixels += worst != 0;
        }
    }
    return d;
}

}  // namespace OrvalisTest
