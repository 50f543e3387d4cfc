// OpenLR location references written from routes made by hand and from points in degrees:
// location reference points every 15 km with their bearings and road attributes (the
// degrees checked against PROJ's cs2cs), the route's start and end pieces, every location
// type to the byte, the failures and what stays written, and streams that fail. Every
// complete document is checked by xmllint.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "OpenLRTestSupport.h"
#include "ResultCode.h"
#include "base/Result.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using OpenLR::CXmlEncoder;

namespace {

const String kId("loc-1");
const std::string kSchema = ORVALIS_SOURCE_DIR "/tests/schemas/openlr.xsd";
const Point kOrigin(2000000 * M, 0);  // about 18 degrees east on the equator

// Metres on the ellipsoid east and north of the origin. On the equator a Web Mercator metre
// east is one metre; one north is 1 - e^2 of a metre (e^2 = 0.00669438, WGS84).
Point At(double eastMetres, double northMetres) {
    return Point(kOrigin.x + int32_t(std::lround(eastMetres * M)),
                 kOrigin.y + int32_t(std::lround(northMetres * M / (1 - 0.00669437999014))));
}

std::string Write(TXmllint& lint, TEncoderFixture& f, const Route& route, bool closed = false) {
    if (closed)
        f.Encoder().WriteClosedLine(kId, route);
    else
        f.Encoder().WriteLine(kId, route);
    const std::string xml = f.Take();
    lint.Add(xml);
    return xml;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const char* const kTail = "</XMLLocationReference>\n</OpenLR>\n";

}  // namespace

// A point where each road starts and then every 15 km, with the distance to the next, and
// the last point at the end looking back; the degrees are PROJ's for the map's Web
// Mercator metres.
TEST(OpenLRXmlEncoder, ReferencePointsEvery15Km) {
    TXmllint lint(kSchema);
    struct Case {
        double kilometres;
        std::vector<int> distances;  // the last point has none (-1)
    };
    for (const Case& c : std::vector<Case>{
             {40, {15000, 15000, 10000, -1}}, {30, {15000, 15000, -1}}, {15.01, {15000, 10, -1}}, {0.005, {5, -1}}}) {
        TEncoderFixture f;
        Route route;
        AddSegment(route, {At(0, 0), At(c.kilometres * 1000, 0)}, RoadInfo(4));
        const std::vector<TWrittenPoint> points = WrittenPoints(Write(lint, f, route));
        ASSERT_EQ(Distances(points), c.distances) << c.kilometres;
        std::string input;
        for (size_t i = 0; i < points.size(); ++i) {
            const TWrittenPoint& p = points[i];
            EXPECT_EQ(p.last, i + 1 == points.size());
            EXPECT_EQ(p.frc, 2);
            EXPECT_EQ(p.fow, "SINGLE_CARRIAGEWAY");
            EXPECT_EQ(p.bearing, p.last ? 270 : 90);
            EXPECT_EQ(p.lowestFrc, p.last ? -1 : 2);
            const double metres = p.last ? c.kilometres * 1000 : 15000.0 * double(i);
            input += fmt::format("{} {}\n", 2000000 + metres, 0);
        }
        const auto reference = ParseNumberLines(RunTool({"cs2cs", "-f", "%.12f", "EPSG:3857", "EPSG:4326"}, input));
        ASSERT_EQ(reference.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].longitude, reference[i][1], 1e-8) << i;
            EXPECT_NEAR(points[i].latitude, reference[i][0], 1e-8) << i;
        }
    }
}

namespace {

// A number written in the element, -1 without it.
int Element(const std::string& xml, const std::string& name) {
    const size_t at = xml.find("<" + name + ">");
    return at == std::string::npos ? -1 : std::stoi(xml.substr(at + name.size() + 2));
}

// GeodSolve's distances in metres on the WGS84 ellipsoid between each pair of points.
std::vector<double> GeodesicDistances(const std::vector<std::pair<Point2<double>, Point2<double>>>& pairs) {
    std::string input;
    for (const auto& [a, b] : pairs) input += fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", a.y, a.x, b.y, b.x);
    std::vector<double> result;
    for (const auto& line : ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "6"}, input))) result.push_back(line.at(2));
    return result;
}

Point2<double> DegreesOf(const TWrittenPoint& p) { return {p.longitude, p.latitude}; }

}  // namespace

