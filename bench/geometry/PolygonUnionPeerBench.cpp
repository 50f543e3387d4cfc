// Clipper 6 beside GEOS (its C API) on the polygon work of reading and writing KML, on the
// rings of tests/support/KmlPolygonDocuments.h in integer map units (1/32 m on an
// equirectangular map of the sphere of radius 6,378,137 m), at doubling sizes:
// - EvenOdd: the area that rings fill by the even-odd rule as valid polygons (a ring that
//   crosses itself, two discs crossing, squares as the rings of one Polygon): Clipper's
//   union of the rings even-odd, plain or strictly simple, beside GEOS's repair of the
//   polygon of those rings (MakeValid, by its linework or by its structure) and its area
//   built from the rings noded as lines (UnaryUnion, BuildArea);
// - Union: the union of many Polygons (overlapping squares, two discs, a comb given twice):
//   Clipper's union non-zero, plain or strictly simple, beside GEOS's UnaryUnion;
// - Valid: GEOS's check that rings neither cross nor touch and lie as their roles say
//   (slanted teeth, islands or holes beside a comb), the check the KML writer makes first.
// Each reports the area found (square degrees), the rings made and GEOS's isValid of the
// result, which is not timed. By default two small sizes each, so that a run of every
// benchmark stays short where a method costs the square of the size or more;
// ORVALIS_BENCH_LARGE=1 runs three sizes up to those of the KML benchmark's largest.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <clipper.hpp>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "../../tests/support/KmlPolygonDocuments.h"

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
        std::vector<double> xy;
        xy.reserve(2 * path.size() + 2);
        for (const ClipperLib::IntPoint& p : path) {
            xy.push_back(double(p.X));
            xy.push_back(double(p.Y));
        }
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
        GEOSCoordSequence* points = GEOSCoordSeq_copyFromBuffer_r(iContext, xy.data(), unsigned(path.size() + 1), 0, 0);
        return GEOSGeom_createLinearRing_r(iContext, points);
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
        for (const ClipperLib::Path& ring : rings) {
            GEOSGeometry* linear = Ring(ring);
            GEOSGeometry* line = GEOSGeom_createLineString_r(
                iContext, GEOSCoordSeq_clone_r(iContext, GEOSGeom_getCoordSeq_r(iContext, linear)));
            GEOSGeom_destroy_r(iContext, linear);
            lines.push_back(line);
        }
        return GEOSGeom_createCollection_r(iContext, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()));
    }

private:
    static void Message(const char* message, void* self) { static_cast<TGeos*>(self)->iMessage = message; }

    GEOSContextHandle_t iContext;
    std::string iMessage;
};

TGeos& Geos() {
    static TGeos geos;
    return geos;
}

enum class TMethod {
    kClipperEvenOdd,
    kClipperEvenOddStrict,
    kClipperNonZero,
    kClipperNonZeroStrict,
    kGeosMakeValidLinework,
    kGeosMakeValidStructure,
    kGeosNodedBuildArea,
    kGeosUnaryUnion,
    kGeosIsValid,
};

// What a method made, for the counters.
struct TOutcome {
    double area = 0;  // in map units squared
    size_t rings = 0;
    int valid = -1;  // GEOS's isValid of the result: 1, 0, or -1 when not asked
};

TOutcome ClipperUnion(const ClipperLib::Paths& rings, ClipperLib::PolyFillType fill, bool strict) {
    ClipperLib::Clipper clipper;
    clipper.StrictlySimple(strict);
    clipper.AddPaths(rings, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, fill, fill);
    TOutcome outcome;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        outcome.area += ClipperLib::Area(node->Contour);
        ++outcome.rings;
    }
    return outcome;
}

// The Clipper result's validity for GEOS: each outer ring with its holes a Polygon.
int ClipperResultValid(const ClipperLib::Paths& rings, ClipperLib::PolyFillType fill, bool strict) {
    ClipperLib::Clipper clipper;
    clipper.StrictlySimple(strict);
    clipper.AddPaths(rings, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, fill, fill);
    std::vector<ClipperLib::Paths> polygons;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        if (node->IsHole()) continue;
        ClipperLib::Paths& polygon = polygons.emplace_back();
        polygon.push_back(node->Contour);
        for (const ClipperLib::PolyNode* hole : node->Childs) polygon.push_back(hole->Contour);
    }
    if (polygons.empty()) return 1;
    const TGeos& geos = Geos();
    GEOSGeometry* result = geos.Polygons(polygons);
    const int valid = GEOSisValid_r(geos.Context(), result);
    GEOSGeom_destroy_r(geos.Context(), result);
    return valid;
}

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

