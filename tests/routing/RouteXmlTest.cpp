// Route documents written and read back, GPX routes checked by xmllint against the GPX 1.1
// schema, read by the GPX reader and by GDAL's ogrinfo.

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "DateLineMaps.h"
#include "ExternalTool.h"
#include "ResultCode.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "formats/gpx/GpxData.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"
#include "routing/route/Route.h"
#include "routing/route/RouteXml.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::RunTool;

namespace {

// A mapUnitShift of 5 makes one projected metre 2^5 = 32 map units. The tolerances in this file
// rest on that scale: a difference of 4 units is 4 / 32, an eighth of a metre.
std::unique_ptr<Projection> WebMercator() {
    TCylindricalProjectionParams params;
    params.units.mapUnitShift = 5;
    return CreateMercatorProjection(params);
}

// Takes latitude first, while PointFP holds longitude in x and latitude in y, so the two are
// swapped on the way in. Rounding to the nearest whole unit moves a point by up to half a unit,
// which is why degrees computed back from it differ slightly from the ones passed here.
Point MapPoint(const Projection& p, double lat, double lon) {
    PointFP map;
    p.DegreesToMapUnits(PointFP{lon, lat}, map);
    return {int32_t(std::lround(map.x)), int32_t(std::lround(map.y))};
}

// Two segments near Zurich: a road, then a roundabout exit; with names that need escaping.
std::unique_ptr<Route> SampleRoute(const Projection& p) {
    // The values are chosen so that text and memory can be compared exactly: distances and times
    // such as 123.25 and 17.5 have exact binary forms, so a correct round trip gives equal doubles
    // and needs no tolerance.
    auto route = std::make_unique<Route>(RouteProfile(RouteProfileType::Cycle));
    auto first = std::make_unique<RouteSegment>();
    first->name = String("O'Brien & Sons <Quay>");
    first->ref = String("B\"12");
    // 0x12345683 is 305419907 in decimal, the number that the round trip test looks for in the
    // featureinfo attribute.
    first->featureInfo = FeatureInfo::FromValue(0x12345683);
    first->distance = 123.25;
    first->time = 17.5;
    first->turnTime = 0;
    // Differs from the default turn on purpose. This turn has type none, so it is not written, and
    // the reader gives back continues = true; the round trip test expects exactly that difference.
    first->turn.continues = false;
    first->path.Points() = {MapPoint(p, 47.3769, 8.5417), MapPoint(p, 47.3771, 8.5422), MapPoint(p, 47.3775, 8.5430)};
    auto second = std::make_unique<RouteSegment>();
    second->name = String("Ring");
    second->featureInfo = FeatureInfo(FeatureType(4));
    second->distance = 80;
    second->time = 12;
    second->turnTime = 4;
    second->section = 1;
    second->turn.type = TurnType::Right;
    second->turn.continues = true;
    second->turn.roundaboutState = RoundaboutState::Exit;
    second->turn.angle = 90;
    second->turn.exitNumber = 2;
    // The second path starts with the last point of the first, so the segments join. The other end
    // lies in the southern and western hemispheres, which puts negative latitudes and longitudes
    // into the documents.
    second->path.Points() = {first->path.Points().back(), MapPoint(p, -33.5, -70.25)};
    for (const auto* s : {first.get(), second.get()})
        for (const Point& q : s->path.Points()) route->Points().AppendPoint(OutlinePoint(q));
    // The totals are set by hand and must agree with the segments: 123.25 + 80 = 203.25 and 17.5 +
    // 12 = 29.5. The turn time of 4 is not added to the total.
    route->SetDistance(203.25);
    route->SetTime(29.5);
    // The segments are handed over last, because the loop above still reads their paths through
    // first and second, which are null after the move.
    route->Segments().push_back(std::move(first));
    route->Segments().push_back(std::move(second));
    return route;
}

// Checks the result code with EXPECT, since the ASSERT macros return without a value and so cannot
// be used in a function that returns a string. The string copies the bytes before the stream that
// holds them is destroyed.
std::string WriteXml(const Route& route, const Projection& p) {
    MemoryOutputStream out;
    EXPECT_EQ(route.WriteAsXml(out, p), 0);
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

std::string WriteGpx(const Route& route, const Projection& p) {
    MemoryOutputStream out;
    EXPECT_EQ(route.WriteAsGpx(out, p), 0);
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

// Reads through the handler into the route, as the stream constructor does; the code
// thrown, or 0.
uint32_t ReadInto(Route& route, const std::string& xml, const Projection& p) {
    // The handler fills the caller's route while the parser runs. When parsing throws, CodeOf
    // turns the exception into its code and the route still holds whatever was added before the
    // error, which the tests of bad documents depend on.
    CRouteHandler handler(route, p);
    Sax::CXmlReader reader(&handler);
    MemoryInputStream stream(xml.data(), xml.size());
    return CodeOf([&] { reader.Parse(stream); });
}

// The top byte of a code tells the kind of error: 0x10000000 >> 24 is 0x10 and counts as corrupt.
// Code 0, no error, gives false, as do codes with another top byte.
bool CorruptCode(uint32_t code) { return code >> 24 == 0x10; }  // the XML reader's kind 0

// mkstemps replaces the six X in place, so name must be writable and is the real path only after
// the call. It needs the suffix length to find the X before it. The file is left on disk, and the
// caller unlinks it.
std::string WriteTemp(const std::string& text, const char* suffix) {
    std::string name = std::string("/tmp/orvalis-route-XXXXXX") + suffix;
    const int fd = mkstemps(name.data(), int(std::strlen(suffix)));
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    return name;
}

// The argument "-" makes xmllint read the document from standard input, so no file is needed.
// --noout drops the parsed copy and leaves just the verdict, and a RunTool that throws fails the
// test with the document printed.
void ExpectWellFormed(const std::string& xml) {
    EXPECT_NO_THROW(RunTool({"xmllint", "--noout", "-"}, xml)) << xml;
}

// Valid under the GPX 1.1 schema (a copy under tests/schemas).
void ExpectValidGpx(const std::string& gpx) {
    // ORVALIS_SOURCE_DIR has to be a macro for a string literal, because it is joined to the
    // schema path by literal concatenation at compile time.
    EXPECT_NO_THROW(
        RunTool({"xmllint", "--noout", "--quiet", "--schema", ORVALIS_SOURCE_DIR "/tests/schemas/gpx-1.1.xsd", "-"}, gpx))
        << gpx;
}

}  // namespace

// Checks the text first and then the route read back from it. The text checks catch a writer and a
// reader that agree with each other on a wrong format, which a pure round trip would miss.
TEST(RouteXml, RoundTrip) {
    const auto p = WebMercator();
    const auto route = SampleRoute(*p);
    // Tab, line feed and carriage return, which a reader would turn into spaces as they are.
    route->Segments()[1]->name = String("Quay\tside\nnorth\r");
    const std::string xml = WriteXml(*route, *p);
    ExpectWellFormed(xml);
    // A position of 0 from find means that the document begins with this text, with nothing in
    // front of the root element.
    EXPECT_EQ(xml.find("<OrvalisRoute distance='203.25' time='29.5'>\n<OrvalisRouteProfile name='cycle'"), 0u) << xml;
    EXPECT_NE(xml.find("<segment name='Quay&#9;side&#10;north&#13;'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<segment name='O&apos;Brien &amp; Sons &lt;Quay&gt;' ref='B&quot;12' featureinfo='305419907' "
                       "distance='123.25' time='17.5' turntime='0' section='0'>\n<point lat='47.3769"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<turn type='right' continue='yes' roundabout='exit' angle='90' exit='2'/>\n"), std::string::npos);
    // Searching from the first segment, the next turn element found is the one of type right,
    // which belongs to the second segment. So the first segment wrote none.
    EXPECT_EQ(xml.find("<turn", xml.find("<segment")), xml.find("<turn type='right'"));  // none for type 0
    // This searches the whole document, so the names in the sample route must not contain "e-"
    // either, or the check fails for the wrong reason.
    EXPECT_EQ(xml.find("e-"), std::string::npos);  // coordinates never in exponent form

    MemoryInputStream stream(xml.data(), xml.size());
    const Route back(stream, *p);
    EXPECT_EQ(back.Distance(), route->Distance());
    EXPECT_EQ(back.Time(), route->Time());
    EXPECT_TRUE(back.Profile() == route->Profile());
    // An ASSERT, since the loop below indexes both segment lists and would read past the end if
    // one were missing.
    ASSERT_EQ(back.Segments().size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const RouteSegment& a = *route->Segments()[i];
        const RouteSegment& b = *back.Segments()[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.ref, a.ref);
        EXPECT_EQ(b.featureInfo, a.featureInfo);
        EXPECT_EQ(b.distance, a.distance);
        EXPECT_EQ(b.time, a.time);
        EXPECT_EQ(b.turnTime, a.turnTime);
        EXPECT_EQ(b.section, a.section);
        EXPECT_EQ(b.turn.type, a.turn.type);
        // A turn of type none is not written: it reads back as the default turn.
        EXPECT_EQ(b.turn.continues, a.turn.type == TurnType::None ? true : a.turn.continues);
        EXPECT_EQ(b.turn.roundaboutState, a.turn.roundaboutState);
        EXPECT_EQ(b.turn.angle, a.turn.angle);
        EXPECT_EQ(b.turn.exitNumber, a.turn.exitNumber);
        ASSERT_EQ(b.path.PointCount(), a.path.PointCount());
        // Points are compared within one unit and not exactly: the writer converts them to degrees
        // and the reader rounds them to whole units again.
        for (size_t k = 0; k < a.path.PointCount(); k++) {
            // Ten decimals of a degree are about 0.01 mm: within the rounding to map units.
            EXPECT_LE(std::abs(b.path.Points()[k].x - a.path.Points()[k].x), 1);
            EXPECT_LE(std::abs(b.path.Points()[k].y - a.path.Points()[k].y), 1);
        }
    }
    EXPECT_EQ(back.Points().PointCount(), route->Points().PointCount());
}

// Uses a document written by hand for input that the project's writer would not produce: repeated
// points, unknown attributes, elements and values, and missing attributes. None of these is an
// error; each falls back to a default or is skipped.
TEST(RouteXml, TurnsPointsAndPlaces) {
    const auto p = WebMercator();
    const std::string doc =
        "<OrvalisRoute distance='5' time='6'>"
        "<segment name='a'><point lat='1' lon='2'/><point lat='1' lon='2'/></segment>"
        "<segment name='b'><turn type='left' exit='3' angle='-90' roundabout='sideways' unknown='1'/><point lat='1' "
        "lon='2'/></segment>"
        "<segment name='c'><turn type='wobble' continue='no'/><other/></segment>"
        "</OrvalisRoute>";
    Route route;
    ASSERT_EQ(ReadInto(route, doc, *p), 0u);
    ASSERT_EQ(route.Segments().size(), 3u);
    const auto& s = route.Segments();
    EXPECT_TRUE(s[0]->turn.continues);  // no turn element: the default turn
    EXPECT_EQ(s[0]->turn.type, TurnType::None);
    EXPECT_EQ(s[0]->path.PointCount(), 2u);  // equal points: two in the path
    EXPECT_EQ(route.Points().PointCount(), 1u);  // one in the joined points
    // A turn element without a continue attribute means false, whereas a segment without any turn
    // element keeps the default true, as segment a shows.
    EXPECT_FALSE(s[1]->turn.continues);
    EXPECT_EQ(s[1]->turn.type, TurnType::Left);
    EXPECT_EQ(s[1]->turn.exitNumber, 3);
    EXPECT_EQ(s[1]->turn.angle, -90);
    // The value "sideways" is no known roundabout state and reads as none, while the other
    // attributes of the same element still count.
    EXPECT_EQ(s[1]->turn.roundaboutState, RoundaboutState::None);
    // The unknown type "wobble" becomes none, yet continue='no' is still taken, and the unknown
    // element beside the turn does not stop the reading.
    EXPECT_FALSE(s[2]->turn.continues);
    EXPECT_EQ(s[2]->turn.type, TurnType::None);
    EXPECT_EQ(route.Distance(), 5);

    // A second root starts again, with the car profile.
    Route again{RouteProfile(RouteProfileType::Walk)};
    // The route element is found inside an unknown outer element as well. It has no profile
    // element, so the walk profile that the route was made with is replaced by car.
    ASSERT_EQ(ReadInto(again, "<x><OrvalisRoute/></x>", *p), 0u);
    EXPECT_TRUE(again.Profile() == RouteProfile(RouteProfileType::Car));
}

// Each document first completes a segment named "kept" and then goes wrong. The reader has to
// report the right kind of error and leave that first segment in the route.
TEST(RouteXml, BadDocumentsKeepWhatWasRead) {
    const auto p = WebMercator();
    const std::string head = "<OrvalisRoute><segment name='kept'><point lat='1' lon='2'/></segment>";
    struct Case {
        std::string doc;
        bool corrupt;  // else a malformed-XML code
    };
    // The first group puts elements where they may not stand. The next leaves out a coordinate or
    // gives one out of range: 1e400 overflows a double, while 95 and 1e300 are finite but no
    // latitude or longitude. The last document just stops, which is an error of XML and not of
    // route content.
    const Case cases[] = {
        {head + "<point lat='1' lon='2'/></OrvalisRoute>", true},
        {head + "<segment><segment/></segment></OrvalisRoute>", true},
        {head + "<segment><turn><turn/></turn></segment></OrvalisRoute>", true},
        {head + "<segment><point lat='1' lon='2'><point lat='1' lon='2'/></point></segment></OrvalisRoute>", true},
        {head + "<turn/></OrvalisRoute>", true},
        {head + "<segment><OrvalisRoute/></segment></OrvalisRoute>", true},
        {head + "<segment><OrvalisRouteProfile/></segment></OrvalisRoute>", true},
        {head + "<segment><point lat='1'/></segment></OrvalisRoute>", true},
        {head + "<segment><point lon='1'/></segment></OrvalisRoute>", true},
        {head + "<segment><point lat='1e400' lon='1'/></segment></OrvalisRoute>", true},
        {head + "<segment><point lat='95' lon='1'/></segment></OrvalisRoute>", true},
        {head + "<segment><point lat='1' lon='-1e400'/></segment></OrvalisRoute>", true},
        {head + "<segment><point lat='1' lon='1e300'/></segment></OrvalisRoute>", true},
        {head + "<segment><point lat='1' lon='2'/>", false},
    };
    for (const Case& c : cases) {
        Route route;
        const uint32_t code = ReadInto(route, c.doc, *p);
        EXPECT_NE(code, 0u) << c.doc;
        EXPECT_EQ(CorruptCode(code), c.corrupt) << c.doc;
        // At least one, not exactly one: most of these documents fail inside a second segment, and
        // the test leaves open whether that unfinished segment is in the list.
        ASSERT_GE(route.Segments().size(), 1u) << c.doc;
        EXPECT_EQ(route.Segments()[0]->name.ToUtf8(), "kept");
        EXPECT_EQ(route.Segments()[0]->path.PointCount(), 1u);
    }
    // A point without a route around it is corrupt for the stream constructor too, which throws
    // instead of returning a code. The length 24 is that of the text without its terminating zero.
    EXPECT_TRUE(CorruptCode(CodeOf([&] {
        MemoryInputStream stream("<point lat='0' lon='0'/>", 24);
        Route r(stream, *p);
    })));
}

// The stream throws on its first write. Both writers must catch this and return the error's
// number, since their callers look at the result and expect no exception.
TEST(RouteXml, WritersReportFailures) {
    // The using declaration brings back the other Write overloads of the base class, which the
    // override declared here would otherwise hide.
    class Failing final : public MOutputStream {
    public:
        using MOutputStream::Write;
        void Write(const uint8_t*, size_t) override { throw Result(ErrorCode::Io); }
    };
    const auto p = WebMercator();
    const auto route = SampleRoute(*p);
    Failing out;
    EXPECT_EQ(route->WriteAsXml(out, *p), int32_t(ErrorCode::Io));
    EXPECT_EQ(route->WriteAsGpx(out, *p), int32_t(ErrorCode::Io));
}

// Three independent readers judge the same document: the schema, the project's GPX reader and
// GDAL. Only the points are compared, as a route in GPX is a plain list of them.
TEST(RouteXml, GpxRoutesReadByOthers) {
    const auto p = WebMercator();
    const auto route = SampleRoute(*p);
    const std::string gpx = WriteGpx(*route, *p);
    ExpectValidGpx(gpx);
    EXPECT_EQ(gpx.find("<gpx creator='Orvalis' version='1.1' xmlns='http://www.topografix.com/GPX/1/1' "), 0u);
    EXPECT_EQ(gpx.find("e-"), std::string::npos);

    // The project's GPX reader finds the same points.
    TGpxData data;
    XmlErrorPosition position;
    MemoryInputStream stream(gpx.data(), gpx.size());
    data.Read(p.get(), stream, position);
    ASSERT_EQ(data.routes.size(), 1u);
    const std::vector<Point>& joined = route->Points().Points();
    ASSERT_EQ(data.routes[0].points.size(), joined.size());
    for (size_t i = 0; i < joined.size(); i++) {
        EXPECT_LE(std::abs(data.routes[0].points[i].x - joined[i].x), 1);
        EXPECT_LE(std::abs(data.routes[0].points[i].y - joined[i].y), 1);
    }

    // GDAL lists the route as a line through the same degrees.
    const std::string file = WriteTemp(gpx, ".gpx");
    // The argument "routes" names the layer that GDAL's GPX driver makes from rte elements; -ro
    // opens the file for reading only and -q leaves out the summary.
    const std::string listing = RunTool({"ogrinfo", "-ro", "-q", file, "routes"}, "");
    unlink(file.c_str());
    const size_t open = listing.find("LINESTRING (");
    ASSERT_NE(open, std::string::npos) << listing;
    std::vector<double> numbers;
    // "LINESTRING (" has 12 characters, so q starts at the first number, and the closing bracket
    // ends the range.
    const char* q = listing.data() + open + 12;
    const char* const end = listing.data() + listing.find(')', open);
    // from_chars does not skip blanks, so where no number starts the loop moves on by one
    // character. From "8.5 47.3,8.6 47.4" it collects 8.5, 47.3, 8.6 and 47.4, longitude before
    // latitude for each point.
    while (q < end) {
        double v = 0;
        const auto [next, error] = std::from_chars(q, end, v);
        if (error == std::errc()) {
            numbers.push_back(v);
            q = next;
        } else {
            q++;
        }
    }
    ASSERT_EQ(numbers.size(), 2 * joined.size()) << listing;
    for (size_t i = 0; i < joined.size(); i++) {
        PointFP degrees;
        p->MapUnitsToDegrees(PointFP{double(joined[i].x), double(joined[i].y)}, degrees);
        // The expected degrees come from the rounded map points, not from the degrees in
        // SampleRoute. What remains is the rounding to ten decimals, at most 5e-11, well inside
        // 1e-9.
        EXPECT_NEAR(numbers[2 * i], degrees.x, 1e-9);
        EXPECT_NEAR(numbers[2 * i + 1], degrees.y, 1e-9);
    }

    // Without points the route element is empty.
    const std::string empty = WriteGpx(Route(), *p);
    EXPECT_NE(empty.find("\n<rte>\n</rte>\n</gpx>\n"), std::string::npos);
    ExpectValidGpx(empty);
    ExpectWellFormed(WriteXml(Route(), *p));
}

// The values of every lat='...' and lon='...' attribute in the text.
std::vector<double> AttributeNumbers(const std::string& text, const std::string& name) {
    std::vector<double> values;
    // The leading blank makes the key match a whole attribute name, so "lat" is not found at the
    // end of a longer one.
    const std::string key = " " + name + "='";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        double v = 0;
        const char* start = text.data() + at + key.size();
        const auto [end, error] = std::from_chars(start, text.data() + text.size(), v);
        // The number must run right up to the closing quote. A value such as 12abc would otherwise
        // pass as 12.
        EXPECT_TRUE(error == std::errc() && *end == '\'') << text.substr(at, 30);
        values.push_back(v);
    }
    return values;
}

TEST(RouteXml, PointsAtTheEdgesOfTheWorldStayInRange) {
    // Map points at +-180 degrees (and just short of it), which come back from map units a
    // little beyond it.
    const auto p = WebMercator();
    Route route;
    // Latitude comes first in these pairs. The step of 0.0000001 degree off 180 is about 1 cm at
    // the equator, a third of a map unit, so rounding can put such a point on the same unit as 180
    // itself.
    const double places[][2] = {{0, 180}, {10, -180}, {-10, 179.9999999}, {85, -179.9999999}, {-85, 0}};
    auto segment = std::make_unique<RouteSegment>();
    for (const auto& place : places) {
        route.Points().AppendPoint(OutlinePoint(MapPoint(*p, place[0], place[1])));
        segment->path.Points().push_back(MapPoint(*p, place[0], place[1]));
    }
    route.Segments().push_back(std::move(segment));
    const std::string gpx = WriteGpx(route, *p);
    ExpectValidGpx(gpx);
    const std::string xml = WriteXml(route, *p);
    // GPX longitudes stop short of 180, which is -180 there.
    for (const std::string* text : {&gpx, &xml}) {
        const std::vector<double> lons = AttributeNumbers(*text, "lon");
        const std::vector<double> lats = AttributeNumbers(*text, "lat");
        EXPECT_EQ(lons.size(), std::size(places));
        // The pointer comparison picks the limit for the text at hand: a GPX longitude must be
        // below 180, while the route document may contain 180 itself.
        for (double lon : lons) EXPECT_TRUE(lon >= -180 && (text == &gpx ? lon < 180 : lon <= 180)) << lon << *text;
        for (double lat : lats) EXPECT_TRUE(lat >= -90 && lat <= 90) << lat << "\n" << *text;
    }
    // Read back, each point is where it was.
    TGpxData data;
    XmlErrorPosition position;
    MemoryInputStream stream(gpx.data(), gpx.size());
    data.Read(p.get(), stream, position);
    ASSERT_EQ(data.routes.size(), 1u);
    // Compared exactly, so a point at the eastern edge must not come back at the western one,
    // although both edges are the same meridian.
    EXPECT_EQ(data.routes[0].points, route.Points().Points());
    MemoryInputStream xmlStream(xml.data(), xml.size());
    const Route back(xmlStream, *p);
    ASSERT_EQ(back.Segments().size(), 1u);
    EXPECT_EQ(back.Segments()[0]->path.Points(), route.Segments()[0]->path.Points());
}

namespace {

// The numbers of the first LINESTRING that ogrinfo lists for a layer of the file.
std::vector<double> OgrLineNumbers(const std::string& gpx, const char* layer) {
    const std::string file = WriteTemp(gpx, ".gpx");
    const std::string listing = RunTool({"ogrinfo", "-ro", "-q", file, layer}, "");
    unlink(file.c_str());
    std::vector<double> numbers;
    const size_t open = listing.find("LINESTRING (");
    // Without a line the result is empty, and the caller's check of the count fails with the
    // document shown.
    if (open == std::string::npos) return numbers;
    const char* q = listing.data() + open + 12;
    const char* const end = listing.data() + listing.find(')', open);
    while (q < end) {
        double v = 0;
        const auto [next, error] = std::from_chars(q, end, v);
        if (error == std::errc()) {
            numbers.push_back(v);
            q = next;
        } else {
            q++;
        }
    }
    return numbers;
}

// A route through places at or beside the date line, written as GPX and as a route document and
// read by GDAL and the engine.
void ExpectRouteSidesOfTheDateLineKept(const Projection& p, std::span<const double[2]> dateLinePlaces) {
    // The places here hold longitude first, the other way round from the pairs in the test above,
    // so place[1] is passed as the latitude.
    Route route;
    auto segment = std::make_unique<RouteSegment>();
    for (const auto& place : dateLinePlaces) {
        route.Points().AppendPoint(OutlinePoint(MapPoint(p, place[1], place[0])));
        segment->path.Points().push_back(MapPoint(p, place[1], place[0]));
    }
    route.Segments().push_back(std::move(segment));
    const std::vector<Point>& points = route.Points().Points();
    // Makes sure that no place was dropped while appending; the loops below match places and
    // points by index.
    ASSERT_EQ(points.size(), dateLinePlaces.size());
    MemoryOutputStream gpxOut, xmlOut;
    ASSERT_EQ(route.WriteAsGpx(gpxOut, p), 0);
    ASSERT_EQ(route.WriteAsXml(xmlOut, p), 0);
    const std::string gpx(reinterpret_cast<const char*>(gpxOut.Data()), gpxOut.Size());
    const std::string xml(reinterpret_cast<const char*>(xmlOut.Data()), xmlOut.Size());

    // GDAL: the route line in order, each point on its side at its latitude (PROJ's
    // inverse of Robinson is off by up to 2e-6 degree); the route document's points too.
    ExpectValidGpx(gpx);
    const std::vector<double> numbers = OgrLineNumbers(gpx, "routes");
    ASSERT_EQ(numbers.size(), 2 * points.size()) << gpx;
    const std::vector<double> lons = AttributeNumbers(xml, "lon");
    const std::vector<double> lats = AttributeNumbers(xml, "lat");
    ASSERT_EQ(lons.size(), points.size()) << xml;
    for (size_t i = 0; i < points.size(); i++) {
        const auto& place = dateLinePlaces[i];
        EXPECT_TRUE(OrvalisTest::OnSideOfDateLine(numbers[2 * i], place[0])) << i << " " << numbers[2 * i] << gpx;
        // The tolerance of 1e-5 degree, about a metre, leaves room for the projection's own error
        // of up to 2e-6.
        EXPECT_NEAR(numbers[2 * i + 1], place[1], 1e-5) << i;
        EXPECT_TRUE(OrvalisTest::OnSideOfDateLine(lons[i], place[0])) << i << " " << lons[i] << xml;
        EXPECT_NEAR(lats[i], place[1], 1e-5) << i;
    }

    // The engine reads each point back where it was (within an eighth of a metre).
    TGpxData data;
    XmlErrorPosition position;
    MemoryInputStream stream(gpx.data(), gpx.size());
    ASSERT_NO_THROW(data.Read(&p, stream, position));
    ASSERT_EQ(data.routes.size(), 1u);
    MemoryInputStream xmlStream(xml.data(), xml.size());
    const Route back(xmlStream, p);
    ASSERT_EQ(back.Segments().size(), 1u);
    // The same check runs over both results, the points read from GPX and those read from the
    // route document.
    for (const std::vector<Point>* read : {&data.routes[0].points, &back.Segments()[0]->path.Points()}) {
        ASSERT_EQ(read->size(), points.size());
        for (size_t i = 0; i < points.size(); i++) {
            // Widened to 64 bits, so that the difference of two 32-bit coordinates cannot overflow
            // if a point lands on the wrong side of the map.
            EXPECT_LE(std::abs(int64_t((*read)[i].x) - points[i].x), 4) << i << " " << (*read)[i].x;
            EXPECT_LE(std::abs(int64_t((*read)[i].y) - points[i].y), 4) << i << " " << (*read)[i].y;
        }
    }
}

}  // namespace

// A failed ASSERT in the helper leaves just the helper, so the remaining maps are still tried; the
// trace names the map that failed.
TEST(RouteXml, PositionsKeepTheirSideOfTheDateLine) {
    for (const char16_t* definition : OrvalisTest::kDateLineMaps) {
        const String name(definition);
        SCOPED_TRACE(name.ToUtf8());
        ExpectRouteSidesOfTheDateLineKept(Projection(TProjectionUnits{0, 5}, name), OrvalisTest::kDateLinePlaces);
    }
}

// Where the date line runs through the map, route points beside it are written at their
// longitudes, not moved across it to 180 or -180.
TEST(RouteXml, PositionsBesideTheDateLineKeepTheirLongitudes) {
    for (const char16_t* definition : OrvalisTest::kMapsAcrossTheDateLine) {
        const String name(definition);
        SCOPED_TRACE(name.ToUtf8());
        ExpectRouteSidesOfTheDateLineKept(Projection(TProjectionUnits{0, 5}, name),
                                          OrvalisTest::kPlacesBesideTheDateLine);
    }
}

// Append adds a copy of route a to b and returns the new total distance, 2 * 203.25 = 406.5. The
// point count doubles exactly because b ends in the southern hemisphere and a starts near Zurich,
// so they share no joint.
TEST(RouteXml, AppendClonesAndWalks) {
    const auto p = WebMercator();
    const auto a = SampleRoute(*p);
    auto b = SampleRoute(*p);
    const size_t points = b->Points().PointCount();
    const std::unique_ptr<RouteSegment> clone = a->Segments()[1]->Clone();
    EXPECT_EQ(clone->turn.exitNumber, 2);
    EXPECT_EQ(clone->path.Points(), a->Segments()[1]->path.Points());
    EXPECT_EQ(b->Append(*a), 2 * 203.25);
    EXPECT_EQ(b->Time(), 59);
    EXPECT_EQ(b->Segments().size(), 4u);
    EXPECT_EQ(b->Points().PointCount(), 2 * points);
    // A new walker stands on the first point of the route before it has moved.
    TPathWalker walker = a->PathWalker();
    EXPECT_EQ(walker.Position(), a->Points().Points().front());
}
