#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FormatTestSupport.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr int32_t kUnit = 65536;  // map units to the degree

Point Degrees(double lon, double lat) { return Point(Round(lon * kUnit), Round(lat * kUnit)); }

std::string Document(const std::string& body) {
    return "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>" + body +
           "</Document></kml>";
}

std::string Placemark(const std::string& inner, const std::string& geometry = "<Point><coordinates>1,2</coordinates></Point>") {
    return "<Placemark>" + inner + geometry + "</Placemark>";
}

struct TKmlTest : ::testing::Test {
    CTestMapDataBase db;
    TKmlTest() { db.SetProjection(DegreeProjection(16)); }
    uint32_t Read(const std::string& kml) {
        return CodeOf([&] { ReadKmlInto(db, kml); });
    }
    std::u16string Attributes(size_t i) const { return std::u16string(db.objects.at(i)->StringAttributes().View()); }
    std::u16string Layer(size_t i) const { return std::u16string(db.objects.at(i)->LayerNameText().View()); }
};

}  // namespace

TEST_F(TKmlTest, PlacemarksBecomeObjectsWithLayerLabelAttributesAndSubType) {
    const std::string kml = Document(
        "<name>set</name><Style id='roads'><LineStyle><color>ff0000ff</color></LineStyle></Style>"
        "<Folder><name>folder</name><Folder>"
        "<Placemark><styleUrl>#roads</styleUrl><name>Main &amp; High</name><description>two words</description>"
        "<ExtendedData><Data name='ref'><value>A1</value></Data><Data name='Type'><value>12</value></Data>"
        "<Data name='lanes'><value>2</value></Data></ExtendedData>"
        "<LineString><tessellate>1</tessellate><coordinates>\n  10.5,51.25,0 10.6,51.3,0\n</coordinates></LineString>"
        "</Placemark></Folder></Folder>"
        "<Placemark><name>pin</name><Point><coordinates>-3.25,-0.5</coordinates></Point></Placemark>");
    ASSERT_EQ(Read(kml), 0u);
    ASSERT_EQ(db.objects.size(), 2u);

    const MapObject& road = *db.objects[0];
    EXPECT_EQ(road.Type(), MapObjectType::Line);
    EXPECT_EQ(Layer(0), u"roads");
    EXPECT_EQ(Attributes(0), std::u16string(u"Main & High\0desc=two words\0ref=A1\0lanes=2", 41));
    EXPECT_EQ(road.GetFeatureInfo().Value(), FeatureInfo::DefaultValue | (12u << 21));
    EXPECT_EQ(PointsOf(road), (std::vector<Point>{Degrees(10.5, 51.25), Degrees(10.6, 51.3)}));
    EXPECT_FALSE(road.Contour(0).Closed());

    // No styleUrl: the layer of the placemark before it.
    EXPECT_EQ(Layer(1), u"roads");
    EXPECT_EQ(db.objects[1]->Type(), MapObjectType::Point);
    EXPECT_EQ(Attributes(1), u"pin");
    EXPECT_EQ(db.objects[1]->GetFeatureInfo().Value(), FeatureInfo::DefaultValue);
    EXPECT_EQ(PointsOf(*db.objects[1]), std::vector<Point>{Degrees(-3.25, -0.5)});
}

TEST_F(TKmlTest, StyleUrlNamesTheLayer) {
    const struct {
        const char* styleUrl;
        std::u16string layer;
    } cases[] = {
        {"#roads", u"roads"},
        {"#", u""},
        {"roads", u""},
        {"#ylw-pushpin", u"pushpin"},
        {"ylw-pushpin", u"pushpin"},
        {"http://maps.example/pal.kml#ylw-pushpin", u"pushpin"},
        {"#a&lt;b", u"a<b"},
    };
    std::string body;
    for (const auto& c : cases) body += Placemark(std::string("<styleUrl>") + c.styleUrl + "</styleUrl>");
    ASSERT_EQ(Read(Document(body)), 0u);
    ASSERT_EQ(db.objects.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Layer(i), cases[i].layer) << cases[i].styleUrl;

    // A styleUrl outside a placemark (as in a StyleMap) changes nothing.
    db.objects.clear();
    ASSERT_EQ(Read(Document(Placemark("<styleUrl>#first</styleUrl>") +
                            "<StyleMap><Pair><styleUrl>#other</styleUrl></Pair></StyleMap>" + Placemark(""))),
              0u);
    EXPECT_EQ(Layer(1), u"first");
}