// Every distance is in metres on the ellipsoid, wherever the road lies: at 52 and 60 degrees
// a Web Mercator metre is about 0.62 and 0.5 of one. The distance to the next point is
// GeodSolve's between the two points as written (each stretch is straight), to 1 m; the
// offsets are the lengths of the pieces beyond the route's ends. A point along the line
// lies in the stretch written for it, at its offset from the stretch's start.
TEST(OpenLRXmlEncoder, DistancesInMetresAtEveryLatitude) {
    TXmllint lint(kSchema);
    for (const double latitude : {0.0, 52.0, 60.0}) {
        SCOPED_TRACE(latitude);
        TEncoderFixture f;
        Point2<double> o(10, latitude);
        ASSERT_EQ(f.Framework().ConvertCoords(o.x, o.y, CoordinateType::Degrees, CoordinateType::MapUnits), 0);
        // Web Mercator metres east and north of the origin.
        auto at = [&](double east, double north) {
            return Point(int32_t(std::lround(o.x + east * M)), int32_t(std::lround(o.y + north * M)));
        };
        auto degrees = [&](Point p) {
            Point2<double> d(p.x, p.y);
            EXPECT_EQ(f.Framework().ConvertCoords(d.x, d.y, CoordinateType::MapUnits, CoordinateType::Degrees), 0);
            return d;
        };
        Route route;
        SetPiece(route.StartRoad(), {at(-400, -300), at(0, 0)}, RoadInfo(6));
        AddSegment(route, {at(0, 0), at(30000, 40000)}, RoadInfo(4));
        SetPiece(route.EndRoad(), {at(30000, 40000), at(30000, 40600)}, RoadInfo(6));

        const std::string xml = Write(lint, f, route);
        const auto points = WrittenPoints(xml);
        ASSERT_GE(points.size(), 5u) << xml;
        std::vector<std::pair<Point2<double>, Point2<double>>> pairs;
        for (size_t i = 0; i + 1 < points.size(); ++i) pairs.emplace_back(DegreesOf(points[i]), DegreesOf(points[i + 1]));
        const std::vector<double> metres = GeodesicDistances(pairs);
        ASSERT_EQ(metres.size(), points.size() - 1);
        for (size_t i = 0; i < metres.size(); ++i) EXPECT_NEAR(points[i].distance, metres[i], 1) << i;
        EXPECT_NEAR(Element(xml, "PosOff"), metres.front(), 1);
        EXPECT_NEAR(Element(xml, "NegOff"), metres.back(), 1);

        // Half-way along the segment, beyond 15 km of it except at 60 degrees.
        const Point middle = at(15000, 20000);
        f.Encoder().WritePointAlongLine(kId, route, middle, nullptr, 0, 0);
        const std::string point = f.Take();
        lint.Add(point);
        const auto stretch = WrittenPoints(point);
        ASSERT_EQ(stretch.size(), 2u) << point;
        const std::vector<double> check = GeodesicDistances(
            {{DegreesOf(stretch[0]), DegreesOf(stretch[1])}, {DegreesOf(stretch[0]), degrees(middle)}});
        ASSERT_EQ(check.size(), 2u);
        EXPECT_NEAR(stretch[0].distance, check[0], 1);
        EXPECT_NEAR(Element(point, "PosOff"), check[1], 1);
        EXPECT_LE(stretch[0].distance, 15000);
    }
}

// Bearings clockwise from north over the first 20 m, the last point's back along its road;
// a last segment shorter than 20 m looks back to its own start.
TEST(OpenLRXmlEncoder, Bearings) {
    TXmllint lint(kSchema);
    struct Case {
        std::vector<Point> path;
        int first, last;
    };
    for (const Case& c : std::vector<Case>{{{At(0, 0), At(1000, 0)}, 90, 270},
                                           {{At(0, 0), At(0, -1000)}, 180, 0},
                                           {{At(0, 0), At(-1000, 0)}, 270, 90},
                                           {{At(0, 0), At(0, 1000)}, 0, 180},
                                           {{At(0, 0), At(1000, 1000)}, 45, 225},
                                           {{At(0, 0), At(-1000, 1000)}, 315, 135},
                                           // 20 m east, then north: the first 20 m decide.
                                           {{At(0, 0), At(20, 0), At(20, 1000)}, 90, 180},
                                           {{At(0, 0), At(10, 0), At(10, 1000)}, 45, 180}}) {
        TEncoderFixture f;
        Route route;
        AddSegment(route, c.path, RoadInfo(4));
        const auto points = WrittenPoints(Write(lint, f, route));
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].bearing, c.first);
        EXPECT_EQ(points[1].bearing, c.last);
    }
    TEncoderFixture f;
    Route route;
    AddSegment(route, {At(0, 0), At(1000, 0)}, RoadInfo(4));
    AddSegment(route, {At(1000, 0), At(1000, 10)}, RoadInfo(4));
    const auto points = WrittenPoints(Write(lint, f, route));
    EXPECT_EQ(Bearings(points), (std::vector<int>{90, 0, 180}));
    EXPECT_EQ(Distances(points), (std::vector<int>{1000, 10, -1}));
}

