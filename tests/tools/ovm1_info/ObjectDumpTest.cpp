// The object dumps of -d, -D and -a: headers, object lines, contours and totals, checked
// against outside references for the numbers (PROJ's cs2cs for degrees, GeographicLib's
// GeodSolve and Planimeter for lengths and areas, GDAL's ogrinfo for what an extent
// selects).

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <random>

#include "ExternalTool.h"
#include "InspectorRun.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "base/FileInputStream.h"
#include "mapdata/MapObject.h"
#include "tools/ovm1_info/ObjectDumps.h"

using namespace OrvalisTest;
using namespace std::literals;

namespace {

// Near Plymouth: map units are 1/32 m of Web Mercator.
constexpr int32_t kX0 = -14800000, kY0 = 206200000;

// The extent reaches 1,000,000 units, or 31,250 projected metres, to each side of (kX0, kY0). The
// offsets given to At in these tests stay within that, so objects fall inside the map.
Ovm1TestMap PlymouthMap() {
    Ovm1TestMap map;
    map.info.extent = {kX0 - 1000000, kY0 - 1000000, kX0 + 1000000, kY0 + 1000000};
    map.info.extentInDegrees = std::array<int32_t, 4>{-280000, 3290000, -270000, 3300000};
    return map;
}

// Tests give positions as offsets in map units, so 32 units are one projected metre.
Ovm1Point At(int32_t dx, int32_t dy) { return {kX0 + dx, kY0 + dy}; }

// Longitude and latitude of map points by cs2cs.
std::vector<std::array<double, 2>> ToDegrees(const std::vector<Ovm1Point>& points) {
    // One line of input per point, one line of output back, so results keep the order of the
    // points. Dividing by 32.0 gives metres exactly: kX0 becomes -462500 and kY0 becomes 6443750.
    std::string input;
    for (const auto& p : points) input += fmt::format("{} {}\n", p.x / 32.0, p.y / 32.0);
    const auto lines = ParseNumberLines(RunTool({"cs2cs", "-f", "%.12f", "EPSG:3857", "EPSG:4326"}, input));
    std::vector<std::array<double, 2>> degrees;
    // EPSG:4326 puts latitude first, so the two numbers are swapped to give longitude, latitude.
    // Callers rely on index 0 being the longitude.
    for (const auto& l : lines) degrees.push_back({l.at(1), l.at(0)});
    return degrees;
}

// Sums the ellipsoidal distance in metres over consecutive pairs of points, n points giving n - 1
// input lines.
double GeodesicLength(const std::vector<Ovm1Point>& points) {
    const auto d = ToDegrees(points);
    std::string input;
    // GeodSolve reads latitude before longitude, so index 1 of each pair is written before index
    // 0.
    for (size_t i = 1; i < d.size(); i++)
        input += fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", d[i - 1][1], d[i - 1][0], d[i][1], d[i][0]);
    double length = 0;
    // With -i each result line holds two azimuths and then the distance, hence index 2.
    for (const auto& l : ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "9"}, input))) length += l.at(2);
    return length;
}

// The ring is given without repeating its first point, as Planimeter closes the polygon itself.
double GeodesicArea(const std::vector<Ovm1Point>& ring) {
    std::string input;
    for (const auto& d : ToDegrees(ring)) input += fmt::format("{:.12f} {:.12f}\n", d[1], d[0]);
    // Planimeter prints the vertex count, perimeter and area. The area's sign depends on the
    // direction of the ring, so the absolute value is taken and rings may be listed either way
    // round.
    return std::fabs(ParseNumberLines(RunTool({"Planimeter", "-p", "6"}, input)).at(0).at(2));
}

// The number after `key` in text.
double NumberAfter(const std::string& text, const std::string& key, size_t from = 0) {
    const size_t at = text.find(key, from);
    if (at == std::string::npos) throw std::runtime_error("no " + key + " in " + text);
    // from_chars leaves v alone when no number follows, so the result is NaN and comparisons with
    // it fail. It skips no leading spaces either, so a key must include the space before the
    // number, as "length = " does.
    double v = NAN;
    const char* start = text.data() + at + key.size();
    std::from_chars(start, text.data() + text.size(), v);
    return v;
}

// Splits at newlines and drops text after the last one. An output "\nA\n" gives an empty string
// and "A", so the blank line before a dump's header counts as a line in the indexes used below.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace

TEST(ObjectDumpText, LengthAndAreaUnits) {
    struct Case {
        bool metric;
        double length, area;
        const char* text;
    };
    // The larger unit starts strictly above the limit: 1000 m stays in metres while 1000.001 m
    // becomes 1.00 km, and 1760 yards stay while 1761 become 1.00 mi. Zero length and area give no
    // text, a non-zero area is printed instead of the length, and a negative area keeps its sign.
    const Case cases[] = {
        {true, 0, 0, ""},
        {true, 999.994, 0, "; length = 999.99 m"},
        {true, 1000, 0, "; length = 1000.00 m"},
        {true, 1000.001, 0, "; length = 1.00 km"},
        {true, 123456, 0, "; length = 123.46 km"},
        {true, 5000, 20000, "; area = 2.00 ha"},
        {true, 0, 1000000, "; area = 100.00 ha"},
        {true, 0, 1000001, "; area = 1.00 sq km"},
        {false, 1760 * 0.9144, 0, "; length = 1760.00 yards"},
        {false, 1761 * 0.9144, 0, "; length = 1.00 mi"},
        {false, 100, 0, "; length = 109.36 yards"},
        {false, 0, 640 * 4046.856422, "; area = 640.00 acres"},
        {false, 0, 641 * 4046.856422, "; area = 1.00 sq mi"},
        {false, 0, -4046.856422, "; area = -1.00 acres"},
    };
    for (const Case& c : cases) EXPECT_EQ(OrvalisCore::LengthAndAreaText(c.metric, c.length, c.area), c.text);
}

// Dumps one point, one line and two polygons, then compares each printed number with an outside
// tool's result for the same coordinates.
TEST_F(InspectorTest, DumpLinesAgreeWithOutsideReferences) {
    Ovm1TestMap map = PlymouthMap();
    const std::vector<Ovm1Point> road = {At(0, 0), At(40000, 25000), At(90000, 20000), At(150000, 80000)};
    const std::vector<Ovm1Point> field = {At(1000, 1000), At(1000, 6000), At(7000, 9000), At(9000, 1000)};
    const std::vector<Ovm1Point> lake = {At(-200000, -200000), At(-200000, 300000), At(400000, 300000),
                                         At(400000, -250000)};
    map.layers.push_back({"places", {Ovm1Object::Point(kX0 + 1234, kY0 + 5678).WithLabel(u"Cove")}});
    map.layers.push_back({"roads", {Ovm1Object::Line(road).WithLabel(u"Quay Road")}});
    map.layers.push_back({"areas", {Ovm1Object::Polygon(field), Ovm1Object::Polygon(lake).WithLabel(u"Lake")}});
    const Bytes bytes = map.Build();
    const std::string path = Write(bytes);
    InspectorRun run = Run({"-n", "-d*", path});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    // Nine lines are the blank one, the header, four objects and three totals. An assertion is
    // used because the checks below index up to lines[8].
    ASSERT_EQ(lines.size(), 9u) << run.output;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Layer '*' has 4 objects:");

    // Each line starts with the object's description.
    OrvalisCore::FileInputStream stream(path, 4096, 4);
    OrvalisCore::CType1MapDataBase db(stream, 6);
    // Listed in the order of the dump: by layer, then by object within the layer.
    const uint64_t ids[] = {map.Position(0, 0), map.Position(1, 0), map.Position(2, 0), map.Position(2, 1)};
    // rfind with position 0 looks for a match at the start only, so this is a prefix test.
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(lines[2 + i].rfind(db.LoadObject(ids[i])->Describe() + "; ", 0), 0u);

    const auto cove = ToDegrees({{kX0 + 1234, kY0 + 5678}})[0];
    EXPECT_NEAR(NumberAfter(lines[2], "lon="), cove[0], 1e-3);
    EXPECT_NEAR(NumberAfter(lines[2], "lat="), cove[1], 1e-3);

    const auto ends = ToDegrees({road.front(), road.back()});
    EXPECT_NEAR(NumberAfter(lines[3], "start="), ends[0][0], 1e-3);
    // The latitude follows the longitude and a comma, so the key is rebuilt from the longitude
    // just read. If {:g} did not reproduce the printed digits, the key would be missing and
    // NumberAfter would throw.
    EXPECT_NEAR(NumberAfter(lines[3], "start=" + fmt::format("{:g}", NumberAfter(lines[3], "start=")) + ","), ends[0][1], 1e-3);
    EXPECT_NEAR(NumberAfter(lines[3], "end="), ends[1][0], 1e-3);
    const double roadLength = GeodesicLength(road);
    // Two decimals of a kilometre can be off by 5 m through rounding; the rest of the tolerance is
    // slack.
    EXPECT_NEAR(NumberAfter(lines[3], "length = ") * 1000, roadLength, 5.01);

    std::vector<Ovm1Point> ring = field;
    ring.push_back(field[0]);
    const double fieldArea = GeodesicArea(field);
    // Two decimals of a hectare round by up to 0.005 ha, which is 50 square metres.
    EXPECT_NEAR(NumberAfter(lines[4], "area = ") * 10000, fieldArea, 50.01);
    // The unit must be the last three characters, so nothing may follow the area.
    EXPECT_EQ(lines[4].find(" ha"), lines[4].size() - 3);
    const auto corners = ToDegrees({field[0], field[2]});
    EXPECT_NEAR(NumberAfter(lines[4], "bounds="), corners[0][0], 1e-3);  // west
    const double lakeArea = GeodesicArea(lake);
    // Here 0.005 sq km of rounding is 5000 square metres.
    EXPECT_NEAR(NumberAfter(lines[5], "area = ") * 1e6, lakeArea, 5001);
    EXPECT_EQ(lines[5].find(" sq km"), lines[5].size() - 6);

    EXPECT_EQ(lines[6], "    point objects: 1");
    EXPECT_NEAR(NumberAfter(lines[7], "line objects: 1; length = ") * 1000, roadLength, 5.01);
    // The field's roughly 19,000 square metres exceed the tolerance, so a total that left it out
    // would fail.
    EXPECT_NEAR(NumberAfter(lines[8], "polygon objects: 2; area = ") * 1e6, fieldArea + lakeArea, 5001);
}

