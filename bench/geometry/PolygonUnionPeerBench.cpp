// The engine's arrangement (geometry/arrangement/PolygonArea.h) beside Clipper 6 and GEOS (its C API) on
// the polygon work of reading and writing KML, on the rings of
// tests/support/KmlPolygonDocuments.h in integer map units (1/32 m on an equirectangular map
// of the sphere of radius 6,378,137 m), at doubling sizes:
// - EvenOdd: the area that rings fill by the even-odd rule as valid polygons (a ring that
//   crosses itself, two discs crossing, squares as the rings of one Polygon, a star polygon,
//   stacked rectangles, a zigzag of long edges passing the squares of each other's ends, a
//   line retraced back and forth): the engine's EvenOddAreaRings beside Clipper's union of the rings
//   even-odd, plain or strictly simple, GEOS's repair of the polygon of those rings
//   (MakeValid, by its linework or by its structure) and its area built from the rings
//   noded as lines (UnaryUnion, BuildArea);
// - Union: the union of many Polygons (overlapping squares, two discs, a comb given twice,
//   squares at random in a box, the zigzag along rows or columns and a triangle far away): the engine's UnitePolygons beside Clipper's union
//   non-zero, plain or strictly simple, and GEOS's UnaryUnion;
// - Valid: GEOS's check that rings neither cross nor touch and lie as their roles say
//   (slanted teeth, islands or holes beside a comb), the check the KML writer makes first;
//   a shape that GEOS finds invalid is an error.
// Each reports the area found (square degrees), the rings made and GEOS's isValid of the
// result, which is not timed. By default two small sizes each, so that a run of every
// benchmark stays short where a method costs the square of the size or more;
// ORVALIS_BENCH_LARGE=1 runs three sizes up to those of the KML benchmark's largest.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <clipper.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "../../tests/support/KmlPolygonDocuments.h"
#include "geometry/Path.h"
#include "geometry/arrangement/PolygonArea.h"

using OrvalisTest::TDegreePolygon;
using OrvalisTest::TKmlPolygonShape;
using OrvalisTest::TKmlRingsLayout;

namespace {

// Map units of a degree: 1/32 m on the sphere of the engine's equirectangular map.
constexpr double kUnitsPerDegree = 6'378'137.0 * std::numbers::pi / 180 * 32;

// The shape's Polygons in map units, each ring as Clipper takes it (not closed).
std::vector<ClipperLib::Paths> MapPolygons(TKmlPolygonShape shape, size_t n, TKmlRingsLayout layout) {
    std::vector<ClipperLib::Paths> polygons;
    for (const TDegreePolygon& polygon : OrvalisTest::KmlPolygonShape(shape, n, layout)) {
        ClipperLib::Paths& rings = polygons.emplace_back();
        for (const OrvalisTest::TDegreeRing& ring : polygon) {
            ClipperLib::Path& path = rings.emplace_back();
            for (const OrvalisTest::TDegreePoint& p : ring)
                path.emplace_back(ClipperLib::cInt(std::lround(p.lon * kUnitsPerDegree)),
                                  ClipperLib::cInt(std::lround(p.lat * kUnitsPerDegree)));
        }
    }
    return polygons;
}

ClipperLib::Paths AllRings(const std::vector<ClipperLib::Paths>& polygons) {
    ClipperLib::Paths rings;
    for (const ClipperLib::Paths& polygon : polygons) rings.insert(rings.end(), polygon.begin(), polygon.end());
    return rings;
}

constexpr double kSquareDegrees = kUnitsPerDegree * kUnitsPerDegree;

// GEOS: one context for the program, its messages kept for a failed call.
class TGeos {
public:
    TGeos() : iContext(GEOS_init_r()) { GEOSContext_setErrorMessageHandler_r(iContext, Message, this); }
    ~TGeos() { GEOS_finish_r(iContext); }
    TGeos(const TGeos&) = delete;
    TGeos& operator=(const TGeos&) = delete;

    GEOSContextHandle_t Context() const { return iContext; }
    const std::string& LastMessage() const { return iMessage; }

