// Curved lines across a view's edges: 64 quadratic and 64 cubic roads, each through a view of
// 512 x 512 pixels at 1:10,000 and out of it, their ends a given number of pixels from the
// view (1,000 and 1,000,000), drawn solid with a casing. The drawing's store cuts each curve
// to its region at the parameters where it leaves it, so the cost of a view does not grow with
// how far the curves reach. Counter: ms_per_view.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;

namespace {

void ViewsOfCurves(benchmark::State& state) {
    const double reach = double(state.range(0));
    auto engine = std::make_shared<CEngine>();
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    TDataBaseCreateParam create;
    create.projection = String(Text(kWebMercatorDefinition.data(), kWebMercatorDefinition.size()));
    auto& db = static_cast<CMemoryMapDataBase&>(dataSet->Add(std::make_unique<CMemoryMapDataBase>(create)));
    auto map = std::make_shared<CMap>(engine, dataSet, 512, 512);
    const std::string sheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8"><layer name="road"><line width="5" fill="#802020" border="#000000" borderWidth="1"/></layer></OrvalisStyleSheet>)";
    const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(sheet.data(), sheet.size())};
    map->SetStyleSheets(&sheets, nullptr, nullptr);
    map->SetScaleDenominator(10000);
    map->SetViewCenter(Point2<double>(3.2e6, 3.2e6), CoordinateType::MapUnits, Point2<double>(0, 0), false);

    // Each curve passes through a point inside the view half-way along, its ends lie the
    // reach away in directions drawn at random, and its control points as far or less.
    std::mt19937 random(29);
    std::uniform_real_distribution<double> unit(0, 1);
    auto mapPoint = [&](const Point2<double>& p, int32_t type) {
        double x = p.x, y = p.y;
        map->ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
        return OutlinePoint(int32_t(std::lround(x)), int32_t(std::lround(y)), type);
    };
    for (int i = 0; i < 128; ++i) {
        const double x = 64 + 384 * unit(random);
        const double y = 64 + 384 * unit(random);
        const double a = 6.283185307179586 * unit(random);
        const double b = a + 1 + 4 * unit(random);
        const double c = a + 1 + 4 * unit(random);
        const Point2<double> middle(x, y), start(x + reach * std::cos(a), y + reach * std::sin(a)),
            end(x + reach * std::cos(c), y + reach * std::sin(c));
        Outline line;
        Contour& contour = line.AppendContour();
        contour.AppendPoint(mapPoint(start, PointType::OnCurve));
        if (i % 2 == 0) {
            // Through the middle at t = 1/2: control = 2 middle - (start + end) / 2.
            contour.AppendPoint(mapPoint(middle * 2 - (start + end) * 0.5, PointType::Quadratic));
        } else {
            // (start + 3 c1 + 3 c2 + end) / 8 = middle.
            const Point2<double> c1(x + reach * std::cos(b), y + reach * std::sin(b));
            contour.AppendPoint(mapPoint(c1, PointType::Cubic));
            contour.AppendPoint(mapPoint((middle * 8 - start - c1 * 3 - end) * (1.0 / 3), PointType::Cubic));
        }
        contour.AppendPoint(mapPoint(end, PointType::OnCurve));
        uint64_t id = 0;
        db.InsertMapObject(1, String("road"), line, String(""), FeatureInfo(), id, false);
    }
    C32BitColorBitmapGraphicsContext target(engine, 512, 512);
    CMapDrawParam param;
    param.drawLabels = false;
    for (auto _ : state) {
        map->Draw(target, param, 0);
        benchmark::DoNotOptimize(target.Bitmap()->Data());
    }
    state.counters["ms_per_view"] = benchmark::Counter(double(state.iterations()) / 1000,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(ViewsOfCurves)->ArgName("reach")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