// FRC and FOW by road type (bits 6-10 of a route, bits 6-20 of anything else), roundabouts.
TEST(OpenLRXmlEncoder, RoadAttributes) {
    TXmllint lint(kSchema);
    struct Case {
        uint32_t featureInfo;
        int frc;
        const char* fow;
    };
    const std::vector<Case> cases{
        {RoadInfo(0), 0, "MOTORWAY"},
        {RoadInfo(1), 0, "SLIPROAD"},
        {RoadInfo(2), 1, "MULTIPLE_CARRIAGEWAY"},
        {RoadInfo(3), 1, "SLIPROAD"},
        {RoadInfo(4), 2, "SINGLE_CARRIAGEWAY"},
        {RoadInfo(5), 2, "SLIPROAD"},
        {RoadInfo(6), 3, "SINGLE_CARRIAGEWAY"},
        {RoadInfo(7), 3, "SLIPROAD"},
        {RoadInfo(8), 4, "SINGLE_CARRIAGEWAY"},
        {RoadInfo(9), 5, "SINGLE_CARRIAGEWAY"},
        {RoadInfo(10), 6, "SINGLE_CARRIAGEWAY"},
        {RoadInfo(11), 7, "SINGLE_CARRIAGEWAY"},
        {RoadInfo(31), 7, "SINGLE_CARRIAGEWAY"},
        {RoadInfo(0, FeatureInfo::RoundaboutBit), 0, "ROUNDABOUT"},
        {RoadInfo(9, FeatureInfo::RoundaboutBit), 5, "ROUNDABOUT"},
        {2u << 6, 1, "MULTIPLE_CARRIAGEWAY"},                               // not a route: feature type 2
        {(4u << 6) | FeatureInfo::RoundaboutBit, 7, "SINGLE_CARRIAGEWAY"},  // feature type 132
        {FeatureInfo::DefaultValue, 7, "SINGLE_CARRIAGEWAY"},
    };
    for (const Case& c : cases) {
        TEncoderFixture f;
        Route route;
        AddSegment(route, {At(0, 0), At(100, 0)}, c.featureInfo);
        const auto points = WrittenPoints(Write(lint, f, route));
        ASSERT_EQ(points.size(), 2u);
        for (const TWrittenPoint& p : points) {
            EXPECT_EQ(p.frc, c.frc) << c.featureInfo;
            EXPECT_EQ(p.fow, c.fow) << c.featureInfo;
        }
        EXPECT_EQ(points[0].lowestFrc, c.frc);
    }
}

