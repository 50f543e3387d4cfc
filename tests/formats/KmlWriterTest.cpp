#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "DateLineMaps.h"
#include "ExternalTool.h"
#include "FormatTestSupport.h"
#include "KmlPolygonDocuments.h"
#include "base/OutputStream.h"
#include "formats/kml/KmlWriter.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr const char* kHead =
    "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'>\n"
    "<Document>\n";
constexpr const char* kTail = "</Document>\n</kml>\n";

std::unique_ptr<Projection> MercatorProjection() {
    return std::make_unique<Projection>(
        TProjectionUnits{0, 5},
        Text(u"+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +nadgrids=@null"));
}

std::string Kml(CMapDataBase& db) {
    MemoryOutputStream out;
    WriteKml(db, out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Longitude, latitude and 0 for each point of the contour (the first again at the end of
// a closed one), reversed when asked.
std::vector<double> Triples(const CMapDataBase& db, const MContour& contour, bool reversed = false) {
    std::vector<double> numbers;
    const size_t n = contour.PointCount();
    const size_t count = contour.Closed() ? n + 1 : n;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = reversed ? n - 1 - k % n : k % n;
        double lon, lat;
        db.MapUnitsToDegrees(PointFP(contour.Point(i).x, contour.Point(i).y), lon, lat);
        numbers.insert(numbers.end(), {lon, lat, 0.0});
    }
    return numbers;
}

struct TKmlWriterTest : ::testing::Test {
    CTestMapDataBase db;
    // Round degrees in the texts: 2^16 map units to the degree.
    TKmlWriterTest() { db.SetProjection(DegreeProjection(16)); }

    Point At(double lon, double lat) {
        Point p;
        db.DegreesToMapPoint(lon, lat, p);
        return p;
    }
    // A polygon object of the areas layer with the rings given in degrees, each closed.
    auto Area(uint64_t id, const std::vector<std::vector<PointFP>>& rings) {
        auto object =
            MakeBasicMapObject(db.LayerNamed(String(u"areas")), MapObjectType::Polygon, db.Projection(), id, 0);
        for (const auto& ring : rings) {
            Contour& contour = object->AppendContour();
            for (const PointFP& p : ring) contour.AppendPoint(OutlinePoint(At(p.x, p.y)));
            contour.SetClosed(true);
        }
        return object;
    }
    // Layers: roads (a line of three contours, the middle one empty), areas (a polygon
    // with a clockwise hole), pois (a point, a route point, an empty point and an array),
    // and a layer without objects.
    Contour Ring(std::initializer_list<Point> points, bool closed) {
        Contour contour;
        for (Point p : points) contour.AppendPoint(OutlinePoint(p));
        contour.SetClosed(closed);
        return contour;
    }
    void Fill() {
        auto line = MakeBasicMapObject(db.LayerNamed(String(u"roads")), MapObjectType::Line, db.Projection(), 41, 0);
        line->AppendContour(Ring({At(10.5, 51.25), At(10.75, 51.5)}, false));
        line->AppendContour();
        line->AppendContour(Ring({At(11, 52), At(11.5, 52.25), At(12, 52)}, false));
        line->SetStringAttributes(Text(u"A&B\0desc=d <x>\0ref=A'1\0=skipped", 31));
        line->SetFeatureInfo(FeatureInfo::ForSubType(7));
        db.Store(std::move(line));

        auto area = MakeBasicMapObject(db.LayerNamed(String(u"areas")), MapObjectType::Polygon, db.Projection(), 42, 0);
        area->AppendContour(Ring({At(0, 0), At(4, 0), At(4, 4), At(0, 4)}, true));
        area->AppendContour(Ring({At(1, 1), At(1, 2), At(2, 2)}, true));
        area->SetStringAttributes(Text(u"field"));
        db.Store(std::move(area));

        db.Add("pois", MapObjectType::Point, {At(-3.25, -0.5)}, u"hut", 43);
        MapObject& route = db.Add("pois", MapObjectType::Point, {At(1, 1)}, u"", 44);
        route.SetFeatureInfo(FeatureInfo::FromValue(FeatureInfo::DefaultRouteValue | (5u << 21)));
        db.Store(MakeBasicMapObject(db.LayerNamed(String(u"pois")), MapObjectType::Point, db.Projection(), 45, 0));
        auto array = MakeBasicArrayMapObject(db.LayerNamed(String(u"pois")), db.Projection(), 46, 0);
        array->AppendContour().AppendPoint(OutlinePoint(At(2, 2)));
        db.Store(std::move(array));
        db.LayerNamed(String(u"a<'b"));
    }
};

}  // namespace

TEST(KmlWriter, EmptyDataBaseWritesTheBareDocument) {
    CTestMapDataBase db;
    EXPECT_EQ(Kml(db), std::string(kHead) + kTail);
    db.SetDataSetName(String(u"Tom & Jerry"));
    const std::string kml = Kml(db);
    EXPECT_EQ(kml, std::string(kHead) + "<name>Tom &amp; Jerry</name>" + kTail);

    TScratchFolder folder;
    const std::string path = folder.Write("empty.kml", kml);
    RunTool({"xmllint", "--noout", path}, "");
    long featureCount = 0;
    EXPECT_TRUE(OgrFeatures(path, featureCount).empty());
    EXPECT_LE(featureCount, 0);
}

TEST_F(TKmlWriterTest, PlacemarksStylesAndExtendedData) {
    Fill();
    const std::string kml = Kml(db);
    SCOPED_TRACE(kml);
    EXPECT_TRUE(kml.starts_with(std::string(kHead) + "<Style id='roads'>\n"
                                                     "<LineStyle><color>80C0C0C0</color><width>2</width></LineStyle>\n"
                                                     "<PolyStyle><color>80808080</color></PolyStyle>\n</Style>\n"));
    EXPECT_TRUE(kml.ends_with(kTail));
    EXPECT_EQ(Count(kml, "<Style id="), 4u);
    EXPECT_NE(kml.find("<Style id='a&lt;&apos;b'>"), std::string::npos);
    // Two placemarks for the line: the empty contour counts in the Type text and the id.
    // KML's order: name, description, styleUrl, ExtendedData, the geometry.
    EXPECT_NE(kml.find("<Placemark>\n<name>A&amp;B</name>\n<description>d &lt;x&gt;</description>\n"
                       "<styleUrl>#roads</styleUrl>\n<ExtendedData>\n"
                       "<Data name='Type'><value>7</value></Data>\n"
                       "<Data name='ref'><value>A&apos;1</value></Data>\n</ExtendedData>\n"
                       "<LineString id='41'>\n<tessellate>1</tessellate><coordinates>10.5,51.25"),
              std::string::npos);
    EXPECT_NE(kml.find("<Data name='Type'><value>7-2</value></Data>"), std::string::npos);
    EXPECT_NE(kml.find("<LineString id='41-2'>"), std::string::npos);
    EXPECT_EQ(Count(kml, "<Placemark>"), 5u);
    // Both rings anticlockwise; the hole as an inner ring. The closed outer ring has its
    // first point again at the end.
    EXPECT_NE(kml.find("<Polygon id='42'>\n<outerBoundaryIs>\n<LinearRing>\n<coordinates>0,0,0 4,0,0 4,"),
              std::string::npos);
    EXPECT_NE(kml.find(",0 0,0,0 </coordinates>\n</LinearRing>\n</outerBoundaryIs>\n<innerBoundaryIs>\n"
                       "<LinearRing>\n<coordinates>2,2,0 1,2,0 1,1,0 2,2,0 </coordinates>\n</LinearRing>\n"
                       "</innerBoundaryIs>\n</Polygon>\n</Placemark>\n"),
              std::string::npos);
    // A route never gets a Type; an empty point and the array are left out.
    EXPECT_NE(kml.find("<styleUrl>#pois</styleUrl>\n<Point id='44'>\n<coordinates>1,1,0 </coordinates>\n</Point>\n"),
              std::string::npos);
    EXPECT_EQ(kml.find("id='45'"), std::string::npos);
    EXPECT_EQ(kml.find("id='46'"), std::string::npos);
}

TEST_F(TKmlWriterTest, PolygonsAreReadWholeByEveryReader) {
    // Each ring's role follows from what it lies in, whatever its direction or place in
    // the object: two islands (one with a lake), a pond drawn clockwise, a lake with an
    // island in it, a lake stored before its shore, and a lake touching its shore.
    const struct {
        const char16_t* name;
        std::vector<std::vector<PointFP>> rings;  // in degrees
        std::vector<size_t> ringsPerPolygon;      // as GDAL reads them
        double area;
    } cases[] = {
        {u"Two islands",
         {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
          {{0.25, 0.25}, {0.25, 0.5}, {0.5, 0.5}, {0.5, 0.25}},
          {{2, 0}, {3, 0}, {3, 1}, {2, 1}}},
         {2, 1},
         1.9375},
        {u"Clockwise pond", {{{5, 0}, {5, 1}, {6, 1}, {6, 0}}}, {1}, 1},
        {u"Island in a lake",
         {{{10, 0}, {10, 4}, {14, 4}, {14, 0}},
          {{11, 1}, {11, 3}, {13, 3}, {13, 1}},
          {{11.5, 1.5}, {11.5, 2.5}, {12.5, 2.5}, {12.5, 1.5}}},
         {2, 1},
         13},
        {u"Lake first", {{{21, 1}, {22, 1}, {22, 2}, {21, 2}}, {{20, 0}, {20, 3}, {23, 3}, {23, 0}}}, {2}, 8},
        // A hole along an edge of its shore would make the polygon invalid: the shore goes
        // round the lake instead.
        {u"Lake at the shore", {{{30, 0}, {32, 0}, {32, 2}, {30, 2}}, {{30, 0}, {31, 1}, {31, 0}}}, {1}, 3.5},
    };
    uint64_t id = 100;
    for (const auto& c : cases) {
        auto object = Area(++id, c.rings);
        object->SetStringAttributes(Text(c.name));
        db.Store(std::move(object));
    }
    const std::string kml = Kml(db);
    // KML's Polygon: one outer boundary, first.
    EXPECT_EQ(Count(kml, "<Polygon"), Count(kml, "<outerBoundaryIs>"));
    for (size_t at = kml.find("<Polygon"); at != std::string::npos; at = kml.find("<Polygon", at + 1))
        EXPECT_EQ(kml.compare(kml.find('\n', at) + 1, 17, "<outerBoundaryIs>"), 0) << kml.substr(at, 60);

    // The engine reads the same areas back: every place lies in an object as much as
    // before (even-odd over the object's rings), and each object has the rings written.
    CTestMapDataBase back;
    back.SetProjection(DegreeProjection(16));
    ReadKmlInto(back, kml);
    ASSERT_EQ(back.objects.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MapObject& before = *db.objects[i];
        const MapObject& after = *back.objects[i];
        EXPECT_EQ(after.Type(), MapObjectType::Polygon);
        EXPECT_EQ(after.StringAttributes().View(), before.StringAttributes().View());
        size_t rings = 0;
        for (const size_t count : cases[i].ringsPerPolygon) rings += count;
        EXPECT_EQ(after.ContourCount(), rings);
        const Rect bounds = before.Bounds();
        for (int32_t x = bounds.minX + 4096; x < bounds.maxX; x += 8192)
            for (int32_t y = bounds.minY + 4096; y < bounds.maxY; y += 8192)
                EXPECT_EQ(after.Contains(x, y), before.Contains(x, y)) << i << " " << x << " " << y;
    }

    // GDAL's two KML readers, on the document and on the one written from what was read.
    TScratchFolder folder;
    for (const std::string& path : {folder.Write("areas.kml", kml), folder.Write("again.kml", Kml(back))}) {
        for (const std::vector<std::string>& driver :
             {std::vector<std::string>{}, std::vector<std::string>{"--config", "GDAL_SKIP", "LIBKML"}}) {
            const auto features = OgrPolygonsByName(path, driver);
            ASSERT_EQ(features.size(), std::size(cases)) << path;
            for (size_t i = 0; i < std::size(cases); ++i) {
                const auto& [name, polygons] = features[i];
                EXPECT_EQ(String(name).View(), std::u16string_view(cases[i].name));
                std::vector<size_t> ringsPerPolygon;
                double area = 0;
                for (const auto& polygon : polygons) {
                    ringsPerPolygon.push_back(polygon.size());
                    for (size_t k = 0; k < polygon.size(); ++k) area += (k == 0 ? 1 : -1) * RingArea(polygon[k]);
                }
                EXPECT_EQ(ringsPerPolygon, cases[i].ringsPerPolygon) << name << " " << path << " " << driver.size();
                EXPECT_NEAR(area, cases[i].area, 1e-9) << name << " " << path << " " << driver.size();
            }
        }
    }
}

TEST_F(TKmlWriterTest, PolygonsAreWrittenAsTheValidAreaTheEngineFills) {
    // Rings that cross or touch themselves or each other, doubled rings and rings that
    // enclose nothing: every reader gets valid polygons of the area that the engine fills
    // by the even-odd rule, and no polygon for objects that fill nothing (their rings are
    // written as lines).
    const struct {
        const char16_t* name;
        std::vector<std::vector<PointFP>> rings;  // in degrees
        double area;                              // 0: no polygon is written
    } cases[] = {
        {u"One point", {{{1, 1}}}, 0},
        {u"Two points", {{{1, 1}, {2, 1}}}, 0},
        {u"Three points on a line", {{{1, 1}, {2, 2}, {3, 3}}}, 0},
        {u"Back to the start", {{{1, 1}, {2, 1}, {1, 1}}}, 0},
        {u"Point in a square", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}}}, 4},
        {u"Self-crossing ring", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 2},
        {u"Two identical rings", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}}, 0},
        {u"Hole sticking out", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{3, 1}, {5, 1}, {5, 2}, {3, 2}}}, 16},
        {u"Hole along the shore", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {1, 1}, {1, 0}}}, 3.5},
        {u"Ring touching itself", {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}}, 8},
        {u"Ring around a pond it touches",
         {{{0, 0}, {4, 0}, {4, 4}, {2, 4}, {3, 3}, {2, 2}, {1, 3}, {2, 4}, {0, 4}}},
         16 - 2},
        // A hole touching its shore at two points cuts the area in two, as do two holes in
        // a chain from one side of the shore to the other: written as two Polygons each.
        {u"Hole touching the shore twice",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 2}, {2, 0.5}, {4, 2}, {2, 3.5}}},
         10},
        {u"Two holes in a chain across",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{2, 0}, {2.5, 1}, {2, 2}, {1.5, 1}}, {{2, 2}, {2.5, 3}, {2, 4}, {1.5, 3}}},
         14},
    };
    uint64_t id = 200;
    for (const auto& c : cases) {
        auto object = Area(++id, c.rings);
        object->SetStringAttributes(Text(c.name));
        db.Store(std::move(object));
    }
    const std::string kml = Kml(db);

    // The engine reads back what it filled: the same places inside, no polygon for the
    // objects that filled nothing.
    CTestMapDataBase back;
    back.SetProjection(DegreeProjection(16));
    ReadKmlInto(back, kml);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MapObject& before = *db.objects[i];
        const MapObject* after = nullptr;
        for (const auto& object : back.objects)
            if (object->Type() == MapObjectType::Polygon &&
                object->StringAttributes().View() == before.StringAttributes().View())
                after = object.get();
        EXPECT_EQ(after != nullptr, cases[i].area != 0) << i;
        // Off the edges and diagonals of the cases.
        for (int32_t x = At(-1, 0).x + 4096; x < At(6, 0).x; x += 8192)
            for (int32_t y = At(0, -1).y + 2048; y < At(0, 6).y; y += 8192)
                EXPECT_EQ(after && after->Contains(x, y), before.Contains(x, y)) << i << " " << x << " " << y;
    }

    // GDAL's two KML readers find each placemark valid, with the area the engine fills.
    TScratchFolder folder;
    const std::string path = folder.Write("cases.kml", kml);
    for (const std::vector<std::string>& driver :
         {std::vector<std::string>{}, std::vector<std::string>{"--config", "GDAL_SKIP", "LIBKML"}}) {
        const std::vector<TOgrValidity> features = OgrValidity(path, driver);
        for (const auto& c : cases) {
            const std::string name = String(c.name).ToUtf8();
            const auto found =
                std::find_if(features.begin(), features.end(), [&](const TOgrValidity& f) { return f.name == name; });
            ASSERT_NE(found, features.end()) << name << " " << driver.size();
            EXPECT_EQ(found->valid, 1) << name << " " << driver.size();
            EXPECT_NEAR(found->area, c.area, 1e-9) << name << " " << driver.size();
        }
    }
}

