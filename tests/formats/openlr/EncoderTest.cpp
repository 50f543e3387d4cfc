// Locations given as points, encoded through the framework's calls served by a navigator
// with an A* router over a street grid: lines with the offsets of the roads beyond their
// ends, closed lines, points along lines and points of interest, areas in degrees (checked
// against PROJ's cs2cs), and the failures of the arguments, the road search and the
// conversions.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OpenLRTestSupport.h"
#include "ResultCode.h"
#include "StreetGrid.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

const String kId("loc-1");
const std::string kSchema = ORVALIS_SOURCE_DIR "/tests/schemas/openlr.xsd";

// Crossings 100 m apart, 5 x 5, joined by trunk road links (FRC 1, slip roads).
struct TGrid : TEncoderFixture {
    TGrid() { InsertStreetGrid(*roads, 5, 5); }

    // The degrees of a point in metres east and north of the grid's corner, as written.
    Point2<double> Degrees(double east, double north) {
        Point2<double> p(east * M, north * M);
        EXPECT_EQ(Framework().ConvertCoords(p.x, p.y, CoordinateType::MapUnits, CoordinateType::Degrees), 0);
        return p;
    }
    void ExpectAt(const TWrittenPoint& written, double east, double north) {
        const Point2<double> p = Degrees(east, north);
        EXPECT_NEAR(written.longitude, p.x, 1e-9) << east << " " << north;
        EXPECT_NEAR(written.latitude, p.y, 1e-9) << east << " " << north;
    }
    std::string TakeChecked(TXmllint& lint) {
        const std::string xml = TEncoderFixture::Take();
        lint.Add(xml);
        return xml;
    }
};

// Points in the grid's metres in a coordinate type.
struct TPoints {
    TPoints(TGrid& grid, const std::vector<Point2<double>>& metres, int32_t type) {
        for (Point2<double> p : metres) {
            p.x *= M;
            p.y *= M;
            EXPECT_EQ(grid.Framework().ConvertCoords(p.x, p.y, CoordinateType::MapUnits, type), 0);
            x.push_back(p.x);
            y.push_back(p.y);
        }
    }
    CoordSet Set() const {
        CoordSet set;
        set.x = x.data();
        set.y = y.data();
        set.stride = sizeof(double);
        set.count = x.size();
        return set;
    }
    std::vector<double> x, y;
};

}  // namespace

// A line from 50 m past one crossing to 50 m before another along a street: the route
// through its points (shortest, by car), the reference points from the crossing before
// the start to the crossing after the end, and those 50 m as the offsets; the same in
// every coordinate type.
TEST(OpenLREncoder, LineThroughPoints) {
    TXmllint lint(kSchema);
    std::string first;
    for (int32_t type : {CoordinateType::MapUnits, CoordinateType::MapMetres, CoordinateType::Degrees}) {
        TGrid g;
        const TPoints points(g, {{150, 200}, {350, 200}}, type);
        g.Encoder().EncodeLine(kId, points.Set(), type);
        const std::string xml = g.TakeChecked(lint);
        if (first.empty()) first = xml;
        EXPECT_EQ(xml, first) << type;
        EXPECT_EQ(g.Framework().roadSearches, 2);
        EXPECT_EQ(g.Framework().routedPoints.points.size(), 2u);
        EXPECT_EQ(g.Framework().routedPoints.coordinateType, type);
        EXPECT_TRUE(g.Framework().routedProfile.shortest);
        EXPECT_EQ(g.Framework().routedProfile.vehicle, RouteProfile(RouteProfileType::Car).vehicle);

        const auto written = WrittenPoints(xml);
        ASSERT_GE(written.size(), 3u) << xml;
        g.ExpectAt(written.front(), 100, 200);
        g.ExpectAt(written.back(), 400, 200);
        int total = 0;
        for (const TWrittenPoint& p : written) {
            EXPECT_EQ(p.bearing, p.last ? 270 : 90);
            EXPECT_EQ(p.frc, 1);
            EXPECT_EQ(p.fow, "SLIPROAD");
            if (!p.last) total += p.distance;
        }
        EXPECT_EQ(total, 300);
        EXPECT_NE(xml.find("<Offsets>\n<PosOff>50</PosOff><NegOff>50</NegOff></Offsets>\n</LineLocationReference>\n"),
                  std::string::npos)
            << xml;
    }
}