// The start piece leads into the first segment and the end piece leaves the last: their
// points come first and last, all but their first with FRC 7 and no form of way, and their
// lengths are the offsets. A closed line has the same points and no offsets.
TEST(OpenLRXmlEncoder, StartAndEndPieces) {
    TXmllint lint(kSchema);
    Route route;
    SetPiece(route.StartRoad(), {At(-20000, 0), At(0, 0)}, RoadInfo(6));
    AddSegment(route, {At(0, 0), At(1000, 0)}, RoadInfo(4));
    AddSegment(route, {At(1000, 0), At(1000, 500)}, RoadInfo(8));
    SetPiece(route.EndRoad(), {At(1000, 500), At(1000, 16500)}, RoadInfo(0));
    for (bool closed : {false, true}) {
        TEncoderFixture f;
        const std::string xml = Write(lint, f, route, closed);
        const auto points = WrittenPoints(xml);
        // A closed line ends with its last line's attributes instead of the last point.
        ASSERT_EQ(points.size(), closed ? 6u : 7u);
        const std::vector<int> distances{15000, 5000, 1000, 500, 15000, 1000, -1};
        const std::vector<int> bearings{90, 90, 90, 0, 0, 0, 180};
        EXPECT_EQ(Distances(points), std::vector<int>(distances.begin(), distances.begin() + points.size()));
        EXPECT_EQ(Bearings(points), std::vector<int>(bearings.begin(), bearings.begin() + points.size()));
        const std::vector<int> frc{3, 7, 2, 4, 0, 7, 7};
        const std::vector<std::string> fow{"SINGLE_CARRIAGEWAY", "UNDEFINED", "SINGLE_CARRIAGEWAY",
                                           "SINGLE_CARRIAGEWAY", "MOTORWAY",  "UNDEFINED",
                                           "UNDEFINED"};
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].frc, frc[i]) << i;
            EXPECT_EQ(points[i].fow, fow[i]) << i;
        }
        if (closed) {
            EXPECT_EQ(xml.find("Offsets"), std::string::npos);
            EXPECT_NE(xml.find("<AreaLocationReference>\n<ClosedLineLocationReference>\n<LocationReferencePoint>"),
                      std::string::npos);
            EXPECT_NE(xml.find("</LocationReferencePoint>\n<LastLine>\n<FRC>FRC7</FRC>\n<FOW>UNDEFINED</FOW>\n"
                               "<BEAR>180</BEAR>\n</LastLine>\n</ClosedLineLocationReference>\n"),
                      std::string::npos)
                << xml;
        } else {
            EXPECT_NE(xml.find("</LastLocationReferencePoint>\n<Offsets>\n<PosOff>20000</PosOff><NegOff>16000</NegOff>"
                               "</Offsets>\n</LineLocationReference>\n" +
                               std::string(kTail)),
                      std::string::npos);
        }
    }
    // One piece alone: only its offset, measured along it; pieces of length 0 take no part.
    TEncoderFixture f;
    route.StartRoad().length = 0;
    route.EndRoad().length = 0.4;
    const std::string xml = Write(lint, f, route);
    EXPECT_NE(xml.find("<Offsets>\n<NegOff>16000</NegOff></Offsets>\n"), std::string::npos);
    EXPECT_EQ(WrittenPoints(xml).size(), 5u);
    route.EndRoad().length = 0;
    EXPECT_EQ(Write(lint, f, route).find("Offsets"), std::string::npos);
}