TEST_F(TKmlWriterTest, PolygonsThatFillNothingAreWrittenAsTheirRings) {
    // Rings that fill nothing by the even-odd rule keep their placemark, with its name,
    // description, style and data in KML's order, and their rings as closed LineStrings (a
    // MultiGeometry of them when there are several); a ring whose points all lie at one
    // place is a Point. An object without points has nothing to write.
    const std::vector<PointFP> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const char* const squareText = "(0 0 0,2 0 0,2 2 0,0 2 0,0 0 0)";
    const struct {
        const char16_t* name;
        std::vector<std::vector<PointFP>> rings;  // in degrees
        std::string geometry;                     // as GDAL reads it; empty: not written
    } cases[] = {
        {u"Ring with its copy", {square, square}, fmt::format("MULTILINESTRING Z ({0},{0})", squareText)},
        {u"Bow tie with itself as inner ring",
         {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {{0, 2}, {2, 0}, {2, 2}, {0, 0}}},
         "MULTILINESTRING Z ((0 0 0,2 2 0,2 0 0,0 2 0,0 0 0),(0 2 0,2 0 0,2 2 0,0 0 0,0 2 0))"},
        {u"Zero-area ring", {{{1, 1}, {2, 2}, {3, 3}}}, "LINESTRING Z (1 1 0,2 2 0,3 3 0,1 1 0)"},
        {u"Several such rings",
         {square, {{1, 1}, {2, 2}, {3, 3}}, square, {{4, 4}, {5, 4}}},
         fmt::format("MULTILINESTRING Z ({0},(1 1 0,2 2 0,3 3 0,1 1 0),{0},(4 4 0,5 4 0,4 4 0))", squareText)},
        {u"One point", {{{1, 1}, {1, 1}}}, "POINT Z (1 1 0)"},
        {u"Rings and a point",
         {square, {{3, 3}}, square},
         fmt::format("GEOMETRYCOLLECTION Z (LINESTRING Z {0},POINT Z (3 3 0),LINESTRING Z {0})", squareText)},
        {u"No points", {{}}, ""},
    };
    uint64_t id = 300;
    for (const auto& c : cases) {
        auto object = Area(++id, c.rings);
        String attributes(c.name);
        attributes.Append(Text(u"\0desc=rings\0ref=r1", 18));
        object->SetStringAttributes(attributes);
        object->SetFeatureInfo(FeatureInfo::ForSubType(3));
        db.Store(std::move(object));
    }
    const std::string kml = Kml(db);
    SCOPED_TRACE(kml);
    EXPECT_NE(kml.find("<Placemark>\n<name>Ring with its copy</name>\n<description>rings</description>\n"
                       "<styleUrl>#areas</styleUrl>\n<ExtendedData>\n<Data name='Type'><value>3</value></Data>\n"
                       "<Data name='ref'><value>r1</value></Data>\n</ExtendedData>\n<MultiGeometry id='301'>\n"
                       "<LineString>\n<tessellate>1</tessellate><coordinates>0,0,0 2,0,0 2,2,0 0,2,0 0,0,0 "
                       "</coordinates>\n</LineString>\n<LineString>\n"),
              std::string::npos);
    EXPECT_NE(kml.find("<LineString id='303'>\n<tessellate>1</tessellate><coordinates>1,1,0 2,2,0 3,3,0 1,1,0 "
                       "</coordinates>\n</LineString>\n</Placemark>\n"),
              std::string::npos);
    EXPECT_NE(kml.find("<Point id='305'>\n<coordinates>1,1,0 </coordinates>\n</Point>\n</Placemark>\n"),
              std::string::npos);
    EXPECT_EQ(kml.find("id='307'"), std::string::npos);

    // GDAL's two KML readers: each placemark by its name, with its rings, valid.
    TScratchFolder folder;
    const std::string path = folder.Write("rings.kml", kml);
    for (const std::vector<std::string>& driver :
         {std::vector<std::string>{}, std::vector<std::string>{"--config", "GDAL_SKIP", "LIBKML"}}) {
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& c : cases)
            if (!c.geometry.empty()) expected.emplace_back(String(c.name).ToUtf8(), c.geometry);
        EXPECT_EQ(OgrGeometriesByName(path, driver), expected) << driver.size();
        for (const TOgrValidity& feature : OgrValidity(path, driver)) EXPECT_EQ(feature.valid, 1) << feature.name;
    }

    // The engine reads each back as a line of the rings, closed, with its name, attributes
    // and sub-type; a ring at one place as a point object of its own.
    CTestMapDataBase back;
    back.SetProjection(DegreeProjection(16));
    ReadKmlInto(back, kml);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MapObject& before = *db.objects[i];
        std::vector<std::vector<Point>> lines, points;
        for (size_t k = 0; k < before.ContourCount(); ++k) {
            std::vector<Point> ring = PointsOf(before, k);
            if (ring.empty()) continue;
            const bool atOnePlace = std::all_of(ring.begin(), ring.end(), [&](Point p) { return p == ring[0]; });
            if (atOnePlace) {
                points.push_back({ring[0]});
            } else {
                ring.push_back(ring[0]);
                lines.push_back(ring);
            }
        }
        size_t found = 0;
        for (const auto& object : back.objects) {
            if (object->StringAttributes().View() != before.StringAttributes().View()) continue;
            ++found;
            EXPECT_EQ(object->GetFeatureInfo(), before.GetFeatureInfo()) << i;
            ASSERT_NE(object->Type(), MapObjectType::Polygon) << i;
            const auto& expected = object->Type() == MapObjectType::Line ? lines : points;
            ASSERT_EQ(object->ContourCount(), expected.size()) << i;
            for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(PointsOf(*object, k), expected[k]) << i << " " << k;
        }
        EXPECT_EQ(found, size_t(!lines.empty()) + !points.empty()) << i;
    }
}