TEST_F(TKmlTest, LabelsDescriptionsAndData) {
    const struct {
        std::string inner;
        std::u16string attributes;
        uint32_t subType;
    } cases[] = {
        {"<name>only</name>", u"only", 0},
        {"<description>d</description>", std::u16string(u"\0desc=d", 7), 0},
        {"", u"", 0},
        // Markup inside a text element is skipped; its text is kept.
        {"<name>a<b>c</b>d</name>", u"acd", 0},
        {"<ExtendedData><Data name='Type'><value>2047</value></Data></ExtendedData>", u"", 2047},
        {"<ExtendedData><Data name='Type'><value>12-1</value></Data></ExtendedData>",
         std::u16string(u"\0Type=12-1", 10), 0},
        {"<ExtendedData><Data name='Type'><value>-5</value></Data></ExtendedData>",
         std::u16string(u"\0Type=-5", 8), 0},
        {"<ExtendedData><Data name='Type'><value>2048</value></Data></ExtendedData>",
         std::u16string(u"\0Type=2048", 10), 0},
        {"<ExtendedData><Data name='Type'><value>4294967308</value></Data></ExtendedData>",
         std::u16string(u"\0Type=4294967308", 16), 0},
        // A Data element without a value repeats the value before it; without a name it adds nothing.
        {"<ExtendedData><Data name='a'><value>v</value></Data><Data name='b'/><Data><value>w</value></Data>"
         "</ExtendedData>",
         std::u16string(u"\0a=v\0b=v", 8), 0},
    };
    std::string body;
    for (const auto& c : cases) body += Placemark(c.inner);
    ASSERT_EQ(Read(Document(body)), 0u);
    ASSERT_EQ(db.objects.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Attributes(i), cases[i].attributes) << cases[i].inner;
        EXPECT_EQ(db.objects[i]->GetFeatureInfo().SubType(), cases[i].subType) << cases[i].inner;
    }
}

TEST_F(TKmlTest, CoordinatesAndRings) {
    ASSERT_EQ(Read(Document(
                  // An altitude and anything after it in the tuple are skipped.
                  Placemark("", "<LineString><coordinates>10.5,51.25,, 1e0,+2.5e-1,7,8\t</coordinates></LineString>") +
                  // Clockwise outer ring, clockwise hole, anticlockwise hole.
                  Placemark("", "<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 0,4 4,4 4,0 0,0"
                                "</coordinates></LinearRing></outerBoundaryIs>"
                                "<innerBoundaryIs><LinearRing><coordinates>1,1 1,2 2,2 1,1</coordinates>"
                                "</LinearRing></innerBoundaryIs>"
                                "<innerBoundaryIs><LinearRing><coordinates>3,1 3,2 2,2 3,1</coordinates>"
                                "</LinearRing></innerBoundaryIs></Polygon>") +
                  // Coordinates outside a geometry element are skipped.
                  "<coordinates>9,9</coordinates>" + Placemark("<coordinates>8,8</coordinates>"))),
              0u);
    ASSERT_EQ(db.objects.size(), 3u);
    EXPECT_EQ(PointsOf(*db.objects[0]), (std::vector<Point>{Degrees(10.5, 51.25), Degrees(1, 0.25)}));

    const MapObject& polygon = *db.objects[1];
    EXPECT_EQ(polygon.Type(), MapObjectType::Polygon);
    ASSERT_EQ(polygon.ContourCount(), 3u);
    // The repeated first point stays; the contour is closed besides.
    EXPECT_EQ(PointsOf(polygon, 0), (std::vector<Point>{Degrees(0, 0), Degrees(4, 0), Degrees(4, 4), Degrees(0, 4),
                                                        Degrees(0, 0)}));
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(polygon.Contour(i).Closed());
    EXPECT_GT(polygon.Contour(0).Area(), 0);
    EXPECT_EQ(PointsOf(polygon, 1), (std::vector<Point>{Degrees(1, 1), Degrees(1, 2), Degrees(2, 2), Degrees(1, 1)}));
    EXPECT_LT(polygon.Contour(1).Area(), 0);
    EXPECT_EQ(PointsOf(polygon, 2), (std::vector<Point>{Degrees(3, 1), Degrees(2, 2), Degrees(3, 2), Degrees(3, 1)}));
    EXPECT_LT(polygon.Contour(2).Area(), 0);

    EXPECT_EQ(PointsOf(*db.objects[2]), std::vector<Point>{Degrees(1, 2)});
}