    GEOSGeometry* Ring(const ClipperLib::Path& path) const {
        return GEOSGeom_createLinearRing_r(iContext, Closed(path));
    }
    GEOSGeometry* Polygon(const ClipperLib::Paths& rings) const {
        std::vector<GEOSGeometry*> holes;
        for (size_t i = 1; i < rings.size(); ++i) holes.push_back(Ring(rings[i]));
        return GEOSGeom_createPolygon_r(iContext, Ring(rings[0]), holes.data(), unsigned(holes.size()));
    }
    GEOSGeometry* Polygons(const std::vector<ClipperLib::Paths>& polygons) const {
        if (polygons.size() == 1) return Polygon(polygons[0]);
        std::vector<GEOSGeometry*> parts;
        for (const ClipperLib::Paths& rings : polygons) parts.push_back(Polygon(rings));
        return GEOSGeom_createCollection_r(iContext, GEOS_MULTIPOLYGON, parts.data(), unsigned(parts.size()));
    }
    // Every ring as a closed line, one multi-line of them all.
    GEOSGeometry* Lines(const ClipperLib::Paths& rings) const {
        std::vector<GEOSGeometry*> lines;
        for (const ClipperLib::Path& ring : rings) lines.push_back(GEOSGeom_createLineString_r(iContext, Closed(ring)));
        return GEOSGeom_createCollection_r(iContext, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()));
    }

private:
    // The path's points with the first again at the end.
    GEOSCoordSequence* Closed(const ClipperLib::Path& path) const {
        std::vector<double> xy;
        xy.reserve(2 * path.size() + 2);
        for (const ClipperLib::IntPoint& p : path) {
            xy.push_back(double(p.X));
            xy.push_back(double(p.Y));
        }
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
        return GEOSCoordSeq_copyFromBuffer_r(iContext, xy.data(), unsigned(path.size() + 1), 0, 0);
    }
    static void Message(const char* message, void* self) { static_cast<TGeos*>(self)->iMessage = message; }

    GEOSContextHandle_t iContext;
    std::string iMessage;
};

TGeos& Geos() {
    static TGeos geos;
    return geos;
}

// The counters of a benchmark: the points given, and the area (square degrees), the rings
// and GEOS's isValid (1 or 0) of the result.
void Report(benchmark::State& state, const ClipperLib::Paths& rings, double area, size_t made, int valid) {
    size_t points = 0;
    for (const ClipperLib::Path& ring : rings) points += ring.size();
    state.counters["points"] = double(points);
    state.counters["area"] = std::abs(area) / kSquareDegrees;
    state.counters["rings"] = double(made);
    state.counters["valid"] = valid;
}

// Clipper's union of all rings by the fill rule, plain or strictly simple, into a tree.
void ClipperBench(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout,
                  ClipperLib::PolyFillType fill, bool strict) {
    const ClipperLib::Paths rings = AllRings(MapPolygons(shape, size_t(state.range(0)), layout));
    ClipperLib::PolyTree tree;
    for (auto _ : state) {
        tree.Clear();
        ClipperLib::Clipper clipper;
        clipper.StrictlySimple(strict);
        clipper.AddPaths(rings, ClipperLib::ptSubject, true);
        clipper.Execute(ClipperLib::ctUnion, tree, fill, fill);
    }
    // The result as GEOS takes it: each outer ring with its holes a Polygon.
    double area = 0;
    std::vector<ClipperLib::Paths> polygons;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        area += ClipperLib::Area(node->Contour);
        if (node->IsHole()) continue;
        ClipperLib::Paths& polygon = polygons.emplace_back();
        polygon.push_back(node->Contour);
        for (const ClipperLib::PolyNode* hole : node->Childs) polygon.push_back(hole->Contour);
    }
    int valid = 1;
    if (!polygons.empty()) {
        const TGeos& geos = Geos();
        GEOSGeometry* result = geos.Polygons(polygons);
        valid = GEOSisValid_r(geos.Context(), result);
        GEOSGeom_destroy_r(geos.Context(), result);
    }
    Report(state, rings, area, size_t(tree.Total()), valid);
}