// Each location type to the byte: ten significant digits, the root with the OpenLR
// namespace, the declaration when asked for, the id escaped.
TEST(OpenLRXmlEncoder, LocationTypes) {
    TXmllint lint(kSchema);
    const std::string head =
        "<OpenLR xmlns='http://www.openlr.org/openlr'>\n<LocationID>a&lt;b&amp;&apos;c</LocationID>\n"
        "<XMLLocationReference>\n";
    auto coordinates = [](const char* name, const char* lon, const char* lat) {
        return fmt::format("<{0}>\n<Longitude>{1}</Longitude>\n<Latitude>{2}</Latitude></{0}>\n", name, lon, lat);
    };
    const Point2<double> a(13.40495412345678, 52.520008), b(-0.000012345678912, -33.9);
    struct Case {
        std::function<void(CXmlEncoder&, const MString&)> write;
        std::string body;
    };
    const std::vector<Case> cases{
        {[&](CXmlEncoder& e, const MString& id) { e.WriteGeoCoordinate(id, a); },
         "<PointLocationReference>\n<GeoCoordinate>\n" + coordinates("Coordinates", "13.40495412", "52.520008") +
             "</GeoCoordinate>\n</PointLocationReference>\n"},
        {[&](CXmlEncoder& e, const MString& id) { e.WriteCircle(id, b, 99.5); },
         "<AreaLocationReference>\n<CircleLocationReference>\n<GeoCoordinate>\n" +
             coordinates("Coordinates", "-1.234567891e-05", "-33.9") +
             "</GeoCoordinate>\n<Radius>100</Radius>\n</CircleLocationReference>\n</AreaLocationReference>\n"},
        {[&](CXmlEncoder& e, const MString& id) { e.WriteRectangle(id, b, a); },
         "<AreaLocationReference>\n<RectangleLocationReference>\n<Rectangle>\n" +
             coordinates("LowerLeft", "-1.234567891e-05", "-33.9") +
             coordinates("UpperRight", "13.40495412", "52.520008") +
             "</Rectangle>\n</RectangleLocationReference>\n</AreaLocationReference>\n"},
        {[&](CXmlEncoder& e, const MString& id) { e.WriteGrid(id, b, a, 32767, 1); },
         "<AreaLocationReference>\n<GridLocationReference>\n<Rectangle>\n" +
             coordinates("LowerLeft", "-1.234567891e-05", "-33.9") +
             coordinates("UpperRight", "13.40495412", "52.520008") +
             "</Rectangle>\n<NumColumns>32767</NumColumns><NumRows>1</NumRows>\n</GridLocationReference>\n"
             "</AreaLocationReference>\n"},
        {[&](CXmlEncoder& e, const MString& id) {
             e.WritePolygon(id, {a, b, Point2<double>(1, 2)});
         },
         "<AreaLocationReference>\n<PolygonLocationReference>\n<PolygonCorners>\n" +
             coordinates("Coordinates", "13.40495412", "52.520008") +
             coordinates("Coordinates", "-1.234567891e-05", "-33.9") + coordinates("Coordinates", "1", "2") +
             "</PolygonCorners>\n</PolygonLocationReference>\n</AreaLocationReference>\n"},
    };
    for (bool declaration : {false, true}) {
        TEncoderFixture f;
        CXmlEncoder& encoder = f.Encoder(declaration);
        for (const Case& c : cases) {
            c.write(encoder, String(u"a<b&'c"));
            const std::string xml = f.Take();
            EXPECT_EQ(xml, (declaration ? "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n" : "") + head +
                               c.body + kTail);
            lint.Add(xml);
        }
    }
}

// The radius rounds half away from zero to whole metres; a negative one, or one that is not
// a number of int32 range, fails after the centre's element is closed, and the area
// elements are closed as the failure passes.
TEST(OpenLRXmlEncoder, Radius) {
    struct Case {
        double radius;
        uint32_t code;
        const char* written;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const Case& c : std::vector<Case>{{99.5, 0, "100"},
                                           {-0.4, 0, "0"},
                                           {0.49, 0, "0"},
                                           {2147483647.4, 0, "2147483647"},
                                           {-0.5, 10, nullptr},
                                           {-7, 10, nullptr},
                                           {2147483647.5, 10, nullptr},
                                           {nan, 10, nullptr},
                                           {inf, 10, nullptr}}) {
        TEncoderFixture f;
        EXPECT_EQ(CodeOf([&] { f.Encoder().WriteCircle(kId, {1, 2}, c.radius); }), c.code) << c.radius;
        const std::string xml = f.Take();
        if (c.written) {
            EXPECT_NE(xml.find(fmt::format("<Radius>{}</Radius>\n", c.written)), std::string::npos) << xml;
        } else {
            EXPECT_TRUE(EndsWith(xml, "</GeoCoordinate>\n</CircleLocationReference>\n</AreaLocationReference>\n"))
                << c.radius << "\n"
                << xml;
        }
    }
}