TEST_F(TKmlWriterTest, CrossingAndCrowdedRingsAreWrittenValid) {
    // Small versions of the documents whose rings cost the most to read and write back: a
    // jittered ring crossing itself, slanted teeth, islands and holes beside a comb, a comb
    // given twice, rough discs and overlapping squares (as Polygons, and as rings of one
    // Polygon). GDAL reads each written back as valid, with the area that the engine fills
    // by the even-odd rule (Clipper's even-odd area of the object read).
    using OrvalisTest::TKmlPolygonShape;
    using OrvalisTest::TKmlRingsLayout;
    const struct {
        TKmlPolygonShape shape;
        size_t n;
        TKmlRingsLayout layout;
    } documents[] = {
        {TKmlPolygonShape::kJitteredRing, 300, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kSlantedTeeth, 40, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kIslandsBesideComb, 40, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kHolesBesideComb, 40, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kCombTwice, 40, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kOverlappingDiscs, 400, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kOverlappingDiscs, 400, TKmlRingsLayout::kOnePolygon},
        {TKmlPolygonShape::kOverlappingSquares, 60, TKmlRingsLayout::kPolygons},
        {TKmlPolygonShape::kOverlappingSquares, 60, TKmlRingsLayout::kOnePolygon},
    };
    TScratchFolder folder;
    for (size_t d = 0; d < std::size(documents); ++d) {
        const auto& document = documents[d];
        CTestMapDataBase read;
        read.SetProjection(DegreeProjection(16));
        ReadKmlInto(read, OrvalisTest::KmlPolygonDocument(document.shape, document.n, document.layout));
        ASSERT_EQ(read.objects.size(), 1u) << d;
        const double area = ClipperEvenOddArea(*read.objects[0]) / 65536 / 65536;

        const std::vector<TOgrValidity> features = OgrValidity(folder.Write(fmt::format("d{}.kml", d), Kml(read)), {});
        ASSERT_EQ(features.size(), 1u) << d;
        EXPECT_EQ(features[0].valid, 1) << d;
        EXPECT_NEAR(features[0].area, area, 1e-6 * area) << d;
    }
}