// The engine's even-odd rings (evenOdd) or union of the Polygons; the input outline is made
// before the timing, each time anew for the union, which replaces it.
void EngineBench(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout, bool evenOdd) {
    const std::vector<ClipperLib::Paths> polygons = MapPolygons(shape, size_t(state.range(0)), layout);
    OrvalisCore::Outline given;
    std::vector<size_t> starts;
    for (const ClipperLib::Paths& polygon : polygons) {
        starts.push_back(given.ContourCount());
        for (const ClipperLib::Path& path : polygon) {
            OrvalisCore::Contour& ring = given.AppendContour();
            for (const ClipperLib::IntPoint& p : path) ring.AppendPoint(OrvalisCore::OutlinePoint(int32_t(p.X), int32_t(p.Y)));
            ring.SetClosed(true);
        }
    }
    // The result as GEOS takes it, each outer ring with its holes a Polygon.
    std::vector<ClipperLib::Paths> made;
    const auto path = [](const OrvalisCore::ContourView& c) {
        ClipperLib::Path ring;
        for (size_t i = 0; i < c.PointCount(); ++i) ring.emplace_back(c.Point(i).x, c.Point(i).y);
        return ring;
    };
    if (evenOdd) {
        OrvalisCore::TAreaRings rings;
        for (auto _ : state) rings = OrvalisCore::EvenOddAreaRings(given);
        for (const OrvalisCore::TAreaRing& ring : rings.rings) {
            if (!ring.outer) continue;
            ClipperLib::Paths& polygon = made.emplace_back();
            polygon.push_back(path(ring.contour));
            for (const size_t hole : ring.holes) polygon.push_back(path(rings.rings[hole].contour));
        }
    } else {
        OrvalisCore::Outline united;
        for (auto _ : state) {
            state.PauseTiming();
            united = given;
            state.ResumeTiming();
            OrvalisCore::UnitePolygons(united, starts);
        }
        for (size_t k = 0; k < united.ContourCount(); ++k) {
            if (united.Contour(k).Area() > 0 || made.empty()) made.emplace_back();
            made.back().push_back(path(united.Contour(k)));
        }
    }
    double area = 0;
    size_t rings = 0;
    for (const ClipperLib::Paths& polygon : made) {
        rings += polygon.size();
        for (const ClipperLib::Path& ring : polygon) area += std::abs(ClipperLib::Area(ring)) * (&ring == &polygon[0] ? 1 : -1);
    }
    int valid = 1;
    if (!made.empty()) {
        const TGeos& geos = Geos();
        GEOSGeometry* result = geos.Polygons(made);
        valid = GEOSisValid_r(geos.Context(), result);
        GEOSGeom_destroy_r(geos.Context(), result);
    }
    Report(state, AllRings(polygons), area, rings, valid);
}

enum class TGeosWork { kMakeValidLinework, kMakeValidStructure, kNodedBuildArea, kUnaryUnion, kIsValid };

size_t GeosRings(GEOSContextHandle_t context, const GEOSGeometry* g) {
    size_t rings = 0;
    const int parts = GEOSGetNumGeometries_r(context, g);
    for (int i = 0; i < parts; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(context, g, i);
        if (GEOSGeomTypeId_r(context, part) == GEOS_POLYGON)
            rings += 1 + size_t(GEOSGetNumInteriorRings_r(context, part));
    }
    return rings;
}

