// Traffic information through the framework over Springfield's streets: the router's speeds
// and closures with their "traffic" display objects, the circle and rectangle forms, the
// failures that leave nothing shown, and traffic messages checked by xmllint.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "ExternalTool.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "SpringfieldFixture.h"
#include "base/OutputStream.h"
#include "framework/api/LocationRef.h"
#include "mapdata/FeatureInfo.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"
#include "routing/route/TrafficInfo.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Vehicle types are a bit mask. These two share no bit, so a limit entered for the first has to
// leave a query for the second at 255.
constexpr uint32_t kMotorVehicle = 1u << 29;
constexpr uint32_t kOther = 1u << 31;

// Main and Oak run along x from kWest at a fixed y, Elm runs along y from the same corner, so
// Main(0) and Elm(0) are one point. The argument is in metres and the result in map units.
OutlinePointFP Main(int32_t m) { return OutlinePointFP(kWest + m * kMetre, kSouth); }
OutlinePointFP Oak(int32_t m) { return OutlinePointFP(kWest + m * kMetre, kNorth); }
OutlinePointFP Elm(int32_t m) { return OutlinePointFP(kWest, kSouth + m * kMetre); }

// A new set already has one contour, which is filled here instead of pushing another. A caller
// that pushes a contour therefore gets a set of two, as the refusal test for lines does.
TContourSet InMapUnits(std::vector<OutlinePointFP> points, bool closed) {
    TContourSet set(CoordinateType::MapUnits, closed);
    set.contours[0] = std::move(points);
    return set;
}

// A square of side 2d map metres around the point.
TContourSet SquareAround(OutlinePointFP c, int32_t d) {
    // The half side is d metres, so d = 20 gives a square of 40 m. The first corner is not
    // repeated at the end because the set itself is marked closed.
    const double h = d * kMetre;
    return InMapUnits({{c.x - h, c.y - h}, {c.x - h, c.y + h}, {c.x + h, c.y + h}, {c.x + h, c.y - h}}, true);
}

// Only a polygon's geometry is marked closed. The type is kept as a plain int32_t, so tests can
// also pass numbers cast to the enumeration, such as 8 or 9, and see them refused.
TLocationRef Location(LocationRefType type, std::vector<OutlinePointFP> points, double radius = 0) {
    TLocationRef location;
    location.type = int32_t(type);
    location.id = String(u"loc-1");
    location.geometry = InMapUnits(std::move(points), type == LocationRefType::Polygon);
    location.radius = radius;
    return location;
}

std::string Written(const MemoryOutputStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Size());
}

}  // namespace

struct FrameworkTrafficTest : SpringfieldTest {
    // The "traffic" display object of the identifier, or null.
    std::unique_ptr<MapObject> Shown(uint64_t id) {
        // The code is dropped on purpose: an object that is gone shows as a null pointer, which is
        // what the tests compare.
        uint32_t code = 0;
        return framework->LoadMapObject(code, 0, id);
    }
    // The answer is 255 where no entry applies to the point and vehicles, and 0 where the road is
    // closed.
    double SpeedAt(OutlinePointFP p, uint32_t vehicles = kMotorVehicle) {
        return framework->TrafficInfoSpeed(p.x, p.y, CoordinateType::MapUnits, vehicles);
    }
};