// Arguments that fail before anything is written, and failures that leave what was written
// with the open elements closed.
TEST(OpenLRXmlEncoder, Failures) {
    Route route;
    AddSegment(route, {At(0, 0), At(1000, 0)}, RoadInfo(4));
    const Point2<double> p(1, 2);
    const String empty;
    struct Case {
        const char* what;
        std::function<void(CXmlEncoder&)> write;
        uint32_t code;
        std::string writtenEnd;  // empty: nothing written
    };
    const std::vector<Case> cases{
        {"line without id", [&](CXmlEncoder& e) { e.WriteLine(empty, route); }, 15, ""},
        {"closed line without id", [&](CXmlEncoder& e) { e.WriteClosedLine(empty, route); }, 15, ""},
        {"geo-coordinate without id", [&](CXmlEncoder& e) { e.WriteGeoCoordinate(empty, p); }, 15, ""},
        {"point along a line without id",
         [&](CXmlEncoder& e) { e.WritePointAlongLine(empty, route, At(500, 0), nullptr, 0, 0); }, 15, ""},
        {"circle without id", [&](CXmlEncoder& e) { e.WriteCircle(empty, p, 5); }, 15, ""},
        {"rectangle without id", [&](CXmlEncoder& e) { e.WriteRectangle(empty, p, p); }, 15, ""},
        {"grid without id", [&](CXmlEncoder& e) { e.WriteGrid(empty, p, p, 1, 1); }, 15, ""},
        {"polygon without id",
         [&](CXmlEncoder& e) {
             e.WritePolygon(empty, {p, p, p});
         },
         15, ""},
        {"grid of 0 columns", [&](CXmlEncoder& e) { e.WriteGrid(kId, p, p, 0, 1); }, 15, ""},
        {"grid of 32768 rows", [&](CXmlEncoder& e) { e.WriteGrid(kId, p, p, 1, 32768); }, 15, ""},
        {"grid of -1 rows", [&](CXmlEncoder& e) { e.WriteGrid(kId, p, p, 1, -1); }, 15, ""},
        {"polygon of 2 corners",
         [&](CXmlEncoder& e) {
             e.WritePolygon(kId, {p, p});
         },
         15, ""},
        {"route without segments", [&](CXmlEncoder& e) { e.WriteLine(kId, Route()); }, 15, ""},
        {"point beside a route without segments",
         [&](CXmlEncoder& e) { e.WritePointAlongLine(kId, Route(), At(0, 0), nullptr, 0, 0); }, 15, ""},
        {"side of road 4", [&](CXmlEncoder& e) { e.WritePointAlongLine(kId, route, At(500, 0), nullptr, 4, 0); }, 10,
         "</PointAlongLine>\n</PointLocationReference>\n"},
        {"side of road -1", [&](CXmlEncoder& e) { e.WritePointAlongLine(kId, route, At(500, 0), &p, -1, 0); }, 10,
         "</PoiWithAccessPoint>\n</PointLocationReference>\n"},
        {"orientation -1", [&](CXmlEncoder& e) { e.WritePointAlongLine(kId, route, At(500, 0), nullptr, 3, -1); }, 10,
         "<SideOfRoad>BOTH</SideOfRoad>\n</PointAlongLine>\n</PointLocationReference>\n"},
        {"orientation 4", [&](CXmlEncoder& e) { e.WritePointAlongLine(kId, route, At(500, 0), nullptr, 0, 4); }, 10,
         "</PointAlongLine>\n</PointLocationReference>\n"},
    };
    for (const Case& c : cases) {
        TEncoderFixture f;
        EXPECT_EQ(CodeOf([&] { c.write(f.Encoder()); }), c.code) << c.what;
        const std::string xml = f.Take();
        if (c.writtenEnd.empty()) {
            EXPECT_EQ(xml, "") << c.what;
        } else {
            EXPECT_TRUE(EndsWith(xml, c.writtenEnd)) << c.what << "\n" << xml;
            EXPECT_EQ(xml.find("</OpenLR>"), std::string::npos) << c.what;
        }
    }

    // An offset is measured along its piece: the piece's length only says whether it takes
    // part, so a length that is not a number of int32 range gives the piece's metres.
    {
        TEncoderFixture f;
        SetPiece(route.EndRoad(), {At(1000, 0), At(1200, 0)}, RoadInfo(6));
        route.EndRoad().length = std::numeric_limits<double>::infinity();
        EXPECT_EQ(CodeOf([&] { f.Encoder().WriteLine(kId, route); }), 0u);
        const std::string xml = f.Take();
        EXPECT_EQ(WrittenPoints(xml).size(), 3u);
        EXPECT_TRUE(EndsWith(xml, "<Offsets>\n<NegOff>200</NegOff></Offsets>\n</LineLocationReference>\n" +
                                      std::string(kTail)))
            << xml;
        route.EndRoad() = TRouteEndRoad();
    }

    // A start or end piece of a length but without a line is as corrupt as such a segment.
    for (bool start : {true, false}) {
        TEncoderFixture f;
        Route pieces;
        AddSegment(pieces, {At(0, 0), At(1000, 0)}, RoadInfo(4));
        TRouteEndRoad& piece = start ? pieces.StartRoad() : pieces.EndRoad();
        SetPiece(piece, {At(0, 0)}, RoadInfo(4));
        piece.length = 5;
        EXPECT_EQ(CodeOf([&] { f.Encoder().WriteLine(kId, pieces); }), 10u) << start;
        EXPECT_EQ(WrittenPoints(f.Take()).size(), start ? 0u : 1u);
    }

    // A segment of one point is corrupt; the points before it stay written.
    TEncoderFixture f;
    AddSegment(route, {At(1000, 0)}, RoadInfo(4));
    EXPECT_EQ(CodeOf([&] { f.Encoder().WriteLine(kId, route); }), 10u);
    const std::string xml = f.Take();
    EXPECT_EQ(WrittenPoints(xml).size(), 1u);
    EXPECT_TRUE(EndsWith(xml, "</LocationReferencePoint>\n</LineLocationReference>\n")) << xml;
}