// GEOS's work on the shape's Polygons (a Polygon, or a MultiPolygon of several), or for
// BuildArea on its rings as lines noded by UnaryUnion; the input is made before the timing,
// as Clipper's paths are.
void GeosBench(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout, TGeosWork work) {
    const std::vector<ClipperLib::Paths> polygons = MapPolygons(shape, size_t(state.range(0)), layout);
    const ClipperLib::Paths rings = AllRings(polygons);
    const TGeos& geos = Geos();
    const GEOSContextHandle_t context = geos.Context();
    GEOSGeometry* input = work == TGeosWork::kNodedBuildArea ? geos.Lines(rings) : geos.Polygons(polygons);
    GEOSMakeValidParams* params = GEOSMakeValidParams_create_r(context);
    GEOSMakeValidParams_setMethod_r(
        context, params, work == TGeosWork::kMakeValidStructure ? GEOS_MAKE_VALID_STRUCTURE : GEOS_MAKE_VALID_LINEWORK);
    GEOSMakeValidParams_setKeepCollapsed_r(context, params, 0);
    GEOSGeometry* result = nullptr;
    char valid = 2;
    for (auto _ : state) {
        if (result) GEOSGeom_destroy_r(context, result);
        result = nullptr;
        switch (work) {
            case TGeosWork::kMakeValidLinework:
            case TGeosWork::kMakeValidStructure:
                result = GEOSMakeValidWithParams_r(context, input, params);
                break;
            case TGeosWork::kNodedBuildArea:
                if (GEOSGeometry* noded = GEOSUnaryUnion_r(context, input)) {
                    result = GEOSBuildArea_r(context, noded);
                    GEOSGeom_destroy_r(context, noded);
                }
                break;
            case TGeosWork::kUnaryUnion:
                result = GEOSUnaryUnion_r(context, input);
                break;
            case TGeosWork::kIsValid:
                valid = GEOSisValid_r(context, input);
                break;
        }
        if (work == TGeosWork::kIsValid ? valid == 2 : !result) break;
    }
    GEOSMakeValidParams_destroy_r(context, params);
    GEOSGeom_destroy_r(context, input);
    if (work == TGeosWork::kIsValid) {
        // The shapes checked are made so that no edge meets another and every ring lies
        // where its role says.
        if (valid != 1) state.SkipWithError(valid == 2 ? "GEOS failed" : "GEOS finds the shape invalid");
        size_t points = 0;
        for (const ClipperLib::Path& ring : rings) points += ring.size();
        state.counters["points"] = double(points);
        return;
    }
    if (!result) {
        state.SkipWithError(("GEOS failed: " + geos.LastMessage()).c_str());
        return;
    }
    double area = 0;
    GEOSArea_r(context, result, &area);
    Report(state, rings, area, GeosRings(context, result), GEOSisValid_r(context, result));
    GEOSGeom_destroy_r(context, result);
}

// One way of doing the work, by name.
struct TMethod {
    const char* name;
    std::function<void(benchmark::State&, TKmlPolygonShape, TKmlRingsLayout)> run;
};

TMethod ClipperMethod(const char* name, ClipperLib::PolyFillType fill, bool strict) {
    return {name, [fill, strict](benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
                ClipperBench(state, shape, layout, fill, strict);
            }};
}

TMethod EngineMethod(bool evenOdd) {
    return {"Engine", [evenOdd](benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
                EngineBench(state, shape, layout, evenOdd);
            }};
}

TMethod GeosMethod(const char* name, TGeosWork work) {
    return {name, [work](benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
                GeosBench(state, shape, layout, work);
            }};
}

void RegisterCase(const char* work, TKmlPolygonShape shape, TKmlRingsLayout layout, const std::vector<TMethod>& methods,
                  const std::vector<int64_t>& sizes) {
    for (const TMethod& method : methods) {
        const std::string name =
            std::string(work) + "/" + OrvalisTest::KmlPolygonShapeName(shape, layout) + "/" + method.name;
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), method.run, shape, layout);
        for (const int64_t n : sizes) b->Arg(n);
        b->ArgName(std::string(OrvalisTest::KmlPolygonShapeCounted(shape)))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

