// The polygon documents of tests/support/KmlPolygonDocuments.h read and written back on
// the equirectangular map of 32 map units a metre, and checked by GDAL: every written
// placemark is valid as a whole with the area the engine fills, and the Polygons of a
// MultiGeometry are read as their union, whatever their rings do.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "EvenOddStripArea.h"
#include "FormatTestSupport.h"
#include "KmlPolygonDocuments.h"
#include "base/OutputStream.h"
#include "formats/kml/KmlWriter.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Square map units of a square degree.
constexpr double kSquareUnitsPerSquareDegree = kMapUnitsPerDegree * kMapUnitsPerDegree;

std::string WrittenKml(CMapDataBase& db) {
    MemoryOutputStream out;
    WriteKml(db, out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

// The object's label: the name of the placemark it was read from.
std::string NameOf(const MapObject& object) { return object.Label().ToUtf8(); }

// The length of the object's rings in map units, each taken closed.
double Perimeter(const MapObject& object) {
    double length = 0;
    for (size_t k = 0; k < object.ContourCount(); ++k) {
        const ContourView c = object.Contour(k);
        for (size_t i = 0; i < c.PointCount(); ++i) {
            const OutlinePoint a = c.Point(i);
            const OutlinePoint b = c.Point((i + 1) % c.PointCount());
            length += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        }
    }
    return length;
}

// The placemarks with their names prefixed, so that the placemarks of many documents can
// share one.
void AppendNamed(std::vector<TKmlPolygonPlacemark>& all, const std::string& prefix,
                 std::vector<TKmlPolygonPlacemark> placemarks) {
    for (TKmlPolygonPlacemark& placemark : placemarks) {
        placemark.name = prefix + "/" + placemark.name;
        all.push_back(std::move(placemark));
    }
}

}  // namespace

TEST(KmlPolygonShapes, WrittenPlacemarksAreValidAsWholesWithTheEvenOddArea) {
    // Rings that cross, touch or run along one another at every scale down to one map
    // unit: random sets on grids of 1 to 1,024 map units, two triangles touching at one
    // point, and small documents of each kind. Each placemark is read, written back and
    // read by GDAL: its geometry, as a whole (its Polygons too must share no edge and
    // cross nowhere), is valid, and its area is the area the engine fills by the even-odd
    // rule over the object's rings (measured strip by strip), within the grid's rounding: rounding a
    // crossing to the grid moves an edge by at most about 0.71 map unit, so the areas may
    // differ by up to the rings' length times one map unit. Every placemark is written,
    // those that fill nothing as lines (of no area).
    std::vector<TKmlPolygonPlacemark> placemarks;
    for (const int32_t step : {1, 2, 16, 64, 1024})
        AppendNamed(placemarks, fmt::format("step {}", step), RandomMeetingRingSets(step, 20261200 + uint64_t(step)));
    // In map units (0, 0)-(3, 0)-(0, 3) and (3, 0)-(6, 0)-(3, 1): one Polygon, the second
    // ring its inner ring, which lies outside it and touches it at (3, 0).
    const auto units = [](double x, double y) { return TDegreePoint{x / kMapUnitsPerDegree, y / kMapUnitsPerDegree}; };
    placemarks.push_back(
        {"touching triangles", {{{units(0, 0), units(3, 0), units(0, 3)}, {units(3, 0), units(6, 0), units(3, 1)}}}});
    const struct {
        TKmlPolygonShape shape;
        size_t n;
        TKmlRingsLayout layout;
    } shapes[] = {
        {TKmlPolygonShape::kNestedSquaresAndBowTie, 20, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kNestedSquares, 20, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kNestedCircles, 20, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kCombWithTouchingHole, 20, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kShiftedCombs, 20, TKmlRingsLayout::kOnePolygon},
        {TKmlPolygonShape::kShiftedCombs, 20, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kZigzagRoundThePole, 400, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kRingAcrossTheDateLine, 1000, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kStar, 41, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kStackedRectangles, 30, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kRandomSquares, 40, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kRandomSquares, 40, TKmlRingsLayout::kOnePolygon},
        {TKmlPolygonShape::kBowTies, 20, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kSpikedRing, 400, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kTinyTriangles, 2000, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kTinyTriangles, 2000, TKmlRingsLayout::kOnePolygon},
        {TKmlPolygonShape::kNoisyDiscs, 2000, TKmlRingsLayout::kOnePolygon},
        {TKmlPolygonShape::kBowTieCopies, 9, TKmlRingsLayout::kOnePolygon},
        {TKmlPolygonShape::kTrianglesThroughOneSpot, 40, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kIslandsInFrameBesideSquare, 9, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kIslandsInFrameUnderSquare, 9, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kIslandsAndBowTie, 9, TKmlRingsLayout::kPolygons},
    };
    for (const auto& s : shapes)
        AppendNamed(placemarks, KmlPolygonShapeName(s.shape, s.layout), KmlPolygonPlacemarks(s.shape, s.n, s.layout));

    CTestMapDataBase read;
    read.SetProjection(EquirectangularProjection());
    ReadKmlInto(read, KmlPolygonDocument(placemarks, 12));
    ASSERT_EQ(read.objects.size(), placemarks.size());
    TScratchFolder folder;
    std::map<std::string, TOgrValidity> written;
    for (TOgrValidity& feature : OgrValidity(folder.Write("written.kml", WrittenKml(read)), {}))
        written[feature.name] = std::move(feature);

    // What is wrong, by document: the placemark's name and GDAL's word or the two areas.
    std::map<std::string, std::vector<std::string>> faults;
    for (const auto& object : read.objects) {
        const std::string name = NameOf(*object);
        const std::string document = name.substr(0, name.rfind('/'));
        const double area = EvenOddStripArea(*object);
        const double tolerance = Perimeter(*object);
        const auto found = written.find(name);
        if (found == written.end()) {
            faults[document].push_back(fmt::format("{}: left out, area {}", name, area));
            continue;
        }
        const TOgrValidity& feature = found->second;
        if (feature.valid != 1) {
            faults[document].push_back(fmt::format("{}: {}", name, feature.reason));
        } else if (std::abs(feature.area * kSquareUnitsPerSquareDegree - area) > tolerance) {
            faults[document].push_back(
                fmt::format("{}: area {} for {}", name, feature.area * kSquareUnitsPerSquareDegree, area));
        }
    }
    for (const auto& [document, list] : faults) {
        std::string first;
        for (size_t i = 0; i < std::min<size_t>(list.size(), 3); ++i) first += "\n  " + list[i];
        ADD_FAILURE() << document << ": " << list.size() << " placemark(s) wrong" << first;
    }
}

TEST(KmlPolygonShapes, PolygonsOfAMultiGeometryAreReadAsTheirUnion) {
    // The Polygons of one MultiGeometry, each filled alone by the even-odd rule, fill their
    // union when read, whatever work that takes: nested circles whose edges' bounds overlap
    // many others', two rough discs overlapping by half, squares at random crossing one
    // another all over, and two Polygons each of many copies of one bow tie (an odd number,
    // so that each fills the bow tie). The engine fills an object's rings by the even-odd
    // rule (measured by strips: Clipper's even-odd union takes minutes on the discs and the
    // bow ties kept as written); that area is GDAL's area of the union (or the bow tie's),
    // within the grid's rounding: reading rounds each point to the grid and the union
    // rounds its crossings, each moving an edge by at most about 0.71 map unit, so the
    // areas may differ by up to 1.5 times the rings' length in map units.
    const struct {
        TKmlPolygonShape shape;
        size_t n;
        double area;  // in square degrees; 0: GDAL's area of the union
    } cases[] = {
        {TKmlPolygonShape::kNestedCircles, 1000, 0},
        {TKmlPolygonShape::kNoisyDiscs, 48000, 0},
        {TKmlPolygonShape::kRandomSquares, 1600, 0},
        {TKmlPolygonShape::kBowTieCopies, 1001, 0.1 * 0.1 / 2},
    };
    // GDAL is given only the cases whose area it is to give: its union of the bow ties
    // fails after minutes.
    std::vector<TKmlPolygonPlacemark> placemarks, forGdal;
    for (const auto& c : cases) {
        AppendNamed(placemarks, KmlPolygonShapeName(c.shape, TKmlRingsLayout::kPolygons),
                    KmlPolygonPlacemarks(c.shape, c.n));
        if (c.area == 0) forGdal.push_back(placemarks.back());
    }
    const std::string kml = KmlPolygonDocument(placemarks, 9);
    TScratchFolder folder;
    const std::map<std::string, double> gdal =
        GdalUnionAreas(folder.Write("union.kml", KmlPolygonDocument(forGdal, 9)));

    CTestMapDataBase read;
    read.SetProjection(EquirectangularProjection());
    ReadKmlInto(read, kml);
    ASSERT_EQ(read.objects.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MapObject& object = *read.objects[i];
        const std::string& name = placemarks[i].name;
        ASSERT_EQ(NameOf(object), name);
        const double expected = (cases[i].area != 0 ? cases[i].area : gdal.at(name)) * kSquareUnitsPerSquareDegree;
        ASSERT_GT(expected, 0) << name;
        const double filled = EvenOddStripArea(object);
        EXPECT_NEAR(filled, expected, 1.5 * Perimeter(object))
            << name << ": " << filled / expected << " of the union, " << object.ContourCount() << " rings";
    }
}

TEST(KmlPolygonShapes, EveryPlacemarkOfADocumentIsWrittenBack) {
    // A document of 600 placemarks, every sixth a Polygon that fills nothing: a ring with
    // itself as its inner ring, a bow tie with itself as its inner ring, a ring of three
    // points on a line, a ring of two points. Read and written back, it keeps all 600
    // placemarks: GDAL lists each by its name (the 100 as lines), and the engine reads 600
    // objects back, those 100 as lines of their rings.
    const std::vector<TKmlPolygonPlacemark> bowTies = KmlPolygonPlacemarks(TKmlPolygonShape::kBowTies, 500);
    const TDegreeRing square{{20, 10}, {20.5, 10}, {20.5, 10.5}, {20, 10.5}};
    const TDegreeRing bowTie{{21, 10}, {21.5, 10.5}, {21.5, 10}, {21, 10.5}};
    const TDegreePolygon fillingNothing[] = {
        {square, square}, {bowTie, bowTie}, {{{22, 10}, {22.25, 10}, {22.5, 10}}}, {{{23, 10}, {23.5, 10}}}};
    std::vector<TKmlPolygonPlacemark> placemarks;
    for (size_t i = 0; i < 600; ++i) {
        if (i % 6 == 5)
            placemarks.push_back(
                {fmt::format("nothing{}", i / 6), {fillingNothing[i / 6 % std::size(fillingNothing)]}});
        else
            placemarks.push_back(bowTies[i - i / 6]);
    }

    CTestMapDataBase read;
    read.SetProjection(EquirectangularProjection());
    ReadKmlInto(read, KmlPolygonDocument(placemarks, 9));
    ASSERT_EQ(read.objects.size(), placemarks.size());
    const std::string kml = WrittenKml(read);
    size_t written = 0;
    for (size_t at = kml.find("<Placemark>"); at != std::string::npos; at = kml.find("<Placemark>", at + 1)) ++written;
    EXPECT_EQ(written, placemarks.size());

    TScratchFolder folder;
    const std::vector<std::pair<std::string, std::string>> features = OgrGeometriesByName(folder.Write("all.kml", kml));
    ASSERT_EQ(features.size(), placemarks.size());
    for (size_t i = 0; i < placemarks.size(); ++i) {
        EXPECT_EQ(features[i].first, placemarks[i].name);
        const std::string_view type = i % 6 == 5 ? "LINESTRING" : "POLYGON";
        EXPECT_TRUE(features[i].second.starts_with(type) ||
                    features[i].second.starts_with(fmt::format("MULTI{}", type)))
            << features[i].first << ": " << features[i].second;
    }

    CTestMapDataBase back;
    back.SetProjection(EquirectangularProjection());
    ReadKmlInto(back, kml);
    ASSERT_EQ(back.objects.size(), placemarks.size());
    for (size_t i = 0; i < placemarks.size(); ++i) {
        EXPECT_EQ(NameOf(*back.objects[i]), placemarks[i].name);
        EXPECT_EQ(back.objects[i]->Type(), i % 6 == 5 ? MapObjectType::Line : MapObjectType::Polygon) << i;
    }
}