// A closed line returns to its first point: appended when the last point differs, not when
// it is the same; it has no offsets, starting and ending at its first point.
TEST(OpenLREncoder, ClosedLine) {
    TXmllint lint(kSchema);
    struct Case {
        std::vector<Point2<double>> points;
        size_t routed;
    };
    for (const Case& c :
         std::vector<Case>{{{{150, 200}, {300, 250}, {250, 300}}, 4}, {{{150, 200}, {350, 200}, {150, 200}}, 3}}) {
        TGrid g;
        const TPoints points(g, c.points, CoordinateType::MapMetres);
        g.Encoder().EncodeClosedLine(kId, points.Set(), CoordinateType::MapMetres);
        const std::string xml = g.TakeChecked(lint);
        const auto& routed = g.Framework().routedPoints.points;
        ASSERT_EQ(routed.size(), c.routed);
        EXPECT_EQ(routed.back().point, routed.front().point);
        EXPECT_EQ(g.Framework().roadSearches, int32_t(c.routed));
        EXPECT_EQ(xml.find("Offsets"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<AreaLocationReference>\n<ClosedLineLocationReference>\n"), std::string::npos);
        // It starts at the first point; it ends there too, with the last line's attributes.
        const auto written = WrittenPoints(xml);
        ASSERT_GE(written.size(), 3u);
        g.ExpectAt(written.front(), 150, 200);
        EXPECT_FALSE(written.back().last);
        EXPECT_NE(xml.find("</LocationReferencePoint>\n<LastLine>\n<FRC>"), std::string::npos) << xml;
    }
}

// A point 12 m beside a street between two crossings: the street from the crossing before
// it, with the distance to the point as offset; a point of interest comes first.
TEST(OpenLREncoder, PointAlongLineAndPointOfInterest) {
    TXmllint lint(kSchema);
    for (bool withPoi : {false, true}) {
        TGrid g;
        const Point2<double> at(140 * M, 212 * M);
        if (withPoi)
            g.Encoder().EncodePoiWithAccessPoint(kId, at, Point2<double>(145 * M, 230 * M), CoordinateType::MapUnits,
                                                 OpenLR::SideOfRoad::Left, OpenLR::Orientation::Both);
        else
            g.Encoder().EncodePointAlongLine(kId, at, CoordinateType::MapUnits, OpenLR::SideOfRoad::Right,
                                             OpenLR::Orientation::WithLineDirection);
        const std::string xml = g.TakeChecked(lint);
        const auto written = WrittenPoints(xml);
        // The road from the crossing before the point, to the point or beyond it (the route
        // through the point may break the road there); the point 40 m from its start.
        ASSERT_EQ(written.size(), 2u) << xml;
        g.ExpectAt(written[0], 100, 200);
        EXPECT_GE(written[0].distance, 40);
        EXPECT_LE(written[0].distance, 100);
        EXPECT_NEAR(written[1].longitude, g.Degrees(100 + written[0].distance, 200).x, 1e-9);
        EXPECT_NEAR(written[1].latitude, g.Degrees(100, 200).y, 1e-9);
        EXPECT_EQ(written[0].bearing, 90);
        EXPECT_EQ(written[1].bearing, 270);
        const std::string tail = withPoi ? "<SideOfRoad>LEFT</SideOfRoad>\n<Orientation>BOTH</Orientation>\n"
                                           "</PoiWithAccessPoint>\n</PointLocationReference>\n"
                                         : "<SideOfRoad>RIGHT</SideOfRoad>\n<Orientation>WITH_LINE_DIRECTION"
                                           "</Orientation>\n</PointAlongLine>\n</PointLocationReference>\n";
        EXPECT_NE(xml.find("</LastLocationReferencePoint>\n<Offsets>\n<PosOff>40</PosOff></Offsets>\n" + tail),
                  std::string::npos)
            << xml;
        if (withPoi) {
            const Point2<double> poi = g.Degrees(145, 230);
            EXPECT_NE(xml.find(fmt::format("<PoiWithAccessPoint>\n<Coordinates>\n<Longitude>{:.10g}</Longitude>\n"
                                           "<Latitude>{:.10g}</Latitude></Coordinates>\n<LocationReferencePoint>",
                                           poi.x, poi.y)),
                      std::string::npos)
                << xml;
        }
    }
}

// The segment nearest to the point is kept alone, joined with the segment before it when
// that is the same road (type, name and reference), with the start piece when it is the
// first and the end piece when it is the last. Of what is kept, the stretch that holds the
// point is written, as the schema's one location reference point and last point, and the
// offset runs from its start to the point.
TEST(OpenLREncoder, PointAlongLineSegments) {
    TXmllint lint(kSchema);
    TEncoderFixture f;
    Route route;
    const Point o(2000 * M, 0);
    auto at = [&](int32_t metres) { return Point(o.x + metres * M, o.y); };
    SetPiece(route.StartRoad(), {at(-300), at(0)}, RoadInfo(6));
    AddSegment(route, {at(0), at(1000)}, RoadInfo(4), "A");
    AddSegment(route, {at(1000), at(2000)}, RoadInfo(4), "B");
    AddSegment(route, {at(2000), at(3000)}, RoadInfo(4), "B");
    AddSegment(route, {at(3000), at(4000)}, RoadInfo(6), "B");
    SetPiece(route.EndRoad(), {at(4000), at(4200)}, RoadInfo(6));
    struct Case {
        int32_t location;
        std::vector<int> distances;
        const char* offsets;  // null: none
    };
    for (const Case& c : std::vector<Case>{{500, {1000, -1}, "500"},
                                           {1500, {1000, -1}, "500"},
                                           {2500, {2000, -1}, "1500"},
                                           {3500, {1000, -1}, "500"},
                                           {1000, {1000, -1}, nullptr},
                                           {0, {1000, -1}, nullptr}}) {
        f.Encoder().WritePointAlongLine(kId, route, at(c.location), nullptr, 0, 0);
        const std::string xml = f.Take();
        lint.Add(xml);
        EXPECT_EQ(Distances(WrittenPoints(xml)), c.distances) << c.location;
        EXPECT_EQ(xml.find("Offsets") != std::string::npos, c.offsets != nullptr) << c.location;
        if (c.offsets) {
            EXPECT_NE(xml.find(fmt::format("<PosOff>{}</PosOff>", c.offsets)), std::string::npos);
        }
    }
    // The route itself is left as it was.
    EXPECT_EQ(route.Segments().size(), 4u);
    EXPECT_EQ(route.StartRoad().length, 300);
}

// Areas and points are converted to degrees (PROJ's for Web Mercator) and written.
TEST(OpenLREncoder, AreasInDegrees) {
    TXmllint lint(kSchema);
    TGrid g;
    const TPoints corners(g, {{1000000, 2000000}, {1010000, 2000000}, {1005000, 2012000}}, CoordinateType::MapMetres);
    g.Encoder().EncodePolygon(kId, corners.Set(), CoordinateType::MapMetres);
    const std::string xml = g.TakeChecked(lint);
    const auto reference = ParseNumberLines(RunTool({"cs2cs", "-f", "%.12f", "EPSG:3857", "EPSG:4326"},
                                                    "1000000 2000000\n1010000 2000000\n1005000 2012000\n"));
    ASSERT_EQ(reference.size(), 3u);
    size_t at = 0;
    for (const auto& r : reference) {
        at = xml.find("<Longitude>", at);
        ASSERT_NE(at, std::string::npos);
        at += 11;
        EXPECT_NEAR(Number(xml.substr(at, xml.find('<', at) - at)), r[1], 1e-8);
        at = xml.find("<Latitude>", at) + 10;
        EXPECT_NEAR(Number(xml.substr(at, xml.find('<', at) - at)), r[0], 1e-8);
    }

    const Point2<double> p = g.Degrees(1000000, 2000000);
    std::string all;
    const Point2<double> m(1000000, 2000000);
    g.Encoder().EncodeCircle(kId, m, CoordinateType::MapMetres, 12.5);
    all += g.TakeChecked(lint);
    g.Encoder().EncodeGeoCoordinate(kId, m, CoordinateType::MapMetres);
    all += g.TakeChecked(lint);
    g.Encoder().EncodeRectangle(kId, m, m, CoordinateType::MapMetres);
    all += g.TakeChecked(lint);
    g.Encoder().EncodeGrid(kId, m, m, CoordinateType::MapMetres, 3, 4);
    all += g.TakeChecked(lint);
    const std::string lon = fmt::format("<Longitude>{:.10g}</Longitude>", p.x);
    size_t count = 0;
    for (size_t i = all.find(lon); i != std::string::npos; i = all.find(lon, i + 1)) ++count;
    EXPECT_EQ(count, 6u);
    EXPECT_NE(all.find("<Radius>13</Radius>"), std::string::npos);
    EXPECT_NE(all.find("<NumColumns>3</NumColumns><NumRows>4</NumRows>"), std::string::npos);
}

// Too few points, a missing array, a point without a road near it and a failing conversion
// end the encoding before anything is written; no route is asked for.
TEST(OpenLREncoder, Failures) {
    const std::vector<Point2<double>> two{{150, 200}, {350, 200}}, far{{150, 200}, {50000, 200}};
    struct Case {
        const char* what;
        std::vector<Point2<double>> points;
        std::function<void(OpenLR::CXmlEncoder&, const CoordSet&)> encode;
        uint32_t code;
        int32_t failConversionAt = 0;
    };
    auto line = [](OpenLR::CXmlEncoder& e, const CoordSet& s) { e.EncodeLine(kId, s, CoordinateType::MapMetres); };
    auto closed = [](OpenLR::CXmlEncoder& e, const CoordSet& s) {
        e.EncodeClosedLine(kId, s, CoordinateType::MapMetres);
    };
    auto polygon = [](OpenLR::CXmlEncoder& e, const CoordSet& s) {
        e.EncodePolygon(kId, s, CoordinateType::MapMetres);
    };
    const std::vector<Case> cases{
        {"line of one point", {{150, 200}}, line, 15},
        {"closed line of two points", two, closed, 15},
        {"polygon of two points", two, polygon, 15},
        {"no road near a point", far, line, 6},
        {"no road near a point of a closed line", {{150, 200}, {350, 200}, {50000, 0}}, closed, 6},
        {"polygon corner not converted", {{1, 2}, {3, 4}, {5, 6}}, polygon, 13, 2},
        {"point along a line not converted",
         {{150, 200}},
         [](OpenLR::CXmlEncoder& e, const CoordSet& s) {
             e.EncodePointAlongLine(kId, {s.X(0), s.Y(0)}, CoordinateType::MapMetres, 0, 0);
         },
         13,
         1},
        {"point of interest not converted",
         {{150, 200}},
         [](OpenLR::CXmlEncoder& e, const CoordSet& s) {
             e.EncodePoiWithAccessPoint(kId, {s.X(0), s.Y(0)}, {1, 1}, CoordinateType::MapMetres, 0, 0);
         },
         13,
         2},
        {"point along a line far from roads",
         {{50000, 200}},
         [](OpenLR::CXmlEncoder& e, const CoordSet& s) {
             e.EncodePointAlongLine(kId, {s.X(0), s.Y(0)}, CoordinateType::MapMetres, 0, 0);
         },
         6},
        {"rectangle corner not converted",
         {{1, 2}},
         [](OpenLR::CXmlEncoder& e, const CoordSet& s) {
             e.EncodeRectangle(kId, {s.X(0), s.Y(0)}, {1, 1}, CoordinateType::MapMetres);
         },
         13,
         2},
    };
    for (const Case& c : cases) {
        TGrid g;
        std::vector<double> xy;
        for (const auto& p : c.points) xy.insert(xy.end(), {p.x, p.y});
        CoordSet set;
        set.x = xy.data();
        set.y = xy.data() + 1;
        set.count = c.points.size();
        g.Framework().failConversionAt = c.failConversionAt;
        EXPECT_EQ(CodeOf([&] { c.encode(g.Encoder(), set); }), c.code) << c.what;
        EXPECT_EQ(g.Take(), "") << c.what;
        EXPECT_TRUE(g.Framework().routedPoints.points.empty()) << c.what;
    }
    TGrid g;
    CoordSet missing;
    missing.count = 2;
    EXPECT_EQ(CodeOf([&] { g.Encoder().EncodeLine(kId, missing, CoordinateType::MapUnits); }), 15u);
    // Counts held signed by the caller (-1), or beyond what a set may hold, over a real array
    // of three points: refused before a point is read or a list is made for them.
    const double xy[] = {150, 200, 350, 200, 350, 400};
    for (uint64_t count : {uint64_t(-1), uint64_t(1) << 63, uint64_t(1) << 40}) {
        const CoordSet set{&xy[0], &xy[1], 2 * sizeof(double), count};
        EXPECT_EQ(CodeOf([&] { line(g.Encoder(), set); }), 15u) << count;
        EXPECT_EQ(CodeOf([&] { closed(g.Encoder(), set); }), 15u) << count;
        EXPECT_EQ(CodeOf([&] { polygon(g.Encoder(), set); }), 15u) << count;
    }
    EXPECT_EQ(g.Take(), "");
    EXPECT_TRUE(g.Framework().routedPoints.points.empty());
}