TEST_F(FrameworkTrafficTest, LineLimitsFollowTheRoadsAndDeleteTogether) {
    EXPECT_EQ(SpeedAt(Main(300)), 255);  // no navigator yet
    uint64_t id = 0;
    // The limit runs from 100 m to 600 m along Main, so the query at 300 m lies well inside it,
    // while the one at Oak(300) is on another street.
    ASSERT_EQ(framework->AddLineSpeedLimit(id, InMapUnits({Main(100), Main(600)}, false), 30, kMotorVehicle), 0u);
    ASSERT_NE(id, 0u);
    const std::unique_ptr<MapObject> shown = Shown(id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->LayerName()->ToUtf8(), "traffic");
    // 30 + 256 = 286 is shifted by 21: the 30 fills bits 22 to 25 and the 256 lands on bit 29,
    // both on top of the default value.
    EXPECT_EQ(shown->GetFeatureInfo().Value(), FeatureInfo::DefaultValue | (30u + 256) << 21);
    EXPECT_EQ(SpeedAt(Main(300)), 30);
    EXPECT_EQ(SpeedAt(Main(300), kOther), 255);
    EXPECT_EQ(SpeedAt(Oak(300)), 255);
    // The letter is searched for, not compared with the whole record, so other notices heard on
    // the way do no harm.
    EXPECT_NE(recorder->heard.find('d'), std::string::npos);

    // One call has to undo both halves of the entry, the display object and the router's speed.
    ASSERT_EQ(framework->DeleteTrafficInfo(id), 0u);
    EXPECT_EQ(Shown(id), nullptr);
    EXPECT_EQ(SpeedAt(Main(300)), 255);

    // The router's entry goes also when the display object went before.
    uint64_t again = 0;
    // The vehicle mask is 0 here, yet the query for kMotorVehicle below gets the 50: an empty mask
    // does not mean that nobody is limited.
    ASSERT_EQ(framework->AddLineSpeedLimit(again, InMapUnits({Main(100), Main(600)}, false), 50, 0), 0u);
    uint64_t count = 0;
    // The range from again to again holds one identifier. This removes the display object alone,
    // so the router still answers 50 until DeleteTrafficInfo is called, which must succeed without
    // the object.
    ASSERT_EQ(framework->DeleteObjects(0, again, again, count, OrvalisCore::Text()), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(SpeedAt(Main(300)), 50);
    ASSERT_EQ(framework->DeleteTrafficInfo(again), 0u);
    EXPECT_EQ(SpeedAt(Main(300)), 255);

    // Shapes the line forms refuse, before anything is shown.
    uint64_t none = 0;
    EXPECT_EQ(framework->AddLineSpeedLimit(none, InMapUnits({Main(100)}, false), 30, 0), 15u);
    TContourSet two = InMapUnits({Main(100), Main(200)}, false);
    two.contours.push_back({Main(300), Main(400)});
    EXPECT_EQ(framework->AddLineSpeedLimit(none, two, 30, 0), 15u);
    EXPECT_EQ(framework->AddLineSpeedLimit(none, InMapUnits({Main(100), Main(600)}, false), NAN, 0), 15u);
    // Three points would do for a polygon. What is refused is the set not being marked closed.
    EXPECT_EQ(framework->AddPolygonSpeedLimit(none, InMapUnits({Main(1), Main(2), Oak(3)}, false), 30, 0), 15u);
    // The closed line form does take open sets, as a later test shows with three points, so here
    // it is the count of two that is refused.
    EXPECT_EQ(framework->AddClosedLineSpeedLimit(none, InMapUnits({Main(1), Main(2)}, false), 30, 0), 15u);
    // The identifier is shared by the refused calls above and still 0, so a refusal does not write
    // one.
    EXPECT_EQ(none, 0u);
}

TEST_F(FrameworkTrafficTest, AreasCirclesAndRectangles) {
    uint64_t id = 0;
    // The square reaches 20 m to each side of Main(300), so the street passes through it. The ban
    // holds for bits 29 and 27 of the vehicle mask but not for bit 31.
    ASSERT_EQ(framework->AddForbiddenArea(id, SquareAround(Main(300), 20)), 0u);
    EXPECT_EQ(Shown(id)->GetFeatureInfo().Value(), FeatureInfo::DefaultValue);  // sub-type 0
    EXPECT_EQ(SpeedAt(Main(300)), 0);
    EXPECT_EQ(SpeedAt(Main(300), kOther), 255);
    EXPECT_EQ(SpeedAt(Main(300), 1u << 27), 0);  // pedestrians too

    // A speed below 0 closes; a rectangle from its two corners in either order.
    TrafficInfo closed;
    closed.speed = -5;
    closed.vehicleTypes = kMotorVehicle;
    uint64_t rect = 0;
    const OutlinePointFP a = Oak(280), b = Oak(320);
    // The corner with the larger x and y comes first, so the two must be sorted before four
    // corners are made of them. Both a and b lie on Oak, and the 320 map units added and taken
    // away give the rectangle a height across the street.
    ASSERT_EQ(framework->AddTrafficInfo(rect, closed, Location(LocationRefType::Rectangle,
                                                                {{b.x, b.y + 320}, {a.x, a.y - 320}})), 0u);
    const std::unique_ptr<MapObject> box = Shown(rect);
    EXPECT_EQ(box->GetFeatureInfo().SubType(), 0u);
    EXPECT_EQ(box->Contour(0).PointCount(), 4u);
    EXPECT_EQ(SpeedAt(Oak(300)), 0);

    // Circles of 8 sides below 4 km of circumference, one more per 500 m beyond.
    TrafficInfo slow;
    slow.speed = 20.6;
    // A radius of 100 m has a circumference of about 628 m and keeps the minimum of 8 sides. One
    // of 1000 m has 6283 m, which is 2283 m over 4 km: four full steps of 500 m, so 8 + 4 = 12.
    for (auto [radius, sides] : {std::pair{100.0, 8u}, std::pair{1000.0, 12u}}) {
        uint64_t circle = 0;
        ASSERT_EQ(framework->AddTrafficInfo(circle, slow, Location(LocationRefType::Circle, {Elm(100)}, radius)), 0u);
        const std::unique_ptr<MapObject> shown = Shown(circle);
        EXPECT_EQ(shown->Contour(0).PointCount(), sides);
        EXPECT_EQ(shown->GetFeatureInfo().SubType(), 21u);  // the speed rounded
    }
    // The tolerance accepts the speed as given, 20.6, and also the rounded 21, which is 0.4 off. A
    // speed cut down to 20 would be 0.6 off and fail. Both circles cover their common centre with
    // the same speed, so it does not matter which one answers.
    EXPECT_NEAR(SpeedAt(Elm(100)), 20.6, 0.5);

    uint64_t none = 0;
    // Unless told otherwise the lambda passes a valid speed of 30, so the location is what gets
    // refused. It writes to the one identifier none, which lets a single check after the list
    // cover every call.
    const auto refused = [&](const TLocationRef& location, const TrafficInfo& info = TrafficInfo{0, 30}) {
        return framework->AddTrafficInfo(none, info, location);
    };
    // Code 15 marks values or point counts that are wrong for the shape: a radius of zero, far too
    // large or not a number, a circle with two points, a rectangle with one.
    EXPECT_EQ(refused(Location(LocationRefType::Circle, {Elm(100)}, 0)), 15u);
    EXPECT_EQ(refused(Location(LocationRefType::Circle, {Elm(100)}, 1e9)), 15u);
    EXPECT_EQ(refused(Location(LocationRefType::Circle, {Elm(100)}, NAN)), 15u);
    EXPECT_EQ(refused(Location(LocationRefType::Circle, {Elm(100), Elm(200)}, 10)), 15u);
    EXPECT_EQ(refused(Location(LocationRefType::Rectangle, {Elm(100)})), 15u);
    // Code 7 marks requests that are not supported. The three point-like types are refused here
    // although the message test below writes them as XML without complaint.
    EXPECT_EQ(refused(Location(LocationRefType::GeoCoordinate, {Elm(100)})), 7u);
    EXPECT_EQ(refused(Location(LocationRefType::PointAlongLine, {Elm(100)})), 7u);
    EXPECT_EQ(refused(Location(LocationRefType::PoiWithAccessPoint, {Elm(100), Elm(110)})), 7u);
    EXPECT_EQ(refused(Location(LocationRefType(8), {Elm(100)})), 7u);
    // The speed 255 is what a query returns where nothing applies, so it cannot be entered as a
    // limit.
    EXPECT_EQ(refused(Location(LocationRefType::Line, {Main(1), Main(200)}), TrafficInfo{0, 255}), 7u);
    TLocationRef against = Location(LocationRefType::Line, {Main(1), Main(200)});
    against.orientation = 2;
    EXPECT_EQ(refused(against), 7u);
    EXPECT_EQ(none, 0u);

    // Clearing empties the router and leaves the objects.
    framework->ClearTrafficInfo();
    // Unlike DeleteTrafficInfo, the clearing touches the router alone, so the object of the
    // forbidden area can still be loaded.
    EXPECT_EQ(SpeedAt(Main(300)), 255);
    EXPECT_NE(Shown(id), nullptr);
}

// A circle's radius is on the ground. At 50 degrees north a projected metre is 0.64 m
// there, yet every corner of a 1000 m circle lies 1000 m from the centre as geod measures
// on the ellipsoid, the first due east, the others anticlockwise.
TEST_F(FrameworkTrafficTest, CircleRadiiAreMetresOnTheGround) {
    TLocationRef circle;
    circle.type = int32_t(LocationRefType::Circle);
    circle.id = String(u"c");
    circle.geometry = TContourSet(CoordinateType::Degrees, false);
    // Longitude comes first, then latitude. A circle drawn with 1000 projected metres here would
    // have its corners only about 640 m from the centre on the ground.
    circle.geometry.contours[0] = {{7, 50}};
    circle.radius = 1000;
    uint64_t id = 0;
    ASSERT_EQ(framework->AddTrafficInfo(id, TrafficInfo{0, 20}, circle), 0u);
    const std::unique_ptr<MapObject> shown = Shown(id);
    ASSERT_NE(shown, nullptr);
    const ContourView corners = shown->Contour(0);
    // Twelve corners, as for the same radius in the test above, put them 30 degrees apart, which
    // the azimuth check below relies on.
    ASSERT_EQ(corners.PointCount(), 12u);
    std::string input;
    for (size_t i = 0; i < corners.PointCount(); ++i) {
        double x = corners.Point(i).x, y = corners.Point(i).y;
        ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::Degrees), 0u);
        // The geod tool reads latitude before longitude, the reverse of x and y, so y is printed
        // first. Each line asks for the way from the centre to one corner.
        input += fmt::format("50 7 {:.12f} {:.12f}\n", y, x);
    }
    // With -I geod solves the inverse problem and prints the forward azimuth, the back azimuth and
    // the distance. The -f format makes the angles decimal degrees, which can be parsed as plain
    // numbers.
    const auto measured = ParseNumberLines(RunTool({"geod", "+ellps=WGS84", "-I", "-f", "%.9f"}, input));
    ASSERT_GE(measured.size(), corners.PointCount());
    for (size_t i = 0; i < corners.PointCount(); ++i) {
        ASSERT_EQ(measured[i].size(), 3u);
        // Corners are whole map units, 2 cm apart here.
        EXPECT_NEAR(measured[i][2], 1000, 0.03) << i;
        // Azimuths grow clockwise from north, so anticlockwise corners fall from 90 by 30 each.
        // Corner 10 is expected at -210 where geod says 150; the difference of 360 is folded to 0
        // by the remainder.
        const double azimuth = std::remainder(measured[i][0] - (90 - 30.0 * i), 360);
        EXPECT_NEAR(azimuth, 0, 0.01) << i;
    }
}

