// Routes read from documents by a navigator over an A* router on an in-memory street grid
// (crossings 100 m apart, 5 x 3, Web Mercator at the equator): GPX routes and tracks
// followed along the streets, route documents, and the errors of both.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AStarTestRoads.h"
#include "ResultCode.h"
#include "StreetGrid.h"
#include "base/FileInputStream.h"
#include "base/OutputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "routing/route/Navigator.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

void InsertGrid(CMemoryMapDataBase& db) { InsertStreetGrid(db, 5, 3); }

// withMap: the navigator is given a map of the same streets, where track points are moved
// onto the nearest street.
struct TGrid {
    explicit TGrid(bool withMap = false) {
        InsertGrid(*roads.db);
        roads.Make();
        std::shared_ptr<CMap> map;
        if (withMap) {
            TDataBaseCreateParam param;
            param.projection = Text(kWebMercatorDefinition);
            auto db = std::make_unique<CMemoryMapDataBase>(param);
            InsertGrid(*db);
            auto set = std::make_shared<CMapDataBaseArray>();
            set->Add(std::move(db));
            map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
        }
        navigator = std::make_unique<CNavigator>(map, std::move(roads.router));
    }
    AStarRoads roads;
    std::unique_ptr<CNavigator> navigator;
};

// A GPX point element at a grid point given in metres (spherical Mercator on the WGS 84
// radius, as the grid's projection).
std::string GpxPoint(const char* element, double xMetres, double yMetres) {
    constexpr double R = 6378137, kDeg = 180 / 3.14159265358979323846;
    return fmt::format("<{} lat=\"{:.9f}\" lon=\"{:.9f}\"/>", element, std::atan(std::sinh(yMetres / R)) * kDeg,
                       xMetres / R * kDeg);
}

std::string Gpx(const std::vector<std::pair<double, double>>& track, const std::vector<std::pair<double, double>>& rte) {
    std::string text = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\">";
    if (!track.empty()) {
        text += "<trk><trkseg>";
        for (auto [x, y] : track) text += GpxPoint("trkpt", x, y);
        text += "</trkseg></trk>";
    }
    if (!rte.empty()) {
        text += "<rte>";
        for (auto [x, y] : rte) text += GpxPoint("rtept", x, y);
        text += "</rte>";
    }
    return text + "</gpx>";
}

// A detour round three sides of the grid from (0, 0) to (400, 0) metres.
const std::vector<std::pair<double, double>> kDetour{{0, 0},     {0, 100},   {0, 200},   {100, 200}, {200, 200},
                                                     {300, 200}, {400, 200}, {400, 100}, {400, 0}};

double Metres(Point a, Point b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y) / M; }

}  // namespace

TEST(NavigatorReadRoute, GpxRouteBeforeTrackAndTrackByShortest) {
    TGrid g;
    RouteProfile car(RouteProfileType::Car);
    ASSERT_FALSE(car.shortest);
    // A route and a track: the route is followed and the profile kept.
    auto route = g.navigator->ReadRoute(car, String(Gpx(kDetour, {{0, 0}, {400, 0}}).c_str()));
    ASSERT_FALSE(route->Segments().empty());
    EXPECT_FALSE(route->Profile().shortest);
    EXPECT_NEAR(route->Distance(), 400, 5);
    EXPECT_LT(Metres(route->Points().Points().front(), Point(0, 0)), 1);
    EXPECT_LT(Metres(route->Points().Points().back(), Point(400 * M, 0)), 1);

    // A track alone: the shortest route, refined until it follows the detour; one leg.
    route = g.navigator->ReadRoute(car, String(Gpx(kDetour, {}).c_str()));
    EXPECT_TRUE(route->Profile().shortest);
    EXPECT_NEAR(route->Distance(), 800, 8);
    for (auto [x, y] : kDetour) {
        const TRoutePosition p = route->NearestPosition(Point(int32_t(x * M), int32_t(y * M)), 0, 0);
        EXPECT_LT(p.distanceFromRoute, 35) << x << " " << y;
    }
    for (const auto& segment : route->Segments()) EXPECT_EQ(segment->section, 0);
    // Reading leaves the navigator's routes alone.
    EXPECT_EQ(g.navigator->GetRouteCount(), 0u);
}