const bool kRegistered = [] {
    using enum TKmlPolygonShape;
    using enum TKmlRingsLayout;
    using ClipperLib::pftEvenOdd, ClipperLib::pftNonZero;
    const char* largeSetting = std::getenv("ORVALIS_BENCH_LARGE");
    const bool large = largeSetting && std::strcmp(largeSetting, "1") == 0;
    const auto sizes = [large](std::vector<int64_t> small, std::vector<int64_t> big) { return large ? big : small; };
    const std::vector<TMethod> evenOdd = {
        EngineMethod(true),
        ClipperMethod("ClipperEvenOdd", pftEvenOdd, false),
        ClipperMethod("ClipperEvenOddStrictlySimple", pftEvenOdd, true),
        GeosMethod("GeosMakeValidLinework", TGeosWork::kMakeValidLinework),
        GeosMethod("GeosMakeValidStructure", TGeosWork::kMakeValidStructure),
        GeosMethod("GeosUnaryUnionBuildArea", TGeosWork::kNodedBuildArea),
    };
    const std::vector<TMethod> unite = {
        EngineMethod(false),
        ClipperMethod("ClipperNonZero", pftNonZero, false),
        ClipperMethod("ClipperNonZeroStrictlySimple", pftNonZero, true),
        GeosMethod("GeosUnaryUnion", TGeosWork::kUnaryUnion),
    };
    const std::vector<TMethod> check = {GeosMethod("GeosIsValid", TGeosWork::kIsValid)};
    RegisterCase("EvenOdd", kJitteredRing, kPolygons, evenOdd, sizes({1000, 2000}, {8000, 16000, 32000}));
    RegisterCase("EvenOdd", kOverlappingDiscs, kOnePolygon, evenOdd, sizes({2000, 4000}, {32000, 64000, 128000}));
    RegisterCase("EvenOdd", kOverlappingSquares, kOnePolygon, evenOdd, sizes({250, 500}, {2000, 4000, 8000}));
    RegisterCase("EvenOdd", kCrowdedSquares, kOnePolygon, evenOdd, sizes({40, 80}, {250, 500, 1000}));
    RegisterCase("EvenOdd", kStar, kPolygons, evenOdd, sizes({50, 100}, {250, 500, 1000}));
    RegisterCase("EvenOdd", kStackedRectangles, kPolygons, evenOdd, sizes({50, 100}, {250, 500, 1000}));
    RegisterCase("EvenOdd", kZigzagAlongRows, kOnePolygon, evenOdd, sizes({500, 1000}, {4000, 8000, 16000}));
    RegisterCase("EvenOdd", kRetracedRow, kPolygons, evenOdd, sizes({125, 250}, {250, 500, 1000}));
    RegisterCase("Union", kOverlappingSquares, kPolygons, unite, sizes({500, 1000}, {2000, 4000, 8000}));
    RegisterCase("Union", kCrowdedSquares, kPolygons, unite, sizes({250, 500}, {1000, 2000, 4000}));
    RegisterCase("Union", kOverlappingDiscs, kPolygons, unite, sizes({4000, 8000}, {32000, 64000, 128000}));
    RegisterCase("Union", kCombTwice, kPolygons, unite, sizes({1000, 2000}, {5000, 10000, 20000}));
    RegisterCase("Union", kRandomSquares, kPolygons, unite, sizes({50, 100}, {500, 1000, 2000}));
    RegisterCase("Union", kZigzagAlongRows, kPolygons, unite, sizes({500, 1000}, {4000, 8000, 16000}));
    // Clipper's strictly simple union of the zigzag along columns takes minutes at 500 edges.
    const std::vector<TMethod> uniteButStrictlySimple = {unite[0], unite[1], unite[3]};
    RegisterCase("Union", kZigzagAlongColumns, kPolygons, uniteButStrictlySimple,
                 sizes({500, 1000}, {4000, 8000, 16000}));
    RegisterCase("Valid", kSlantedTeeth, kPolygons, check, sizes({500, 1000}, {8000, 16000, 32000}));
    RegisterCase("Valid", kIslandsBesideComb, kPolygons, check, sizes({1000, 2000}, {8000, 16000, 32000}));
    RegisterCase("Valid", kHolesBesideComb, kPolygons, check, sizes({1000, 2000}, {8000, 16000, 32000}));
    return true;
}();

}  // namespace