TEST_F(FrameworkTrafficTest, ClosedLinesAreClosedOnceAndTheRouterSwitches) {
    uint64_t open = 0, repeated = 0;
    const std::vector<OutlinePointFP> corners = {Main(200), Elm(200), Oak(200)};
    ASSERT_EQ(framework->AddClosedLineSpeedLimit(open, InMapUnits(corners, false), 40, 0), 0u);
    std::vector<OutlinePointFP> withFirst = corners;
    withFirst.push_back(corners.front());
    // The second line names its first corner again at the end. Both must give the same number of
    // points, so the closing corner is not doubled.
    ASSERT_EQ(framework->AddClosedLineSpeedLimit(repeated, InMapUnits(withFirst, false), 40, 0), 0u);
    const std::unique_ptr<MapObject> a = Shown(open), b = Shown(repeated);
    EXPECT_EQ(a->Type(), MapObjectType::Polygon);
    EXPECT_EQ(a->Contour(0).PointCount(), b->Contour(0).PointCount());

    // The call returns the setting it replaces: true at first, because traffic information starts
    // enabled, then false when it is switched back on.
    EXPECT_TRUE(framework->UseTrafficInfo(false));
    EXPECT_FALSE(framework->TrafficInfoEnabled());
    EXPECT_FALSE(framework->UseTrafficInfo(true));
    EXPECT_TRUE(framework->TrafficInfoEnabled());
}