TEST_F(TKmlWriterTest, RandomNestedRingsKeepTheirRoles) {
    // Rings that neither cross nor touch, nested up to four deep in the cells of a grid
    // inside one large ring, of 3 to 12 points, in either direction and in random order:
    // written as they are, each ring in its place.
    std::mt19937 random(20261217);
    std::vector<std::pair<std::vector<PointFP>, size_t>> rings{
        {{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, 0}};  // points in degrees, depth
    for (int cell = 0; cell < 25; ++cell) {
        const int depth = std::uniform_int_distribution<int>(0, 4)(random);
        double radius = 0.9;
        for (int d = 0; d < depth; ++d) {
            // Each ring lies within the circle inscribed in the ring around it.
            const int n = std::uniform_int_distribution<int>(3, 12)(random);
            const double turn = std::uniform_real_distribution<double>(0, 6.28)(random);
            const bool clockwise = std::bernoulli_distribution(0.5)(random);
            std::vector<PointFP> ring;
            for (int i = 0; i < n; ++i) {
                const double angle = turn + (clockwise ? -1 : 1) * 2 * std::numbers::pi * i / n;
                ring.push_back(PointFP(1 + 2 * (cell % 5) + radius * std::cos(angle),
                                       1 + 2 * (cell / 5) + radius * std::sin(angle)));
            }
            rings.emplace_back(ring, size_t(d + 1));
            radius *= 0.45;
        }
    }
    std::shuffle(rings.begin(), rings.end(), random);
    auto object = MakeBasicMapObject(db.LayerNamed(String(u"areas")), MapObjectType::Polygon, db.Projection(), 9, 0);
    double area = 0;  // the even-odd area in square degrees
    for (const auto& [ring, depth] : rings) {
        Contour& contour = object->AppendContour();
        for (const PointFP& p : ring) contour.AppendPoint(OutlinePoint(At(p.x, p.y)));
        contour.SetClosed(true);
        area += (depth % 2 == 0 ? 1 : -1) * std::abs(contour.Area()) / 65536 / 65536;
    }
    object->SetStringAttributes(Text(u"nested"));
    db.Store(std::move(object));
    const std::string kml = Kml(db);
    // One Polygon for each ring at an even depth.
    size_t outer = 0;
    for (const auto& ring : rings) outer += ring.second % 2 == 0;
    EXPECT_EQ(Count(kml, "<outerBoundaryIs>"), outer);
    EXPECT_EQ(Count(kml, "<innerBoundaryIs>"), rings.size() - outer);

    CTestMapDataBase back;
    back.SetProjection(DegreeProjection(16));
    ReadKmlInto(back, kml);
    ASSERT_EQ(back.objects.size(), 1u);
    EXPECT_EQ(back.objects[0]->ContourCount(), rings.size());
    for (int32_t x = At(-1.5, 0).x + 4096; x < At(11.5, 0).x; x += 8192)
        for (int32_t y = At(0, -1.5).y + 2048; y < At(0, 11.5).y; y += 8192)
            EXPECT_EQ(back.objects[0]->Contains(x, y), db.objects[0]->Contains(x, y)) << x << " " << y;

    TScratchFolder folder;
    const std::string path = folder.Write("nested.kml", kml);
    for (const std::vector<std::string>& driver :
         {std::vector<std::string>{}, std::vector<std::string>{"--config", "GDAL_SKIP", "LIBKML"}}) {
        const std::vector<TOgrValidity> features = OgrValidity(path, driver);
        ASSERT_EQ(features.size(), 1u) << driver.size();
        EXPECT_EQ(features[0].valid, 1) << driver.size();
        EXPECT_NEAR(features[0].area, area, 1e-6) << driver.size();
    }
}

TEST_F(TKmlWriterTest, PointObjectsOfSeveralPointsStayWhole) {
    auto points = MakeBasicMapObject(db.LayerNamed(String(u"pois")), MapObjectType::Point, db.Projection(), 5, 0);
    points->AppendContour().AppendPoint(OutlinePoint(At(1, 2)));
    points->AppendContour();
    points->AppendContour().AppendPoint(OutlinePoint(At(3, 4)));
    points->SetStringAttributes(Text(u"twin"));
    db.Store(std::move(points));
    const std::string kml = Kml(db);
    TScratchFolder folder;
    const std::string listing = RunTool({"ogrinfo", "-ro", "-al", folder.Write("points.kml", kml)}, "");
    EXPECT_NE(listing.find("MULTIPOINT Z ((1 2 0),(3 4 0))"), std::string::npos) << listing;
    CTestMapDataBase back;
    back.SetProjection(DegreeProjection(16));
    ReadKmlInto(back, kml);
    ASSERT_EQ(back.objects.size(), 1u);
    ASSERT_EQ(back.objects[0]->ContourCount(), 2u) << kml;
    EXPECT_EQ(PointsOf(*back.objects[0], 0), std::vector<Point>{At(1, 2)});
    EXPECT_EQ(PointsOf(*back.objects[0], 1), std::vector<Point>{At(3, 4)});
}

TEST_F(TKmlWriterTest, PositionsAtTheEdgesOfTheWorldStayInRange) {
    // Map points at +-180 degrees come back from map units a little beyond it in the
    // engine's own Web Mercator.
    TCylindricalProjectionParams params;
    params.units.mapUnitShift = 5;
    db.SetProjection(CreateMercatorProjection(params));
    db.Add("edges", MapObjectType::Line, {At(180, 85), At(-180, -85), At(179.9999999, 85)}, u"edge", 7);
    const std::string kml = Kml(db);
    const size_t start = kml.find("<coordinates>") + 13;
    std::vector<double> numbers;
    for (const char* p = kml.data() + start; *p != '<';) {
        double v = 0;
        const auto [next, error] = std::from_chars(p, kml.data() + kml.size(), v);
        ASSERT_TRUE(error == std::errc()) << kml;
        numbers.push_back(v);
        p = next + 1;  // the comma or space after the number
    }
    ASSERT_EQ(numbers.size(), 9u) << kml;
    for (size_t i = 0; i < numbers.size(); i += 3) {
        EXPECT_TRUE(numbers[i] >= -180 && numbers[i] <= 180) << numbers[i];
        EXPECT_TRUE(numbers[i + 1] >= -90 && numbers[i + 1] <= 90) << numbers[i + 1];
    }
}

namespace {

// Points at or beside the date line and a line along them, written and read by GDAL and
// the engine.
void ExpectSidesOfTheDateLineKept(const String& name, std::span<const double[2]> dateLinePlaces) {
    CTestMapDataBase map;
    map.SetProjection(std::make_unique<Projection>(TProjectionUnits{0, 5}, name));
    std::vector<Point> places;
    for (const auto& place : dateLinePlaces) {
        Point p;
        map.DegreesToMapPoint(place[0], place[1], p);
        places.push_back(p);
        map.Add("points", MapObjectType::Point, {p});
    }
    auto line = MakeBasicMapObject(map.LayerNamed(String(u"lines")), MapObjectType::Line, map.Projection(), 99, 0);
    Contour& contour = line->AppendContour();
    for (Point p : places) contour.AppendPoint(OutlinePoint(p));
    map.Store(std::move(line));
    std::string kml;
    ASSERT_NO_THROW(kml = Kml(map));

    // GDAL: every position in range, on its side, at its latitude, the line in order.
    TScratchFolder folder;
    long featureCount = 0;
    const std::vector<TOgrFeature> features = OgrFeatures(folder.Write("edges.kml", kml), featureCount);
    ASSERT_EQ(features.size(), dateLinePlaces.size() + 1) << kml;
    for (size_t i = 0; i < features.size(); ++i) {
        const bool isLine = i == dateLinePlaces.size();
        ASSERT_EQ(features[i].numbers.size(), isLine ? 3 * places.size() : 3) << kml;
        for (size_t k = 0; k < features[i].numbers.size() / 3; ++k) {
            const auto& place = dateLinePlaces[isLine ? k : i];
            const double lon = features[i].numbers[3 * k], lat = features[i].numbers[3 * k + 1];
            EXPECT_TRUE(OnSideOfDateLine(lon, place[0])) << i << " " << k << " " << lon << "\n" << kml;
            // PROJ's inverse of Robinson is off by up to 2e-6 degree.
            EXPECT_NEAR(lat, place[1], 1e-5) << i << " " << k;
        }
    }

    // The engine reads each point back where it was (within an eighth of a metre).
    CTestMapDataBase back;
    back.SetProjection(std::make_unique<Projection>(TProjectionUnits{0, 5}, name));
    ReadKmlInto(back, kml);
    ASSERT_EQ(back.objects.size(), dateLinePlaces.size() + 1);
    for (size_t i = 0; i < back.objects.size(); ++i) {
        const std::vector<Point> read = PointsOf(*back.objects[i]);
        const std::vector<Point> written = PointsOf(*map.objects[i]);
        ASSERT_EQ(read.size(), written.size()) << i;
        for (size_t k = 0; k < read.size(); ++k) {
            EXPECT_LE(std::abs(int64_t(read[k].x) - written[k].x), 4) << i << " " << k << " " << read[k].x;
            EXPECT_LE(std::abs(int64_t(read[k].y) - written[k].y), 4) << i << " " << k << " " << read[k].y;
        }
    }
}

}  // namespace

TEST(KmlWriter, PositionsKeepTheirSideOfTheDateLine) {
    for (const char16_t* definition : kDateLineMaps) {
        const String name(definition);
        SCOPED_TRACE(name.ToUtf8());
        ExpectSidesOfTheDateLineKept(name, kDateLinePlaces);
    }
}

// Where the date line runs through the map, positions beside it are written at their
// longitudes, not moved across it to 180 or -180.
TEST(KmlWriter, PositionsBesideTheDateLineKeepTheirLongitudes) {
    for (const char16_t* definition : kMapsAcrossTheDateLine) {
        const String name(definition);
        SCOPED_TRACE(name.ToUtf8());
        ExpectSidesOfTheDateLineKept(name, kPlacesBesideTheDateLine);
    }
}

TEST_F(TKmlWriterTest, OutsideToolsReadTheDocument) {
    db.SetProjection(MercatorProjection());
    Fill();
    db.SetDataSetName(String(u"sample"));
    TScratchFolder folder;
    const std::string path = folder.Write("sample.kml", Kml(db));
    RunTool({"xmllint", "--noout", path}, "");

    long featureCount = 0;
    const std::vector<TOgrFeature> features = OgrFeatures(path, featureCount);
    EXPECT_EQ(featureCount, 5);
    ASSERT_EQ(features.size(), 5u);
    const MapObject& line = *db.objects[0];
    const MapObject& area = *db.objects[1];
    const struct {
        const char* type;
        std::vector<double> numbers;
    } expected[] = {
        {"LINESTRING", Triples(db, line.Contour(0))},
        {"LINESTRING", Triples(db, line.Contour(2))},
        {"POLYGON",
         [&] {
             std::vector<double> v = Triples(db, area.Contour(0));
             std::vector<double> hole = Triples(db, area.Contour(1), true);
             v.insert(v.end(), hole.begin(), hole.end());
             return v;
         }()},
        {"POINT", Triples(db, db.objects[2]->Contour(0))},
        {"POINT", Triples(db, db.objects[3]->Contour(0))},
    };
    for (size_t i = 0; i < features.size(); ++i) {
        EXPECT_EQ(features[i].type, expected[i].type) << i;
        ASSERT_EQ(features[i].numbers.size(), expected[i].numbers.size()) << i;
        for (size_t k = 0; k < features[i].numbers.size(); ++k)
            EXPECT_NEAR(features[i].numbers[k], expected[i].numbers[k], 1e-9) << i << " " << k;
    }
}

TEST_F(TKmlWriterTest, ReadingBackGivesTheSameObjects) {
    db.SetProjection(MercatorProjection());
    Fill();
    CTestMapDataBase back;
    back.SetProjection(MercatorProjection());
    ReadKmlInto(back, Kml(db));
    ASSERT_EQ(back.objects.size(), 5u);
    // The line's contours come back as two lines, with the sub-type on the first and the
    // Type text "7-2" as an attribute of the second.
    const MapObject& first = *back.objects[0];
    EXPECT_EQ(first.LayerNameText().View(), u"roads");
    EXPECT_EQ(first.StringAttributes().View(), std::u16string_view(u"A&B\0desc=d <x>\0ref=A'1", 22));
    EXPECT_EQ(first.GetFeatureInfo(), FeatureInfo::ForSubType(7));
    EXPECT_EQ(PointsOf(first), PointsOf(*db.objects[0], 0));
    EXPECT_EQ(back.objects[1]->StringAttributes().View(),
              std::u16string_view(u"A&B\0desc=d <x>\0Type=7-2\0ref=A'1", 31));
    EXPECT_EQ(PointsOf(*back.objects[1]), PointsOf(*db.objects[0], 2));

    const MapObject& area = *back.objects[2];
    EXPECT_EQ(area.Type(), MapObjectType::Polygon);
    ASSERT_EQ(area.ContourCount(), 2u);
    // The rings are read closed, with the repeated point; the hole is clockwise again.
    std::vector<Point> outer = PointsOf(*db.objects[1], 0);
    outer.push_back(outer.front());
    EXPECT_EQ(PointsOf(area, 0), outer);
    // The hole was written reversed from its last point and is reversed again.
    const std::vector<Point> hole = PointsOf(*db.objects[1], 1);
    EXPECT_EQ(PointsOf(area, 1), (std::vector<Point>{hole[2], hole[0], hole[1], hole[2]}));

    EXPECT_EQ(back.objects[3]->StringAttributes().View(), u"hut");
    EXPECT_EQ(PointsOf(*back.objects[3]), PointsOf(*db.objects[2]));
    EXPECT_EQ(back.objects[4]->LayerNameText().View(), u"pois");
    EXPECT_EQ(back.objects[4]->GetFeatureInfo(), FeatureInfo());
}