// A conversion that fails is thrown, not written: the point's element is closed, and no
// coordinates in the wrong units follow.
TEST(OpenLRXmlEncoder, FailingConversion) {
    Route route;
    AddSegment(route, {At(0, 0), At(1000, 0)}, RoadInfo(4));
    // The last conversion is the last point's, after the route was measured.
    TEncoderFixture counted;
    counted.Encoder().WriteLine(kId, route);
    TEncoderFixture f;
    f.Framework().failConversionAt = counted.Framework().conversions;
    EXPECT_EQ(CodeOf([&] { f.Encoder().WriteLine(kId, route); }), 13u);
    const std::string xml = f.Take();
    EXPECT_EQ(WrittenPoints(xml).size(), 1u);
    const std::string end =
        "</LocationReferencePoint>\n<LastLocationReferencePoint>\n</LastLocationReferencePoint>\n"
        "</LineLocationReference>\n";
    EXPECT_TRUE(EndsWith(xml, end)) << xml;
}

namespace {

// Fails the write of the given number (1-based) with Result 9, and every later one unless
// it fails only once.
class TFailingStream final : public MOutputStream {
public:
    using MOutputStream::Write;
    void Write(const uint8_t* data, size_t length) override {
        ++writes;
        if (writes == failAt || (failAt != 0 && writes > failAt && !once)) throw Result(ErrorCode::Io);
        bytes.append(reinterpret_cast<const char*>(data), length);
    }
    size_t writes = 0;
    size_t failAt = 0;
    bool once = false;
    std::string bytes;
};

}  // namespace

// A stream that fails ends the encoding with its Result, whichever write fails. Failing for
// good, it keeps what came before; failing once, every element open at the failure is
// still closed, so that the document's own end makes it well-formed.
TEST(OpenLRXmlEncoder, FailingStream) {
    TXmllint lint;  // a cut document is well-formed, not complete
    Route route;
    SetPiece(route.StartRoad(), {At(-300, 0), At(0, 0)}, RoadInfo(6));
    AddSegment(route, {At(0, 0), At(1000, 0)}, RoadInfo(4));
    SetPiece(route.EndRoad(), {At(1000, 0), At(1200, 0)}, RoadInfo(6));
    TEncoderFixture f;
    auto encode = [&](TFailingStream& stream) {
        DataOutputStream data(stream);
        CXmlEncoder encoder(f.Framework(), data, false);
        return CodeOf([&] { encoder.WriteLine(kId, route); });
    };
    TFailingStream whole;
    ASSERT_EQ(encode(whole), 0u);
    std::vector<size_t> sizes;  // the bytes written before each write
    for (size_t k = 1; k <= whole.writes; ++k) {
        TFailingStream prefix;
        prefix.failAt = k;
        EXPECT_EQ(encode(prefix), 9u) << k;
        EXPECT_EQ(prefix.bytes, whole.bytes.substr(0, prefix.bytes.size())) << k;
        sizes.push_back(prefix.bytes.size());
    }
    const std::string start = "<XMLLocationReference>\n";
    const size_t header = whole.bytes.find(start) + start.size();
    size_t checked = 0;
    for (size_t k = 1; k <= whole.writes; ++k) {
        if (sizes[k - 1] < header) continue;
        TFailingStream once;
        once.failAt = k;
        once.once = true;
        EXPECT_EQ(encode(once), 9u) << k;
        EXPECT_EQ(once.bytes.compare(0, sizes[k - 1], whole.bytes, 0, sizes[k - 1]), 0) << k;
        lint.Add(once.bytes + kTail);
        ++checked;
    }
    EXPECT_GT(checked, 20u);
}