// A router without dynamic routing refuses, and the object shown for it goes again.
TEST(FrameworkTraffic, RouterWithoutDynamicRoutingLeavesNothingShown) {
    const std::pair<std::string, Bytes> seed = ChFuzzSeeds().at(0);
    // The seed's first byte is passed as an argument of its own and the rest as the body, hence
    // the + 1 and - 1. The temporary file is declared before the framework and so outlives it.
    const TempFile map(ChFuzzFile(seed.second[0], seed.second.data() + 1, seed.second.size() - 1));
    uint32_t code = 0;
    const std::unique_ptr<Framework> framework = Framework::New(code, TestParam(map));
    ASSERT_EQ(code, 0u);
    uint64_t id = 0;
    const TContourSet square = InMapUnits({{1500, 500}, {1500, 1500}, {2500, 1500}, {2500, 500}}, true);
    EXPECT_EQ(framework->AddPolygonSpeedLimit(id, square, 30, 0), 7u);
    EXPECT_EQ(id, 0u);
    TFindParam param;
    param.layers = String(u"traffic");
    std::vector<std::unique_ptr<MapObject>> found;
    // The identifier stays 0 and cannot be used to look the object up, so the whole layer is
    // searched for leftovers.
    ASSERT_EQ(framework->Find(found, param), 0u);
    EXPECT_TRUE(found.empty());
}