void RunMethod(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout, TMethod method) {
    const std::vector<ClipperLib::Paths> polygons = MapPolygons(shape, size_t(state.range(0)), layout);
    const ClipperLib::Paths rings = AllRings(polygons);
    const TGeos& geos = Geos();
    const GEOSContextHandle_t context = geos.Context();
    // GEOS's input is made outside the timing, as Clipper's paths are.
    GEOSGeometry* input = nullptr;
    switch (method) {
        case TMethod::kGeosNodedBuildArea:
            input = geos.Lines(rings);
            break;
        case TMethod::kGeosMakeValidLinework:
        case TMethod::kGeosMakeValidStructure:
        case TMethod::kGeosUnaryUnion:
        case TMethod::kGeosIsValid:
            input = geos.Polygons(polygons);
            break;
        default:
            break;
    }
    GEOSMakeValidParams* params = GEOSMakeValidParams_create_r(context);
    GEOSMakeValidParams_setMethod_r(
        context, params,
        method == TMethod::kGeosMakeValidStructure ? GEOS_MAKE_VALID_STRUCTURE : GEOS_MAKE_VALID_LINEWORK);
    GEOSMakeValidParams_setKeepCollapsed_r(context, params, 0);

    TOutcome outcome;
    bool failed = false;
    for (auto _ : state) {
        GEOSGeometry* result = nullptr;
        switch (method) {
            case TMethod::kClipperEvenOdd:
                outcome = ClipperUnion(rings, ClipperLib::pftEvenOdd, false);
                break;
            case TMethod::kClipperEvenOddStrict:
                outcome = ClipperUnion(rings, ClipperLib::pftEvenOdd, true);
                break;
            case TMethod::kClipperNonZero:
                outcome = ClipperUnion(rings, ClipperLib::pftNonZero, false);
                break;
            case TMethod::kClipperNonZeroStrict:
                outcome = ClipperUnion(rings, ClipperLib::pftNonZero, true);
                break;
            case TMethod::kGeosMakeValidLinework:
            case TMethod::kGeosMakeValidStructure:
                result = GEOSMakeValidWithParams_r(context, input, params);
                break;
            case TMethod::kGeosNodedBuildArea: {
                GEOSGeometry* noded = GEOSUnaryUnion_r(context, input);
                if (noded) {
                    result = GEOSBuildArea_r(context, noded);
                    GEOSGeom_destroy_r(context, noded);
                }
                break;
            }
            case TMethod::kGeosUnaryUnion:
                result = GEOSUnaryUnion_r(context, input);
                break;
            case TMethod::kGeosIsValid: {
                const char valid = GEOSisValid_r(context, input);
                outcome.valid = valid;
                failed = valid == 2;
                break;
            }
        }
        if (method >= TMethod::kGeosMakeValidLinework && method != TMethod::kGeosIsValid) {
            if (!result) {
                failed = true;
            } else {
                state.PauseTiming();
                double area = 0;
                GEOSArea_r(context, result, &area);
                outcome.area = area;
                outcome.rings = GeosRings(context, result);
                outcome.valid = GEOSisValid_r(context, result);
                GEOSGeom_destroy_r(context, result);
                state.ResumeTiming();
            }
        }
        if (failed) break;
    }
    GEOSMakeValidParams_destroy_r(context, params);
    if (input) GEOSGeom_destroy_r(context, input);
    if (failed) {
        state.SkipWithError(("GEOS failed: " + geos.LastMessage()).c_str());
        return;
    }
    if (method <= TMethod::kClipperNonZeroStrict) {
        const bool evenOdd = method <= TMethod::kClipperEvenOddStrict;
        const bool strict = method == TMethod::kClipperEvenOddStrict || method == TMethod::kClipperNonZeroStrict;
        outcome.valid = ClipperResultValid(rings, evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero, strict);
    }
    size_t points = 0;
    for (const ClipperLib::Path& ring : rings) points += ring.size();
    state.counters["points"] = double(points);
    if (method != TMethod::kGeosIsValid) {
        state.counters["area"] = std::abs(outcome.area) / kSquareDegrees;
        state.counters["rings"] = double(outcome.rings);
    }
    state.counters["valid"] = outcome.valid;
}