// Several dumps in one run show how options combine: an -e holds for the dumps after it until the
// next -e, while -i, though last, also changes the dumps before it.
TEST_F(InspectorTest, HeadersContoursAndKinds) {
    Ovm1TestMap map = PlymouthMap();
    Ovm1Object array;
    array.kind = 3;
    array.box = Ovm1Box{kX0, kY0, kX0 + 3200, kY0 + 3200};
    array.arrayBody = Ovm1ArrayBody(0, 1, 2, 2, {1, 2, 3, 4});
    Ovm1Object emptyLine = Ovm1Object::Line({});
    // There are no points to take bounds from, so the box is set by hand.
    emptyLine.box = Ovm1Box{kX0, kY0, kX0 + 10, kY0 + 10};
    map.layers.push_back({"road", {Ovm1Object::Line({At(0, 0), At(320, 0)}).WithLabel(u"A")}});
    map.layers.push_back({"road/minor", {Ovm1Object::Multi(1, {{At(0, 0), At(0, 320)}, {At(10, 10), At(20, 20)}}), emptyLine}});
    map.layers.push_back({"roads", {Ovm1Object::Point(kX0 + 5, kY0 + 5)}});
    map.layers.push_back({"raster", {array}});
    const std::string path = Write(map.Build());

    const InspectorRun run = Run({"-n", "-droad/,@ == 1,x", "-e-4.155,49.98,-4.15,49.99", "-aroad/", "-Droad",
                                  "-e-180,-90,180,90", "-anothing", "-araster", "-i", path});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines = Lines(run.output);
    // -d road/: the layer and its sub-layers, not "roads"; a line of two contours and one
    // whose contour is empty print bounds.
    EXPECT_EQ(lines.at(1), "Layer 'road/' has 3 objects");
    EXPECT_EQ(lines.at(2), "    satisfying the condition '@ == 1,x':");  // later commas belong to the condition
    // With the condition line gone, the first dump has its objects at 2 to 4 and its totals at 5,
    // and the second dump's header is at 7. The indexes below count from this shortened list.
    lines.erase(lines.begin() + 2);
    EXPECT_NE(lines.at(2).find("; start="), std::string::npos);
    EXPECT_NE(lines.at(3).find("; bounds="), std::string::npos);
    EXPECT_NE(lines.at(4).find("; bounds="), std::string::npos);
    EXPECT_NE(lines.at(5).find("    line objects: 3; length = "), std::string::npos);
    // -a with an extent: the header names it; only the totals follow, in yards with -i.
    EXPECT_EQ(lines.at(7), "Layer 'road/' has 3 objects");
    // The colon ends the last line of the header, so the line with the count has none when a
    // condition or rectangle follows.
    EXPECT_EQ(lines.at(8), "    in the rectangle -4.155,49.98,-4.15,49.99:");
    EXPECT_EQ(lines.at(9).rfind("    line objects: 3; length = ", 0), 0u);
    EXPECT_NE(lines.at(9).find(" yards"), std::string::npos);
    // -D: each contour's points in map units.
    EXPECT_EQ(lines.at(11), "Layer 'road' has 1 object");
    // Without the trailing slash only the layer itself is taken, so the two objects of road/minor
    // are not counted.
    EXPECT_EQ(lines.at(12), "    in the rectangle -4.155,49.98,-4.15,49.99:");
    EXPECT_EQ(lines.at(14), fmt::format("\tcontour 0: ({},{}) ({},{})", kX0, kY0, kX0 + 320, kY0));
    // Nothing found: the header alone. The last extent given applies to what follows.
    EXPECT_EQ(lines.at(17), "Layer 'nothing' has 0 objects");
    EXPECT_EQ(lines.at(18), "    in the rectangle -180,-90,180,90:");
    // Arrays count as polygons.
    EXPECT_EQ(lines.at(22).rfind("    polygon objects: 1; area = ", 0), 0u);
    EXPECT_EQ(lines.size(), 23u);
}