TEST_F(FrameworkTrafficTest, MessagesValidateAsXml) {
    const TrafficInfo closure{kMotorVehicle, 0};
    MemoryOutputStream out;
    ASSERT_EQ(framework->WriteTrafficMessageAsXml(out, closure, Location(LocationRefType::GeoCoordinate, {Elm(100)})),
              0u);
    const std::string geo = Written(out);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The closure's speed of 0 is what turns into blocked='yes'.
    EXPECT_EQ(geo.rfind("<OrvalisTrafficMessage>\n<TrafficInfo blocked='yes'", 0), 0u) << geo;
    EXPECT_LT(geo.find("<TrafficInfo"), geo.find("<Location><OpenLR"));
    EXPECT_TRUE(geo.ends_with("</Location></OrvalisTrafficMessage>\n")) << geo;
    // No schema is given, so xmllint checks that the text is well formed. The dash makes it read
    // the message from its input.
    EXPECT_NO_THROW(RunTool({"xmllint", "--noout", "-"}, geo));

    const TrafficInfo slow{0, 30};
    std::vector<TLocationRef> locations = {
        Location(LocationRefType::Line, {Main(100), Main(600)}),
        Location(LocationRefType::Circle, {Elm(100)}, 250),
        Location(LocationRefType::Rectangle, {Main(100), Oak(300)}),
        Location(LocationRefType::Polygon, {Main(100), Main(300), Oak(300)}),
        Location(LocationRefType::PointAlongLine, {Main(300)}),
        Location(LocationRefType::PoiWithAccessPoint, {Oak(300), Main(300)}),
    };
    for (const TLocationRef& location : locations) {
        // Each message gets a stream of its own, because two in one stream would make two root
        // elements and no longer be one XML document.
        MemoryOutputStream message;
        ASSERT_EQ(framework->WriteTrafficMessageAsXml(message, slow, location), 0u) << location.type;
        EXPECT_NO_THROW(RunTool({"xmllint", "--noout", "-"}, Written(message))) << location.type;
    }

    uint32_t code = 0;
    const std::unique_ptr<Route> route = framework->CreateRoute(
        code, RouteProfile(), TRoutePointList(CoordinateType::MapUnits, std::vector<PointFP>{{Main(100).x, Main(100).y}, {Oak(300).x, Oak(300).y}}, TRoadMatchParams()));
    ASSERT_EQ(code, 0u);
    MemoryOutputStream line;
    ASSERT_EQ(framework->WriteLineTrafficMessageAsXml(line, slow, String(u"r1"), *route), 0u);
    EXPECT_NO_THROW(RunTool({"xmllint", "--noout", "-"}, Written(line)));
    EXPECT_NE(Written(line).find("LastLocationReferencePoint"), std::string::npos);

    // Refusals: what was written before the location stays.
    TLocationRef noId = Location(LocationRefType::GeoCoordinate, {Elm(100)});
    noId.id = String();
    MemoryOutputStream refused;
    EXPECT_EQ(framework->WriteTrafficMessageAsXml(refused, slow, noId), 15u);
    // The tag has 10 characters, so finding it at size - 10 means the text ends right after it:
    // the TrafficInfo part and the opening tag were written before the missing identifier was
    // noticed.
    EXPECT_EQ(Written(refused).find("<Location>"), Written(refused).size() - 10);
    // The stream still holds the earlier text. From here on just the codes are compared, so that
    // does not matter.
    EXPECT_EQ(framework->WriteTrafficMessageAsXml(refused, slow, Location(LocationRefType(9), {Elm(1)})), 7u);
    EXPECT_EQ(framework->WriteTrafficMessageAsXml(refused, slow, Location(LocationRefType::Rectangle, {Elm(1)})), 15u);
    EXPECT_EQ(framework->WriteClosedLineTrafficMessageAsXml(refused, slow, String(u"x"), Route()), 15u);
}