TEST_F(TKmlTest, MultiGeometryGivesOneObjectPerKind) {
    const std::string ring = "<LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing>";
    const std::string islands = "<Polygon><outerBoundaryIs>" + ring + "</outerBoundaryIs></Polygon>"
                                "<Polygon><outerBoundaryIs><LinearRing><coordinates>2,0 3,0 3,1 2,0</coordinates>"
                                "</LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>"
                                "2.5,0.25 2.75,0.25 2.75,0.5 2.5,0.25</coordinates></LinearRing></innerBoundaryIs>"
                                "</Polygon>";
    ASSERT_EQ(Read(Document(Placemark("<name>mixed</name>",
                                      "<MultiGeometry><Point><coordinates>5,5</coordinates></Point>"
                                      "<LineString><coordinates>6,6 7,7</coordinates></LineString>"
                                      "<Point><coordinates>8,8</coordinates></Point></MultiGeometry>") +
                            Placemark("<name>islands</name>", "<MultiGeometry>" + islands + "</MultiGeometry>"))),
              0u);
    // Kinds in the order they first appear, each with the placemark's label.
    const struct {
        MapObjectType type;
        std::u16string label;
        size_t contours;
    } expected[] = {
        {MapObjectType::Point, u"mixed", 2},
        {MapObjectType::Line, u"mixed", 1},
        {MapObjectType::Polygon, u"islands", 3},
    };
    ASSERT_EQ(db.objects.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(db.objects[i]->Type(), expected[i].type) << i;
        EXPECT_EQ(Attributes(i), expected[i].label) << i;
        EXPECT_EQ(db.objects[i]->ContourCount(), expected[i].contours) << i;
    }
    EXPECT_EQ(PointsOf(*db.objects[0], 1), std::vector<Point>{Degrees(8, 8)});
    EXPECT_EQ(PointsOf(*db.objects[1]), (std::vector<Point>{Degrees(6, 6), Degrees(7, 7)}));
    // Outer rings anticlockwise, the hole clockwise.
    EXPECT_GT(db.objects[2]->Contour(0).Area(), 0);
    EXPECT_GT(db.objects[2]->Contour(1).Area(), 0);
    EXPECT_LT(db.objects[2]->Contour(2).Area(), 0);
}