// Without a projection the measures have no way to degrees. The header is already printed when the
// first object fails, so the output is header, message and error text, and the exit status is the
// error code.
TEST_F(InspectorTest, MeasuresThatFailEndTheRun) {
    Ovm1TestMap map = PlymouthMap();
    map.projection.reset();
    map.layers.push_back({"p", {Ovm1Object::Point(kX0, kY0)}});
    map.layers.push_back({"l", {Ovm1Object::Line({At(0, 0), At(10, 10)})}});
    const std::string path = Write(map.Build());
    InspectorRun run = Run({"-n", "-dp", path});
    EXPECT_EQ(run.output, "\nLayer 'p' has 1 object:\ncould not calculate centre in degrees of a map object\n" +
                              OrvalisCore::ErrorString(24) + "\n");
    EXPECT_EQ(run.status, 24);
    // With -a no object line is printed, but the totals still need each length, so the run fails
    // there with a different message.
    run = Run({"-n", "-al", path});
    EXPECT_EQ(run.output, "\nLayer 'l' has 1 object:\ncould not calculate length or area of a map object\n" +
                              OrvalisCore::ErrorString(24) + "\n");
    EXPECT_EQ(run.status, 24);
}

TEST_F(InspectorTest, ExtentsSelectWhatOgrinfoSelects) {
    // Random points, written to the map and, converted by cs2cs, to a GeoJSON file.
    std::mt19937 random(3);
    // Offsets stay inside the map's extent of 1,000,000 units each way. The drawn values may
    // differ between standard libraries, which does no harm because ogrinfo counts the same
    // points.
    std::uniform_int_distribution<int32_t> offset(-900000, 900000);
    std::vector<Ovm1Object> points;
    std::vector<Ovm1Point> positions;
    for (int i = 0; i < 200; i++) {
        const auto x = offset(random);  // drawn before y under every compiler
        positions.push_back(At(x, offset(random)));
        points.push_back(Ovm1Object::Point(positions.back().x, positions.back().y));
    }
    Ovm1TestMap map = PlymouthMap();
    map.layers.push_back({"points", points});
    const std::string path = Write(map.Build());
    std::string json = R"({"type":"FeatureCollection","features":[)";
    const auto degrees = ToDegrees(positions);
    // Doubled braces are literal braces to fmt, and the comma goes before every feature but the
    // first. GeoJSON wants longitude first, the order ToDegrees returns.
    for (size_t i = 0; i < degrees.size(); i++)
        json += fmt::format(R"({}{{"type":"Feature","properties":{{}},"geometry":{{"type":"Point","coordinates":[{:.12f},{:.12f}]}}}})",
                            i ? "," : "", degrees[i][0], degrees[i][1]);
    json += "]}";
    // A name of its own keeps this from overwriting map.ovm1 in the same directory.
    Write(Bytes(json.begin(), json.end()), "points.geojson");
    const std::string jsonPath = iDirectory + "/points.geojson";

    const std::vector<std::array<double, 4>> extents = {
        {-4.2, 50.2, -4.1, 50.3}, {-4.1, 50.35, -4.05, 50.4}, {-4.3, 50.1, -4.0, 50.5}, {-4.17, 50.31, -4.16, 50.33}};
    for (const auto& e : extents) {
        const std::string spec = fmt::format("{},{},{},{}", e[0], e[1], e[2], e[3]);
        // The -e must come before -apoints, as it applies only to dumps that follow it.
        const InspectorRun run = Run({"-n", "-e" + spec, "-apoints", path});
        ASSERT_EQ(run.status, 0);
        // The -spat option takes west, south, east, north, the same order as -e, and the feature
        // count in the summary is the count after that filter.
        const std::string ogr = RunTool({"ogrinfo", "-ro", "-so", "-al", "-spat", fmt::format("{}", e[0]),
                                         fmt::format("{}", e[1]), fmt::format("{}", e[2]), fmt::format("{}", e[3]),
                                         jsonPath},
                                        "");
        const double expected = NumberAfter(ogr, "Feature Count: ");
        // The count is read from the header, "Layer 'points' has N objects", which is there even
        // when nothing is selected.
        EXPECT_EQ(NumberAfter(run.output, "has "), expected) << spec;
    }
}