struct TCase {
    const char* work;
    TKmlPolygonShape shape;
    TKmlRingsLayout layout;
    std::vector<TMethod> methods;
    std::vector<int64_t> small;
    std::vector<int64_t> large;
};

const char* MethodName(TMethod method) {
    switch (method) {
        case TMethod::kClipperEvenOdd:
            return "ClipperEvenOdd";
        case TMethod::kClipperEvenOddStrict:
            return "ClipperEvenOddStrictlySimple";
        case TMethod::kClipperNonZero:
            return "ClipperNonZero";
        case TMethod::kClipperNonZeroStrict:
            return "ClipperNonZeroStrictlySimple";
        case TMethod::kGeosMakeValidLinework:
            return "GeosMakeValidLinework";
        case TMethod::kGeosMakeValidStructure:
            return "GeosMakeValidStructure";
        case TMethod::kGeosNodedBuildArea:
            return "GeosUnaryUnionBuildArea";
        case TMethod::kGeosUnaryUnion:
            return "GeosUnaryUnion";
        case TMethod::kGeosIsValid:
            return "GeosIsValid";
    }
    return "?";
}

const bool kRegistered = [] {
    const std::vector<TMethod> evenOdd = {TMethod::kClipperEvenOdd, TMethod::kClipperEvenOddStrict,
                                          TMethod::kGeosMakeValidLinework, TMethod::kGeosMakeValidStructure,
                                          TMethod::kGeosNodedBuildArea};
    const std::vector<TMethod> unite = {TMethod::kClipperNonZero, TMethod::kClipperNonZeroStrict,
                                        TMethod::kGeosUnaryUnion};
    const std::vector<TMethod> check = {TMethod::kGeosIsValid};
    const TCase cases[] = {
        {"EvenOdd",
         TKmlPolygonShape::kJitteredRing,
         TKmlRingsLayout::kPolygons,
         evenOdd,
         {1000, 2000},
         {8000, 16000, 32000}},
        {"EvenOdd",
         TKmlPolygonShape::kOverlappingDiscs,
         TKmlRingsLayout::kOnePolygon,
         evenOdd,
         {4000, 8000},
         {32000, 64000, 128000}},
        {"EvenOdd",
         TKmlPolygonShape::kOverlappingSquares,
         TKmlRingsLayout::kOnePolygon,
         evenOdd,
         {500, 1000},
         {2000, 4000, 8000}},
        {"Union",
         TKmlPolygonShape::kOverlappingSquares,
         TKmlRingsLayout::kPolygons,
         unite,
         {500, 1000},
         {2000, 4000, 8000}},
        {"Union",
         TKmlPolygonShape::kOverlappingDiscs,
         TKmlRingsLayout::kPolygons,
         unite,
         {4000, 8000},
         {32000, 64000, 128000}},
        {"Union", TKmlPolygonShape::kCombTwice, TKmlRingsLayout::kPolygons, unite, {1000, 2000}, {5000, 10000, 20000}},
        {"Valid",
         TKmlPolygonShape::kSlantedTeeth,
         TKmlRingsLayout::kPolygons,
         check,
         {1000, 2000},
         {8000, 16000, 32000}},
        {"Valid",
         TKmlPolygonShape::kIslandsBesideComb,
         TKmlRingsLayout::kPolygons,
         check,
         {1000, 2000},
         {8000, 16000, 32000}},
        {"Valid",
         TKmlPolygonShape::kHolesBesideComb,
         TKmlRingsLayout::kPolygons,
         check,
         {1000, 2000},
         {8000, 16000, 32000}},
    };
    const char* largeSetting = std::getenv("ORVALIS_BENCH_LARGE");
    const bool large = largeSetting && std::strcmp(largeSetting, "1") == 0;
    for (const TCase& c : cases) {
        const std::string shapeName = OrvalisTest::KmlPolygonShapeName(c.shape, c.layout);
        for (const TMethod method : c.methods) {
            const std::string name = std::string(c.work) + "/" + shapeName + "/" + MethodName(method);
            benchmark::internal::Benchmark* b =
                benchmark::RegisterBenchmark(name.c_str(), RunMethod, c.shape, c.layout, method);
            for (const int64_t n : large ? c.large : c.small) b->Arg(n);
            b->ArgName(std::string(OrvalisTest::KmlPolygonShapeCounted(c.shape)))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