namespace {

using TDegreeRing = std::vector<PointFP>;

// A Polygon element of the rings (in degrees, each written closed), the first the outer one.
std::string KmlPolygon(const std::vector<TDegreeRing>& rings) {
    std::string kml = "<Polygon>";
    for (size_t k = 0; k < rings.size(); ++k) {
        const char* boundary = k == 0 ? "outerBoundaryIs" : "innerBoundaryIs";
        kml += std::string("<") + boundary + "><LinearRing><coordinates>";
        for (size_t i = 0; i <= rings[k].size(); ++i) {
            const PointFP& p = rings[k][i % rings[k].size()];
            kml += fmt::format("{},{} ", p.x, p.y);
        }
        kml += std::string("</coordinates></LinearRing></") + boundary + ">";
    }
    return kml + "</Polygon>";
}

TDegreeRing Square(double minX, double minY, double maxX, double maxY, bool clockwise = false) {
    if (clockwise) return {{minX, minY}, {minX, maxY}, {maxX, maxY}, {maxX, minY}};
    return {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
}

// The area in square degrees that the engine fills for an object (even-odd over its
// rings), counted at the centres of cells of an eighth of a degree: exact for rings on
// that grid.
double FilledArea(const MapObject& object) {
    constexpr int32_t kCell = kUnit / 8;
    const Rect b = object.Bounds();
    int64_t inside = 0;
    for (int32_t x = b.minX / kCell * kCell + kCell / 2; x < b.maxX; x += kCell)
        for (int32_t y = b.minY / kCell * kCell + kCell / 2; y < b.maxY; y += kCell) inside += object.Contains(x, y);
    return double(inside) / 64;
}

}  // namespace

TEST_F(TKmlTest, PolygonsOfAMultiGeometryFillTheirUnion) {
    const struct {
        const char* name;
        std::vector<std::vector<TDegreeRing>> polygons;
        double area;        // in square degrees, filled by GDAL and the engine
        std::string rings;  // of the union, each '+' anticlockwise or '-' clockwise; empty: as written
        std::vector<size_t> kept = {};  // the Polygons whose rings come as written before the union's
    } cases[] = {
        {"nested", {{Square(0, 0, 10, 10)}, {Square(4, 4, 6, 6)}}, 100, "+"},
        {"overlapping", {{Square(20, 0, 24, 4)}, {Square(22, 2, 26, 6)}}, 28, "+"},
        {"twice", {{Square(30, 0, 32, 2)}, {Square(30, 0, 32, 2)}}, 4, "+"},
        {"over a hole", {{Square(40, 0, 50, 10), Square(44, 4, 46, 6, true)}, {Square(43, 3, 47, 7)}}, 100, "+"},
        {"partly over a hole", {{Square(60, 0, 70, 10), Square(62, 2, 68, 8, true)}, {Square(61, 1, 65, 5)}}, 73, "+-"},
        // An island apart keeps its ring, in front of the union of the others.
        {"beside overlapping ones",
         {{Square(110, 0, 112, 2)}, {Square(114, 0, 118, 4)}, {Square(116, 2, 120, 6)}},
         32,
         "+",
         {0}},
        // So do Polygons that meet or lie in no other: an island given from a corner other
        // than its lowest, with a point in the middle of a side (which the union would leave
        // out), a frame round a hole and an island in the hole.
        {"apart from overlapping ones",
         {{{{123, 2}, {121, 2}, {121, 1}, {121, 0}, {123, 0}}},
          {Square(130, 0, 136, 6), Square(132, 2, 134, 4, true)},
          {Square(132.5, 2.5, 133.5, 3.5)},
          {Square(140, 0, 144, 4)},
          {Square(142, 2, 146, 6)}},
         65,
         "+",
         {0, 1, 2}},
        // An island in a frame's hole keeps its ring when a square beside the frame shares
        // part of its edge: only the frame and the square meet.
        {"island in a frame beside a square",
         {{Square(150, 0, 160, 10), Square(152, 2, 158, 8, true)}, {Square(154, 4, 155, 5)}, {Square(146, 2, 150, 4)}},
         73,
         "+-",
         {1}},
        // Polygons apart, as the writer writes islands, and an island in a lake.
        {"islands", {{Square(80, 0, 81, 1), Square(80.25, 0.25, 80.5, 0.5, true)}, {Square(82, 0, 83, 1)}}, 1.9375, ""},
        {"island in a lake",
         {{Square(90, 0, 94, 4), Square(91, 1, 93, 3, true)}, {Square(91.5, 1.5, 92.5, 2.5)}},
         13,
         ""},
        // Polygons sharing an edge are one area whose outline is the union's, drawn without a
        // seam.
        {"side by side", {{Square(100, 0, 102, 2)}, {Square(102, 0, 104, 2)}}, 8, "+"},
    };
    std::string body;
    for (const auto& c : cases) {
        std::string polygons;
        for (const auto& polygon : c.polygons) polygons += KmlPolygon(polygon);
        body +=
            Placemark(std::string("<name>") + c.name + "</name>", "<MultiGeometry>" + polygons + "</MultiGeometry>");
    }
    const std::string kml = Document(body);
    TScratchFolder folder;
    const std::map<std::string, double> gdal = GdalUnionAreas(folder.Write("multi.kml", kml));
    ASSERT_EQ(Read(kml), 0u);
    ASSERT_EQ(db.objects.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const MapObject& object = *db.objects[i];
        EXPECT_NEAR(gdal.at(c.name), c.area, 1e-9) << c.name;
        EXPECT_EQ(FilledArea(object), c.area) << c.name;
        // The rings as written, in order: those of the Polygons kept, or all.
        std::vector<size_t> asWritten = c.kept;
        if (c.rings.empty())
            for (size_t p = 0; p < c.polygons.size(); ++p) asWritten.push_back(p);
        size_t k = 0;
        for (const size_t p : asWritten) {
            for (const TDegreeRing& ring : c.polygons[p]) {
                std::vector<Point> points;
                for (size_t j = 0; j <= ring.size(); ++j)
                    points.push_back(Degrees(ring[j % ring.size()].x, ring[j % ring.size()].y));
                ASSERT_LT(k, object.ContourCount()) << c.name;
                EXPECT_EQ(PointsOf(object, k++), points) << c.name;
            }
        }
        if (c.rings.empty()) {
            EXPECT_EQ(object.ContourCount(), k) << c.name;
            continue;
        }
        // The union's rings after them: outer rings anticlockwise, holes clockwise.
        std::string rings;
        for (; k < object.ContourCount(); ++k) {
            EXPECT_TRUE(object.Contour(k).Closed()) << c.name;
            rings += object.Contour(k).Area() > 0 ? '+' : '-';
        }
        EXPECT_EQ(rings, c.rings) << c.name;
    }
}

TEST_F(TKmlTest, PolygonsCrossingAllOverFillTheirUnion) {
    // Two combs, one's teeth across the other's: their union, taken whatever the rings do,
    // fills where the teeth cross (the even-odd rule over both combs' rings would leave those
    // squares empty) and leaves a hole where neither reaches. A point in the middle of each
    // square the teeth make is filled as the combs cover it.
    constexpr int32_t kTeeth = 100;
    std::vector<TDegreeRing> combs(2);
    for (int32_t i = 0; i < kTeeth; ++i) {
        const double a = 10.0 * i / kTeeth, b = a + 5.0 / kTeeth;
        for (const PointFP& p : {PointFP(-0.5, a), PointFP(10, a), PointFP(10, b), PointFP(-0.5, b)})
            combs[0].push_back(p);
        for (const PointFP& p : {PointFP(b, -0.5), PointFP(b, 10), PointFP(a, 10), PointFP(a, -0.5)})
            combs[1].push_back(p);
    }
    combs[0].push_back({-1, 10});
    combs[0].insert(combs[0].begin(), PointFP(-1, 0));
    combs[1].push_back({0, -1});
    combs[1].insert(combs[1].begin(), PointFP(10, -1));
    ASSERT_EQ(Read(Document(Placemark(
                  "", "<MultiGeometry>" + KmlPolygon({combs[0]}) + KmlPolygon({combs[1]}) + "</MultiGeometry>"))),
              0u);
    ASSERT_EQ(db.objects.size(), 1u);
    const MapObject& united = *db.objects[0];
    EXPECT_GT(united.ContourCount(), size_t(kTeeth));  // the union's holes
    int wrong = 0;
    for (int32_t i = 0; i < kTeeth; i += 13) {
        for (int32_t j = 0; j < kTeeth; j += 11) {
            for (const bool inRow : {true, false}) {
                for (const bool inColumn : {true, false}) {
                    // Quarter points: inside a tooth, or inside the gap after it.
                    const double x = 10.0 * (j + (inColumn ? 0.25 : 0.75)) / kTeeth;
                    const double y = 10.0 * (i + (inRow ? 0.25 : 0.75)) / kTeeth;
                    const Point p = Degrees(x, y);
                    wrong += united.Contains(p.x, p.y) != (inRow || inColumn);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TKmlTest, BadDocumentsFailAndKeepWhatWasAdded) {
    const auto xmlKind0 = [](uint32_t code) { return (code & 0xFF000000u) == ErrorCode::XmlFirst; };
    constexpr uint32_t kBad = 2;  // bad coordinates, at some place
    const struct {
        std::string kml;
        uint32_t code;  // 1: the XML code of a semantic error
    } cases[] = {
        {"<kml><kml/></kml>", 1},
        {Document("<Document/>"), 1},
        {Document("<Style><Style/></Style>"), 1},
        {Document("<Placemark><Placemark/></Placemark>"), 1},
        {Document("<ExtendedData/>"), 1},
        {Document(Placemark("<ExtendedData><ExtendedData/></ExtendedData>")), 1},
        {Document(Placemark("<Data name='a'/>")), 1},
        {Document(Placemark("<ExtendedData><Data><Data/></Data></ExtendedData>")), 1},
        {Document("<Point/>"), 1},
        {Document(Placemark("", "<Point><Point/></Point>")), 1},
        {Document(Placemark("", "<Polygon><Point><coordinates>1,1</coordinates></Point></Polygon>")), 1},
        {Document(Placemark("", "<LineString><outerBoundaryIs/></LineString>")), 1},
        {Document(Placemark("", "<Polygon><outerBoundaryIs><innerBoundaryIs/></outerBoundaryIs></Polygon>")), 1},
        {Document(Placemark("", "<Polygon><LinearRing/></Polygon>")), 1},
        {Document(Placemark("",
                            "<Polygon><outerBoundaryIs><LinearRing><LinearRing/></LinearRing>"
                            "</outerBoundaryIs></Polygon>")),
         1},
        // Coordinates that are not finite numbers or leave the map's range.
        {Document(Placemark("", "<Point><coordinates>nan,1</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>1,-inf</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>0x10,1</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>1e999,1</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>40000,1</coordinates></Point>")), kBad},
        // Values that are not numbers, or are missing; white space ends a tuple (KML has
        // none inside one), so "10.5, 51.25" is a longitude without a latitude.
        {Document(Placemark("", "<Point><coordinates>abc,def</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>,,</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>1</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>1,</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>12abc,3</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>3,-.</coordinates></Point>")), kBad},
        {Document(Placemark("", "<Point><coordinates>10.5, 51.25</coordinates></Point>")), kBad},
        {Document(Placemark("", "<LineString><coordinates>1,2 x,y</coordinates></LineString>")), kBad},
        {Document(Placemark("",
                            "<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 ,,"
                            "</coordinates></LinearRing></outerBoundaryIs></Polygon>")),
         kBad},
        {Document(Placemark("<name>no geometry</name>", "")), ErrorCode::Unimplemented},
        {Document(Placemark("", "<Point><coordinates> </coordinates></Point>")), ErrorCode::InvalidArgument},
        {Document(Placemark("", "<Point></Point>")), ErrorCode::InvalidArgument},
        {"<kml><Document>", 0},  // malformed XML: some XML code
    };
    for (const auto& c : cases) {
        db.objects.clear();
        const std::string kml = Document(Placemark("<name>before</name>")) ;
        ASSERT_EQ(Read(kml), 0u);
        const uint32_t code = Read(c.kml);
        if (c.code == 1)
            EXPECT_EQ(code & 0xFF000000u, ErrorCode::XmlFirst) << c.kml;
        else if (c.code == kBad)
            EXPECT_EQ(code & 0xFF000000u, ErrorCode::BadCoordinates) << c.kml;
        else if (c.code == 0)
            EXPECT_TRUE(code >= ErrorCode::XmlFirst && code <= ErrorCode::XmlLast && !xmlKind0(code)) << c.kml;
        else
            EXPECT_EQ(code, c.code) << c.kml;
        EXPECT_EQ(db.objects.size(), 1u) << c.kml;
    }
}

// Bad coordinates are reported as coordinates, at the place of their tuple in the document:
// the line, and the column in characters from the line's start, as an XML error gives them.
TEST_F(TKmlTest, BadCoordinatesAreReportedAtTheirTuple) {
    const struct {
        std::string geometry;
        std::string bad;  // the bad tuple, whose first appearance in the document is the place
    } cases[] = {
        {"<Point><coordinates>abc,def</coordinates></Point>", "abc,def"},
        {"<LineString><coordinates>\n  1,2 3,4\n  5,6 7,x 9,9\n</coordinates></LineString>", "7,x"},
        {"<LineString><coordinates>\r\n  1,2 3,4\r\n  5,6 7,x\r\n</coordinates></LineString>", "7,x"},
        {"<LineString><coordinates>1,2 <!-- a\nnote --> 3,4 y,z</coordinates></LineString>", "y,z"},
        {"<Point><coordinates>10.5, 51.25</coordinates></Point>", "10.5,"},
        {"<LineString><coordinates>1,2 40000,1</coordinates></LineString>", "40000,1"},
        {"<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 ,,</coordinates></LinearRing>"
         "</outerBoundaryIs></Polygon>",
         ",,"},
        // A reference counts as written, a character beyond U+FFFF (two UTF-16 units) once.
        {"<LineString><coordinates>1,2&#32;q,r</coordinates></LineString>", "q,r"},
        {"<LineString><coordinates>1,2,\xF0\x9D\x9F\x98 s,t</coordinates></LineString>", "s,t"},
        {"<LineString><coordinates><![CDATA[1,2 u,v]]></coordinates></LineString>", "u,v"},
    };
    for (const auto& c : cases) {
        const std::string kml = Document(Placemark("", c.geometry));
        const size_t at = kml.find(c.bad);
        const size_t lineStart = kml.rfind('\n', at) + 1;
        const uint64_t line = uint64_t(std::count(kml.begin(), kml.begin() + ptrdiff_t(at), '\n')) + 1;
        const uint64_t column = uint64_t(std::count_if(kml.begin() + ptrdiff_t(lineStart), kml.begin() + ptrdiff_t(at),
                                                       [](char b) { return (uint8_t(b) & 0xC0) != 0x80; }));
        const uint32_t code = Read(kml);
        EXPECT_EQ(code, BadCoordinatesCode(line, column)) << c.geometry;
        EXPECT_EQ(ErrorString(code), fmt::format("invalid coordinates (not numbers, or outside the map) at line {}, "
                                                 "column {}",
                                                 line, column & 0xFF))
            << c.geometry;
    }
}

// Where the tuple's place cannot be counted from the document's bytes (read from a stream that
// cannot go back, as a pipe, or in another encoding), bad coordinates are still reported as
// coordinates, at the end of their element.
TEST_F(TKmlTest, BadCoordinatesAreReportedAtTheirElementsEndWhereTheDocumentCannotBeCountedAgain) {
    // Delivers a document a few bytes at a time and cannot go back.
    class TPipe final : public MInputStream {
    public:
        explicit TPipe(std::string bytes) : iBytes(std::move(bytes)) {}
        void Read(const uint8_t*& data, size_t& length) override {
            if (EndOfData()) throw Result(ErrorCode::EndOfData);
            data = reinterpret_cast<const uint8_t*>(iBytes.data()) + iAt;
            length = std::min<size_t>(7, iBytes.size() - iAt);
            iAt += length;
        }
        bool EndOfData() const override { return iAt == iBytes.size(); }
        void Seek(int64_t) override { throw Result(ErrorCode::Io); }
        int64_t Position() const override { return int64_t(iAt); }
        int64_t Length() const override { return -1; }

    private:
        std::string iBytes;
        size_t iAt = 0;
    };
    const std::string body = Placemark("", "<LineString><coordinates>1,2\n\xE9,3\n</coordinates></LineString>");
    const std::string kml = "<kml xmlns='http://www.opengis.net/kml/2.2'><Document>" + body + "</Document></kml>";
    // The end tag begins a line of its own, below the declaration's.
    const uint64_t endLine = uint64_t(std::count(kml.begin(), kml.begin() + ptrdiff_t(kml.find("</coord")), '\n')) + 2;
    std::string utf16 = "\xFF\xFE";
    for (const char c : "<?xml version='1.0' encoding='UTF-16'?>\n" + kml) {
        utf16 += c == '\xE9' ? 'x' : c;
        utf16 += '\0';
    }
    const struct {
        const char* name;
        std::string document;
        bool pipe;
    } cases[] = {
        {"UTF-8 through a pipe", "<?xml version='1.0' encoding='UTF-8'?>\n" + std::string(kml).replace(kml.find('\xE9'), 1, "x"),
         true},
        {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?>\n" + kml, false},
        {"UTF-16", utf16, false},
    };
    for (const auto& c : cases) {
        const uint32_t code = CodeOf([&] {
            const auto sink = [](int32_t, const MString&, const MPath&, const MString&, FeatureInfo) {};
            if (c.pipe) {
                TPipe pipe(c.document);
                ReadKml(db, pipe, sink);
            } else {
                MemoryInputStream stream(c.document.data(), c.document.size());
                ReadKml(db, stream, sink);
            }
        });
        EXPECT_EQ(code, BadCoordinatesCode(endLine, 0)) << c.name;
    }
}