// The detour recorded 20 m outside the streets, with and without a map to move the cut
// points onto the streets: the route passes every track point either way; only with the
// cut points on the streets does it go straight through them (without, the routers leave
// an off-street via point with turns that add about 150 m).
TEST(NavigatorReadRoute, TrackBesideTheStreets) {
    std::vector<std::pair<double, double>> beside;
    for (auto [x, y] : kDetour) beside.push_back({x == 0 ? -20.0 : x == 400 ? 420.0 : x, y == 200 ? 220.0 : y});
    beside.front() = {0, 0};
    beside.back() = {400, 0};
    for (bool withMap : {false, true}) {
        TGrid g(withMap);
        auto route = g.navigator->ReadRoute(RouteProfile(), String(Gpx(beside, {}).c_str()));
        for (auto [x, y] : beside)
            EXPECT_LT(route->NearestPosition(Point(int32_t(x * M), int32_t(y * M)), 0, 0).distanceFromRoute, 35);
        if (withMap) {
            EXPECT_NEAR(route->Distance(), 800, 8);
        }
    }
}

TEST(NavigatorReadRoute, RouteDocumentsAfterTheGpxAttempt) {
    TGrid g;
    CNavigator& n = *g.navigator;
    std::vector<TRouterWaypoint> w(3);
    w[0].point = Point(0, 0);
    w[1].point = Point(200 * M, 100 * M);
    w[2].point = Point(400 * M, 200 * M);
    auto planned = n.CreateRoute(RouteProfile(RouteProfileType::Walk), w, true, nullptr);
    MemoryOutputStream out;
    ASSERT_EQ(planned->WriteAsXml(out, *g.roads.db->Projection()), 0);
    const std::string xml(reinterpret_cast<const char*>(out.Data()), out.Size());
    ASSERT_EQ(xml.rfind("<?xml", 0) == 0 || xml.rfind("<OrvalisRoute", 0) == 0, true);

    // A byte-order mark and white space before the document are skipped.
    const std::u16string text = u"\xFEFF \r\n\t" + String(xml.c_str()).ToUtf16String();
    auto read = n.ReadRoute(RouteProfile(), String(text.c_str()));
    ASSERT_EQ(read->Segments().size(), planned->Segments().size());
    EXPECT_EQ(read->Profile(), planned->Profile());
    EXPECT_NEAR(read->Distance(), planned->Distance(), 1);

    // Loaded: installed with its two sections' three waypoints.
    n.LoadRoute(String(text.c_str()), true);
    EXPECT_EQ(n.GetRouteCount(), 1u);
    ASSERT_EQ(n.Waypoints().size(), 3u);
    EXPECT_LT(Metres(n.Waypoints()[2].point, w[2].point), 2);

    // The text names a file.
    char name[] = "/tmp/orvalis-navigator-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    const std::string gpx = Gpx({}, {{0, 0}, {0, 200}});
    fwrite(gpx.data(), 1, gpx.size(), f);
    fclose(f);
    EXPECT_NEAR(n.ReadRoute(RouteProfile(), String(name))->Distance(), 200, 3);
    std::remove(name);
}

TEST(NavigatorReadRoute, Errors) {
    TGrid g;
    CNavigator& n = *g.navigator;
    const RouteProfile car;
    const uint32_t missing = CodeOf([] { FileInputStream("/nonexistent/route.gpx", 65536, 32); });
    ASSERT_NE(missing, 0u);
    struct Case {
        std::string text;
        uint32_t code;
    };
    for (const Case& tc : std::vector<Case>{
             {"", 15},
             {"/nonexistent/route.gpx", missing},
             {"<gpx></gpx>", 6},                          // neither route nor track
             {Gpx({}, {{0, 0}}).c_str(), 6},              // a one-point route
             {"<gpx><trkpt lat=\"x\"/></gpx>", 6},         // not a point where it is
         }) {
        EXPECT_EQ(CodeOf([&] { n.ReadRoute(car, String(tc.text.c_str())); }), tc.code) << tc.text;
    }
    // Not GPX and no route in it: an empty route, which loading refuses with 28.
    EXPECT_TRUE(n.ReadRoute(car, String("<OrvalisRoute/>"))->Segments().empty());
    EXPECT_EQ(CodeOf([&] { n.LoadRoute(String("  <OrvalisRoute/>"), true); }), 28u);
    // Malformed for both readers: an error, no route.
    EXPECT_NE(CodeOf([&] { n.ReadRoute(car, String("<gpx><trk>")); }), 0u);
    EXPECT_EQ(n.GetRouteCount(), 0u);

    // No projection anywhere: 24.
    CNavigator without(nullptr, std::make_unique<TTestRouter>());
    EXPECT_EQ(CodeOf([&] { without.ReadRoute(car, String(Gpx({}, {{0, 0}, {0, 200}}).c_str())); }), 24u);
}
