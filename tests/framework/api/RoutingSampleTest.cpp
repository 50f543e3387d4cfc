// The routing sample shipped in data/ (Ovm1RoutingSampleMap), through a framework as an
// application meets it: its addresses are found; its routes keep to the one-way street, the
// forbidden turn and the road types of each built-in profile; and the standard style of
// data/styles draws its town, the route shown on it, the markers of the position and of the
// route's points over the labels in every view, and a copyright notice that can be read on
// the sea.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FrameworkFixture.h"
#include "RsvgReference.h"
#include "Ovm1Samples.h"
#include "SpringfieldFixture.h"
#include "base/CoordSet.h"
#include "engine/legend/Legend.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"
#include "search/Address.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

struct RoutingSampleTest : ::testing::Test {
    TempFile file{Ovm1RoutingSampleMap()};
    std::unique_ptr<Framework> framework;

    void SetUp() override {
        uint32_t code = 0;
        framework = Framework::New(code, TestParam(file));
        ASSERT_EQ(code, 0u);
    }

    // The same framework in the standard style, with the bold face too.
    void UseStandardStyle(int32_t width = 640, int32_t height = 480) {
        uint32_t code = 0;
        FrameworkParam param = TestParam(file);
        param.StyleSheetText.clear();
        param.StyleSheetFile = String(ORVALIS_SOURCE_DIR "/data/styles/standard.xml");
        param.Width = width;
        param.Height = height;
        framework = Framework::New(code, param);
        ASSERT_EQ(code, 0u);
        ASSERT_EQ(framework->LoadFont(String("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")), 0u);
    }

    // The length in metres of the route between two points given in the sample's metres.
    double RouteLength(RouteProfileType type, std::array<double, 2> from, std::array<double, 2> to) {
        const Ovm1Point a = Ovm1RoutingSamplePoint(from[0], from[1]), b = Ovm1RoutingSamplePoint(to[0], to[1]);
        const TRoutePointList points(CoordinateType::MapUnits, {PointFP(a.x, a.y), PointFP(b.x, b.y)},
                                     TRoadMatchParams());
        uint32_t code = 1;
        const std::unique_ptr<Route> route = framework->CreateRoute(code, RouteProfile(type), points);
        EXPECT_EQ(code, 0u);
        return route ? route->Distance() : -1;
    }
};

}  // namespace

TEST_F(RoutingSampleTest, AddressesAreFoundByStreetAndNumber) {
    const struct {
        const char *building, *street, *locality;
        std::array<double, 2> at;  // the building's centre
    } cases[] = {{"5", "Harbour Road", "Kellan Cove", {300, 120}},
                 {"9", "church road", "", {1100, 680}},
                 {"4", "Fore Street", "Kellan Cove", {200, 420}}};
    for (const auto& c : cases) {
        Address address;
        address.Building = String(c.building);
        address.Street = String(c.street);
        address.Locality = String(c.locality);
        std::vector<std::unique_ptr<MapObject>> found;
        ASSERT_EQ(framework->FindAddress(found, 5, address, false), 0u) << c.street;
        ASSERT_FALSE(found.empty()) << c.building << " " << c.street;
        EXPECT_EQ(Attribute(*found[0], u"addr:housenumber"), c.building);
        const Rect box = found[0]->Bounds();
        const Ovm1Point centre = Ovm1RoutingSamplePoint(c.at[0], c.at[1]);
        EXPECT_NEAR((box.minX + box.maxX) / 2.0, centre.x, 32 * 2) << c.building << " " << c.street;
        EXPECT_NEAR((box.minY + box.maxY) / 2.0, centre.y, 32 * 3) << c.building << " " << c.street;
    }
}

TEST_F(RoutingSampleTest, RoutesKeepToOneWayStreetsForbiddenTurnsAndTheProfilesRoads) {
    const struct {
        const char* what;
        RouteProfileType type;
        std::array<double, 2> from, to;
        double metres;
    } cases[] = {
        // Up Market Street, which is one-way northwards ...
        {"with the one-way street", RouteProfileType::Car, {1100, 100}, {1100, 700}, 100 + 600 + 100},
        // ... so that the way back goes down Mill Lane.
        {"against the one-way street", RouteProfileType::Car, {1100, 700}, {1100, 100}, 300 + 600 + 300},
        // No turn from Harbour Road into Mill Lane: round by Market Street and Fore Street,
        // turning left three times (traffic keeps left, so that right turns cross it).
        {"past the forbidden turn", RouteProfileType::Car, {700, 100}, {800, 300}, 500 + 300 + 400 + 100},
        {"turning out of Mill Lane", RouteProfileType::Car, {800, 300}, {700, 100}, 200 + 100},
        // Church Path is a footway: walkers take it, cars go round by Chapel Street.
        {"walking up Church Path", RouteProfileType::Walk, {600, 400}, {600, 700}, 300},
        {"driving round Church Path", RouteProfileType::Car, {600, 400}, {600, 700}, 200 + 300 + 200},
        // Cyclists may ride against Market Street's one-way rule no more than cars.
        {"cycling against the one-way street", RouteProfileType::Cycle, {1150, 700}, {1150, 100}, 350 + 600 + 350},
        {"walking against the one-way street", RouteProfileType::Walk, {1150, 700}, {1150, 100}, 50 + 600 + 50},
    };
    for (const auto& c : cases) EXPECT_NEAR(RouteLength(c.type, c.from, c.to), c.metres, 5) << c.what;
}

namespace {

// Relative luminance of an opaque colour (the sRGB curve), and the contrast ratio of two.
double Luminance(const Rgba& p) {
    double l = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        const double c = p.c[i] / 255.0;
        l += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
}
double Contrast(const Rgba& a, const Rgba& b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace

TEST_F(RoutingSampleTest, TheStandardStyleDrawsTheTownTheRouteAndALegibleCopyright) {
    UseStandardStyle();
    const Ovm1Point a = Ovm1RoutingSamplePoint(300, 100), b = Ovm1RoutingSamplePoint(1100, 700);
    ASSERT_EQ(framework->StartNavigation(TRoutePointList(CoordinateType::MapUnits,
                                                         {PointFP(a.x, a.y), PointFP(b.x, b.y)}, TRoadMatchParams())),
              0u);
    ASSERT_EQ(framework->SetCopyrightNoticeFromMap(), 0u);
    ASSERT_EQ(framework->SetDrawNoticesWithMap(true), 0u);
    uint32_t code = 0;
    const Bitmap* bitmap = framework->MapBitmap(code);
    ASSERT_NE(bitmap, nullptr) << code;
    const std::vector<Rgba> pixels = PixelsOf(*bitmap, 640, 480);

    // Land, the secondary and tertiary roads' fills, the white of the minor roads, the
    // buildings, and the route over them.
    for (uint32_t colour : {0xf2efe9u, 0xf7fabfu, 0xffffffu, 0xd9d0c9u, 0x7a1fd1u})
        EXPECT_GT(PixelsOfColour(pixels, colour), 200) << std::hex << colour;

    // The copyright notice sits in the bottom right corner, on the sea: some of its pixels
    // stand out from the sea by the contrast ratio asked of large text (3:1).
    const Rgba sea = pixels[size_t(479) * 640];
    double best = 1;
    for (int y = 460; y < 480; ++y)
        for (int x = 400; x < 640; ++x) best = std::max(best, Contrast(pixels[size_t(y) * 640 + x], sea));
    EXPECT_GE(best, 3.0);
}

namespace {

// Hears OnRoute as r, and the changes as TAllChanges does; and the navigation states.
struct TRouteAndChanges : TAllChanges {
    void OnRoute(const Route*) override { heard += 'r'; }
    void OnNavigationState(int32_t state) override { states += char('0' + state); }
    std::string states;
};

// The points of the objects of the layer in the framework's in-memory database, one list
// for each object.
std::vector<std::vector<Point>> ShownObjects(Framework& framework, const char* layer) {
    std::vector<std::unique_ptr<MapObject>> found;
    EXPECT_EQ(
        framework.Find(found, 10, String(layer), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, CoordinateType::MapUnits),
        0u);
    std::vector<std::vector<Point>> objects;
    for (const auto& object : found) {
        objects.emplace_back();
        const ContourView contour = object->Contour(0);
        for (size_t i = 0; i < contour.PointCount(); ++i) objects.back().push_back(contour.Point(i).ToPoint());
    }
    return objects;
}

// The points of every route the framework hands out by index below its route count.
std::vector<std::vector<Point>> RoutesHeld(const Framework& framework) {
    std::vector<std::vector<Point>> routes;
    for (uint64_t j = 0; j < framework.RouteCount(); ++j)
        if (const Route* route = framework.GetRoute(j)) routes.push_back(route->Points().Points());
    return routes;
}

// The profile of each route below the route count, "-" for an empty one.
std::vector<std::string> ProfilesHeld(const Framework& framework) {
    std::vector<std::string> profiles;
    for (uint64_t j = 0; j < framework.RouteCount(); ++j) {
        const Route* route = framework.GetRoute(j);
        profiles.push_back(route ? route->Profile().name : "-");
    }
    return profiles;
}

}  // namespace

// A driver who leaves the route is planned a new one from where they are once they have been
// off it for longer than the 30 s the navigator allows. From that fix on the map shows the
// route now followed, as StartNavigation shows a route, and observers hear of it before the
// view follows the fix; the fix answers 0 as any other. Each case drives east along Harbour
// Road from x = 100 to 400 on the way to Church Road at x = 1100 (round by Market Street),
// then leaves the route; its fourth fix off the route is the one that plans again. The view
// stays on the first route, drawn in the standard style.
// A walker may follow the second profile's route (Harbour Road, Mill Lane and Church Road)
// beside the car's: only the followed route is planned again, the car's is left empty, and
// the map, the routes handed out and the legend show the walker's new route alone. Where no
// new route is found, every route comes back as it was, with its profile, and is shown; the
// state passes through ReRouteNeeded. After each case the next StartNavigation plans every
// profile's route again, and not a route that was added beside the plan.
// A driver past the plan's via point at (400, 400) on Fore Street who drives out to sea,
// where the plans find no road, and then comes back onto Church Road at x = 500 is planned
// the 600 m on to the end, not back to the via point passed, with re-routing at once and
// without. A route added beside the plan (by SetRoute, or by LoadRoute of its route
// document) and followed is planned again through its own via point, as a planned one is:
// past it, from Church Road at x = 650 the 450 m on to the end; along a direct route added
// beside a plan through (400, 400), from Church Road at x = 500 the 600 m to the end.
TEST_F(RoutingSampleTest, ARoutePlannedAgainWhileNavigatingIsShown) {
    using Places = std::vector<std::array<double, 2>>;
    const Places pastTheViaPoint = {{200, 100}, {300, 100}, {400, 100}, {400, 200}, {400, 300},
                                    {400, 400}, {500, 400}, {600, 400}, {700, 400}};
    const Places outToSea = {{900, -200}, {910, -200}, {920, -200}, {930, -200}};
    const auto then = [](Places places, const Places& more) {
        places.insert(places.end(), more.begin(), more.end());
        return places;
    };
    const struct {
        const char* what;
        Places off;                  // the fixes off the route
        bool endNavigation = false;  // navigation ended before leaving the route
        // The application emptied the in-memory database before the last fix.
        bool deleteObjects = false;
        // Whether the route followed changes (up Chapel Street, to one by Fore Street and
        // Mill Lane).
        bool newRoute = false;
        // What observers heard at the last fix: r route, d dynamic data, v view, n notices.
        const char* heard = "";
        const char* states = "";  // the navigation states they heard then
        // Places where the map then shows the route followed in violet, and where no route.
        Places violet, bare;
        // A walking profile added, and its route followed.
        bool walking = false;
        Places via = {};  // the plan's via points
        // The fixes on the route before those off it.
        Places on = {{200, 100}, {300, 100}, {400, 100}};
        bool immediate = true;  // re-routing at once past the time off the route allowed
        // A route through these via points added beside the plan and followed: by SetRoute,
        // or by LoadRoute of its route document.
        std::optional<Places> beside = std::nullopt;
        bool loaded = false;
        double metres = 0;  // the new route's length, when given
    } cases[] = {
        {"up Chapel Street", {{400, 160}, {400, 220}, {400, 280}, {400, 340}}, false, false, true, "rdvnd", "415",
         {{700, 400}}, {{1200, 250}, {800, 250}}},
        {"the route's objects deleted", {{400, 160}, {400, 220}, {400, 280}, {400, 340}}, false, true, true, "rdvnd",
         "415", {{700, 400}}, {{1200, 250}, {800, 250}}},
        // Out to sea, where no road is near enough to plan from: the navigator takes the
        // old routes back, and they are shown.
        {"no road near", {{400, 40}, {400, -20}, {400, -80}, {400, -140}}, false, false, false, "rdvnd", "4143",
         {{1200, 250}}, {{700, 400}, {800, 250}}},
        {"navigation ended", {{400, 160}, {400, 220}, {400, 280}, {400, 340}}, true, false, false, "vnd", "",
         {{1200, 250}}, {{700, 400}, {800, 250}}},
        {"walking up Chapel Street", {{400, 160}, {400, 220}, {400, 280}, {400, 340}}, false, false, true, "rdvnd",
         "415", {{700, 400}}, {{1200, 250}, {800, 250}}, true},
        {"walking, no road near", {{400, 40}, {400, -20}, {400, -80}, {400, -140}}, false, false, false, "rdvnd",
         "4143", {{1200, 250}, {800, 250}}, {{700, 400}}, true},
        {.what = "past the via point, out to sea and back",
         .off = then(outToSea, {{500, 700}}),
         .newRoute = true,
         .heard = "rdvnd",
         .states = "415",
         .violet = {{700, 700}},
         .bare = {{500, 400}, {400, 250}},
         .via = {{400, 400}},
         .on = pastTheViaPoint,
         .metres = 600},
        {.what = "past the via point, out to sea and back, not re-routing at once",
         .off = then(then(outToSea, {{940, -200}, {950, -200}, {960, -200}}), {{500, 700}}),
         .newRoute = true,
         .heard = "rdvnd",
         .states = "3415",
         .violet = {{700, 700}},
         .bare = {{500, 400}, {400, 250}},
         .via = {{400, 400}},
         .on = pastTheViaPoint,
         .immediate = false,
         .metres = 600},
        {.what = "past the via point of a route set beside the plan",
         .off = {{690, 475}, {680, 550}, {670, 625}, {650, 700}},
         .newRoute = true,
         .heard = "rdvnd",
         .states = "415",
         .violet = {{900, 700}},
         .bare = {{500, 400}, {1200, 250}},
         .on = pastTheViaPoint,
         .beside = Places{{400, 400}},
         .metres = 450},
        {.what = "along a direct route loaded beside a plan through a via point",
         .off = {{500, 250}, {500, 400}, {500, 550}, {500, 700}},
         .newRoute = true,
         .heard = "rdvnd",
         .states = "415",
         .violet = {{700, 700}},
         .bare = {{800, 100}, {400, 250}},
         .via = {{400, 400}},
         .on = {{200, 100}, {300, 100}, {400, 100}, {500, 100}},
         .beside = Places{},
         .loaded = true,
         .metres = 600},
    };
    const auto mapPoint = [](double x, double y) {
        const Ovm1Point p = Ovm1RoutingSamplePoint(x, y);
        return PointFP(p.x, p.y);
    };
    const auto pointList = [&](const Places& via) {
        std::vector<PointFP> points{mapPoint(100, 100)};
        for (const auto& at : via) points.push_back(mapPoint(at[0], at[1]));
        points.push_back(mapPoint(1100, 700));
        return TRoutePointList(CoordinateType::MapUnits, points, TRoadMatchParams());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseStandardStyle();
        ASSERT_EQ(framework->SetFollowMode(0), 0u);
        const auto heard = std::make_shared<TRouteAndChanges>();
        framework->AddObserver(heard);
        const auto legend = std::make_shared<Legend>(*framework);
        framework->AddObserver(legend);
        if (c.walking) {
            ASSERT_EQ(framework->AddProfile(RouteProfile(RouteProfileType::Walk)), 0u);
        }
        const TRoutePointList ends = pointList(c.via);
        ASSERT_EQ(framework->StartNavigation(ends), 0u);
        // The route each profile was planned, which the next StartNavigation plans again.
        std::map<std::string, std::vector<Point>> plannedFor;
        for (uint64_t j = 0; j < framework->RouteCount(); ++j)
            plannedFor[framework->GetRoute(j)->Profile().name] = framework->GetRoute(j)->Points().Points();
        const std::vector<std::string> planProfiles = ProfilesHeld(*framework);
        if (c.beside) {
            uint32_t code = 1;
            const std::unique_ptr<Route> added =
                framework->CreateRoute(code, RouteProfile(RouteProfileType::Car), pointList(*c.beside));
            ASSERT_NE(added, nullptr) << code;
            if (c.loaded) {
                std::string document;
                ASSERT_EQ(framework->WriteRouteAsXml(*added, document, 7), 0u);
                ASSERT_EQ(framework->LoadRoute(String(document), false), 0u);
            } else {
                ASSERT_EQ(framework->SetRoute(*added, false), 0u);
            }
        }
        const size_t followed = c.walking || c.beside ? 1 : 0;
        if (followed) {
            ASSERT_EQ(framework->SelectRoute(followed), 0u);
        }
        framework->SetNavigationImmediateReRoute(c.immediate);
        ASSERT_NE(framework->CurrentRoute(), nullptr);
        const std::vector<Point> planned = framework->CurrentRoute()->Points().Points();
        const std::vector<std::vector<Point>> held = RoutesHeld(*framework);
        const std::vector<std::string> profiles = ProfilesHeld(*framework);
        std::vector<std::string> expectedProfiles{"car"};
        if (c.walking) expectedProfiles.push_back("walk");
        if (c.beside) expectedProfiles.push_back("car");
        ASSERT_EQ(profiles, expectedProfiles);
        ASSERT_EQ(ShownObjects(*framework, "route"), held);
        ASSERT_EQ(framework->ViewRoute(0, 40, 0), 0u);
        if (c.endNavigation) framework->EndNavigation();

        const Places fixes = then(c.on, c.off);
        double time = 0;
        for (const auto& at : fixes) {
            if (&at == &fixes.back()) {
                if (c.deleteObjects) {
                    uint64_t count = 0;
                    ASSERT_EQ(framework->DeleteObjects(0, 0, UINT64_MAX, count, Text()), 0u);
                    ASSERT_TRUE(ShownObjects(*framework, "route").empty());
                }
                heard->heard.clear();
                heard->states.clear();
            }
            double x = mapPoint(at[0], at[1]).x, y = mapPoint(at[0], at[1]).y;
            ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::Degrees), 0u);
            TNavigatorFix fix;
            fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid;
            fix.time = time += 10;
            fix.longitude = x;
            fix.latitude = y;
            ASSERT_EQ(framework->Navigate(fix), 0u) << at[0] << " " << at[1];
        }
        EXPECT_EQ(heard->heard, c.heard);
        EXPECT_EQ(heard->states, c.states);
        const Route* route = framework->CurrentRoute();
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->Points().Points() != planned, c.newRoute);
        EXPECT_EQ(route->Profile(), RouteProfile(c.walking ? RouteProfileType::Walk : RouteProfileType::Car));
        if (c.metres > 0) {
            EXPECT_NEAR(route->Distance(), c.metres, 5);
        }
        if (c.newRoute) {
            EXPECT_EQ(RoutesHeld(*framework), std::vector<std::vector<Point>>{route->Points().Points()});
            std::vector<std::string> left(profiles.size(), "-");
            left[followed] = profiles[followed];
            EXPECT_EQ(ProfilesHeld(*framework), left);
        } else {
            EXPECT_EQ(RoutesHeld(*framework), held);
            EXPECT_EQ(ProfilesHeld(*framework), profiles);
        }
        EXPECT_EQ(ShownObjects(*framework, "route"), RoutesHeld(*framework));
        EXPECT_EQ(ShownObjects(*framework, "route-start"), std::vector<std::vector<Point>>{{framework->RouteStart()}});
        // The legend tells of the route followed, the whole of a new one still to go.
        const ThreadSafeNavigationState::Contents told = legend->NavigationState()->Copy();
        EXPECT_EQ(told.navigation.profile, route->Profile());
        if (c.newRoute) {
            EXPECT_NEAR(told.navigation.distanceLeft, route->Distance(), 1);
        }

        // The picture: the route's violet along the route now followed (on Fore Street
        // between Chapel Street and Mill Lane, where only a new one from Chapel Street runs),
        // and none where only routes no longer held ran (Market Street for the car's old
        // route, Mill Lane south of Fore Street for the walker's: a walker's new route leaves
        // the car's, no longer planned, off the map; where no new route was found, both are
        // back; Fore Street and Chapel Street for routes through the via point left behind).
        uint32_t code = 0;
        const Bitmap* bitmap = framework->MapBitmap(code);
        ASSERT_NE(bitmap, nullptr) << code;
        const std::vector<Rgba> pixels = PixelsOf(*bitmap, 640, 480);
        const auto violetAround = [&](double sampleX, double sampleY) {
            double x = mapPoint(sampleX, sampleY).x, y = mapPoint(sampleX, sampleY).y;
            EXPECT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels), 0u);
            const bool inView = x >= 2 && x < 637 && y >= 2 && y < 477;
            EXPECT_TRUE(inView) << x << " " << y;
            if (!inView) return false;
            std::vector<Rgba> square;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    square.push_back(pixels[size_t(std::lround(y) + dy) * 640 + size_t(std::lround(x) + dx)]);
            return PixelsOfColour(square, 0x7a1fd1) > 0;
        };
        for (const auto& at : c.violet) EXPECT_TRUE(violetAround(at[0], at[1])) << at[0] << " " << at[1];
        for (const auto& at : c.bare) EXPECT_FALSE(violetAround(at[0], at[1])) << at[0] << " " << at[1];

        // The next plan plans every profile's route again, as the first did, and not the
        // route added beside it.
        ASSERT_EQ(framework->StartNavigation(ends), 0u);
        EXPECT_EQ(ProfilesHeld(*framework), planProfiles);
        std::vector<std::vector<Point>> replanned;
        for (const std::string& profile : planProfiles) replanned.push_back(plannedFor[profile]);
        EXPECT_EQ(RoutesHeld(*framework), replanned);
    }
}

namespace {

// The distance in metres from a point given in the sample's metres to the nearest point of a
// route's points (the points where its roads bend and meet).
double MetresFromRoutePoints(const Route& route, double x, double y) {
    const Ovm1Point p = Ovm1RoutingSamplePoint(x, y);
    double nearest = INFINITY;
    for (const Point& q : route.Points().Points())
        nearest = std::min(nearest, std::hypot(double(q.x) - p.x, double(q.y) - p.y));
    // Map units are 32nds of a Mercator metre, 1 / cos(50.15 degrees) ground metres.
    return nearest / 32 * std::cos(50.15 * 3.14159265358979323846 / 180);
}

// The route document with the section numbers of its two legs replaced.
std::string RenumberedSections(const std::string& document, int32_t first, int32_t second) {
    std::string renumbered;
    size_t from = 0;
    for (size_t at; (at = document.find("section='", from)) != std::string::npos;) {
        at += 9;
        const size_t end = document.find('\'', at);
        const std::string number = document.substr(at, end - at);
        EXPECT_TRUE(number == "0" || number == "1") << number;
        renumbered += document.substr(from, at - from) + std::to_string(number == "0" ? first : second);
        from = end;
    }
    return renumbered + document.substr(from);
}

}  // namespace

// A route document numbers the legs of a route between its waypoints; whatever numbers it
// gives them, a route loaded from it keeps its via point when it is planned again. A car route
// from Harbour Road at x = 100 through the via point at (400, 400) on Fore Street to Church
// Road at x = 1100, written as a document and loaded with its two legs numbered 0 and 1 (as
// written), 1 and 2, or 0 and 2. A driver who misses the turn into Chapel Street and drives on
// east along Harbour Road to x = 720 is planned the way through the via point still ahead,
// going on the way they drive: on to Market Street (480 m), up it to Fore Street (300 m) and
// back along that to the via point (800 m), then the 1000 m to the end; without the via point
// the way to the end by Market Street is 1180 m. A driver past the via point who leaves Fore
// Street for Church Road at x = 650 is planned the 450 m on to the end.
TEST_F(RoutingSampleTest, ALoadedRouteKeepsItsViaPointWhateverNumbersItsLegs) {
    using Places = std::vector<std::array<double, 2>>;
    const auto mapPoint = [](double x, double y) {
        const Ovm1Point p = Ovm1RoutingSamplePoint(x, y);
        return PointFP(p.x, p.y);
    };
    uint32_t code = 1;
    const std::unique_ptr<Route> planned = framework->CreateRoute(
        code, RouteProfile(RouteProfileType::Car),
        TRoutePointList(CoordinateType::MapUnits, {mapPoint(100, 100), mapPoint(400, 400), mapPoint(1100, 700)},
                        TRoadMatchParams()));
    ASSERT_NE(planned, nullptr) << code;
    ASSERT_NEAR(planned->Distance(), 300 + 300 + 1000, 5);
    std::string document;
    ASSERT_EQ(framework->WriteRouteAsXml(*planned, document, 7), 0u);

    const struct {
        const char* what;
        Places fixes;  // every 10 s; the last is the fourth off the route, which plans again
        double metres;
        bool throughViaPoint;
    } drives[] = {
        {"before the via point", {{200, 100}, {300, 100}, {480, 100}, {560, 100}, {640, 100}, {720, 100}},
         480 + 300 + 800 + 1000, true},
        {"past the via point",
         {{200, 100}, {300, 100}, {400, 100}, {400, 200}, {400, 300}, {400, 400}, {500, 400}, {600, 400}, {700, 400},
          {690, 475}, {680, 550}, {670, 625}, {650, 700}},
         450, false},
    };
    const struct {
        const char* what;
        int32_t first, second;
    } numberings[] = {{"0, 1 (as written)", 0, 1}, {"1, 2", 1, 2}, {"0, 2", 0, 2}};
    for (const auto& numbering : numberings) {
        for (const auto& drive : drives) {
            SCOPED_TRACE(testing::Message() << "legs " << numbering.what << ", " << drive.what);
            const std::string renumbered = RenumberedSections(document, numbering.first, numbering.second);
            ASSERT_NE(renumbered.find("section='" + std::to_string(numbering.second) + "'"), std::string::npos);
            ASSERT_EQ(framework->LoadRoute(String(renumbered.c_str()), true), 0u);
            ASSERT_NE(framework->CurrentRoute(), nullptr);
            ASSERT_NEAR(framework->CurrentRoute()->Distance(), planned->Distance(), 0.01);
            double time = 0;
            for (const auto& at : drive.fixes) {
                double x = mapPoint(at[0], at[1]).x, y = mapPoint(at[0], at[1]).y;
                ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::Degrees), 0u);
                TNavigatorFix fix;
                fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid;
                fix.time = time += 10;
                fix.longitude = x;
                fix.latitude = y;
                ASSERT_EQ(framework->Navigate(fix), 0u) << at[0] << " " << at[1];
            }
            EXPECT_EQ(framework->NavigationState(), int32_t(NavigationState::ReRouteDone));
            const Route* route = framework->CurrentRoute();
            ASSERT_NE(route, nullptr);
            EXPECT_NEAR(route->Distance(), drive.metres, 5);
            const double fromViaPoint = MetresFromRoutePoints(*route, 400, 400);
            if (drive.throughViaPoint) {
                EXPECT_LT(fromViaPoint, 1);
            } else {
                EXPECT_GT(fromViaPoint, 200);
            }
        }
    }
}

// A route added beside the plan (by SetRoute, or by LoadRoute of its route document, not
// replacing) is held for following it: its profile joins neither the profiles planned nor
// the framework's current profiles. It is followed, and after EndNavigation the same
// StartNavigation plans the one car route the first one planned, and makes it the route
// followed.
TEST_F(RoutingSampleTest, ARouteAddedBesideThePlanIsNotPlannedAgain) {
    const auto mapPoint = [](double x, double y) {
        const Ovm1Point p = Ovm1RoutingSamplePoint(x, y);
        return PointFP(p.x, p.y);
    };
    const TRoutePointList ends(CoordinateType::MapUnits, {mapPoint(100, 100), mapPoint(1100, 700)},
                               TRoadMatchParams());
    const TRoutePointList throughViaPoint(CoordinateType::MapUnits,
                                          {mapPoint(100, 100), mapPoint(400, 400), mapPoint(1100, 700)},
                                          TRoadMatchParams());
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "LoadRoute" : "SetRoute");
        ASSERT_EQ(framework->StartNavigation(ends), 0u);
        const std::vector<std::string> profiles = ProfilesHeld(*framework);
        const std::vector<std::vector<Point>> routes = RoutesHeld(*framework);
        ASSERT_EQ(profiles, std::vector<std::string>{"car"});

        uint32_t code = 1;
        const std::unique_ptr<Route> added =
            framework->CreateRoute(code, RouteProfile(RouteProfileType::Car), throughViaPoint);
        ASSERT_NE(added, nullptr) << code;
        if (loaded) {
            std::string document;
            ASSERT_EQ(framework->WriteRouteAsXml(*added, document, 7), 0u);
            ASSERT_EQ(framework->LoadRoute(String(document.c_str()), false), 0u);
        } else {
            ASSERT_EQ(framework->SetRoute(*added, false), 0u);
        }
        EXPECT_EQ(ProfilesHeld(*framework), (std::vector<std::string>{"car", "car"}));
        EXPECT_EQ(framework->Profile(1), nullptr);
        ASSERT_EQ(framework->SelectRoute(1), 0u);

        framework->EndNavigation();
        ASSERT_EQ(framework->StartNavigation(ends), 0u);
        EXPECT_EQ(ProfilesHeld(*framework), profiles);
        EXPECT_EQ(RoutesHeld(*framework), routes);
        EXPECT_EQ(framework->CurrentRoute(), framework->GetRoute(0));
        EXPECT_EQ(framework->Profile(1), nullptr);
    }
}

namespace {

// A marker of the standard style's route layers as rsvg-convert draws the svg element of the
// layer's icon (square, as wide as the svg says).
struct TStandardMarker {
    std::string layer;
    int size = 0;
    std::vector<Rgba> pixels;
};

TStandardMarker StandardMarker(const std::string& sheet, const std::string& layer) {
    TStandardMarker marker{layer, 0, {}};
    const size_t at = sheet.find("<layer name=\"" + layer + "\">");
    const size_t start = sheet.find("<svg", at), end = sheet.find("</svg>", start);
    const size_t width = sheet.find("width=\"", start);
    if (at == std::string::npos || end == std::string::npos || width > end) return marker;
    marker.size = std::atoi(sheet.c_str() + width + 7);
    marker.pixels = RenderWithRsvg(sheet.substr(start, end + 6 - start), marker.size, marker.size);
    return marker;
}

// The share of the marker's opaque pixels that the picture shows within 40 a channel with
// the marker centred on the point, at the best of the placements up to 2 pixels off it; -1
// when the marker would not lie wholly inside the picture.
double MarkerShownAt(const std::vector<Rgba>& picture, int width, int height, const TStandardMarker& marker,
                     Point2<double> at) {
    const long left = std::lround(at.x) - marker.size / 2, top = std::lround(at.y) - marker.size / 2;
    if (left < 2 || top < 2 || left + marker.size + 2 > width || top + marker.size + 2 > height) return -1;
    double best = 0;
    for (long dy = -2; dy <= 2; ++dy) {
        for (long dx = -2; dx <= 2; ++dx) {
            int opaque = 0, shown = 0;
            for (int y = 0; y < marker.size; ++y) {
                for (int x = 0; x < marker.size; ++x) {
                    const Rgba& want = marker.pixels[size_t(y * marker.size + x)];
                    if (want.c[3] < 255) continue;
                    const Rgba& got = picture[size_t(top + dy + y) * size_t(width) + size_t(left + dx + x)];
                    ++opaque;
                    shown += std::abs(got.c[0] - want.c[0]) <= 40 && std::abs(got.c[1] - want.c[1]) <= 40 &&
                             std::abs(got.c[2] - want.c[2]) <= 40;
                }
            }
            if (opaque > 0) best = std::max(best, double(shown) / opaque);
        }
    }
    return best;
}

}  // namespace

// A driver sees where they are, and where the route starts, ends and passes a waypoint,
// over every name on the map: the standard style places these markers before all labels, so
// that a road's name gives way to the position that the view centres on, and lets them
// overlap one another, the position on top. The car is driven east along Harbour Road from
// the route's start in views of several scales, turned, in perspective, panned after each
// fix and not following the position; after each fix every marker whose point is in view
// is found there. The route's ends and the waypoint are looked for only where the
// position's marker does not cover them.
TEST_F(RoutingSampleTest, TheStandardStyleDrawsTheNavigationMarkersOverTheLabelsInEveryView) {
    const struct {
        const char* what;
        int32_t follow;
        double scale;  // 0 keeps the map's
        double rotation;
        bool perspective, waypoint, pan;
    } views[] = {
        {"following the position", 1, 0, 0, false, false, false},
        {"at 1:8,000", 1, 8000, 0, false, false, false},
        {"at 1:150,000", 1, 150000, 0, false, false, false},
        {"at 1:400,000", 1, 400000, 0, false, false, false},
        {"turned by 30 degrees", 1, 15000, 30, false, false, false},
        {"in perspective", 1, 15000, 0, true, false, false},
        {"panned", 1, 0, 0, false, false, true},
        {"not following", 0, 0, 0, false, false, false},
        {"by a waypoint on Fore Street", 1, 0, 0, false, true, false},
        {"by a waypoint, not following", 0, 15000, 0, false, true, false},
    };
    std::ifstream file(ORVALIS_SOURCE_DIR "/data/styles/standard.xml");
    const std::string sheet{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<TStandardMarker> markers;  // the position first
    for (const char* layer : {"route-position", "route-start", "route-end", "waypoint"}) {
        markers.push_back(StandardMarker(sheet, layer));
        ASSERT_FALSE(markers.back().pixels.empty()) << layer << ": rsvg-convert and convert (scripts/install-deps.sh)";
    }
    std::vector<int> seen(markers.size());
    constexpr int kWidth = 600, kHeight = 400;
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        UseStandardStyle(kWidth, kHeight);
        ASSERT_EQ(framework->SetFollowMode(view.follow), 0u);
        std::vector<PointFP> waypoints = {{-5.0558, 50.1511}, {-5.0446, 50.1561}};
        if (view.waypoint) waypoints.insert(waypoints.begin() + 1, PointFP(-5.0516, 50.1536));
        ASSERT_EQ(framework->StartNavigation(TRoutePointList(CoordinateType::Degrees, waypoints, TRoadMatchParams())),
                  0u);
        if (view.follow == 0) {
            const Ovm1Point centre = Ovm1RoutingSamplePoint(600, 300);
            ASSERT_EQ(framework->SetViewCenter(centre.x, centre.y, CoordinateType::MapUnits), 0u);
        }
        if (view.scale > 0) {
            ASSERT_EQ(framework->SetScaleDenominator(view.scale), 0u);
        }
        ASSERT_EQ(framework->SetRotation(view.rotation), 0u);
        framework->SetPerspective(view.perspective);
        double time = 0;
        for (const double longitude : {-5.0558, -5.0540, -5.0520}) {
            SCOPED_TRACE(longitude);
            TNavigatorFix fix;
            fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid;
            fix.time = time += 10;
            fix.longitude = longitude;
            fix.latitude = 50.1509;
            ASSERT_EQ(framework->Navigate(fix), 0u);
            if (view.pan) {
                ASSERT_EQ(framework->Pan(40, 25), 0u);
            }
            uint32_t code = 0;
            const Bitmap* bitmap = framework->MapBitmap(code);
            ASSERT_NE(bitmap, nullptr) << code;
            const std::vector<Rgba> pixels = PixelsOf(*bitmap, kWidth, kHeight);

            // The markers' points on the display: the position where the navigator has it,
            // the route's points where the framework put them.
            Point2<double> position;
            ASSERT_EQ(framework->GetLastPosition(position, CoordinateType::DisplayPixels), 0u);
            std::vector<std::pair<size_t, Point2<double>>> points{{0, position}};
            for (size_t m = 1; m < markers.size(); ++m) {
                for (const std::vector<Point>& object : ShownObjects(*framework, markers[m].layer.c_str())) {
                    ASSERT_EQ(object.size(), 1u);
                    double x = object[0].x, y = object[0].y;
                    ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels),
                              0u);
                    if (std::hypot(x - position.x, y - position.y) >= 12) points.emplace_back(m, Point2<double>(x, y));
                }
            }
            for (const auto& [m, at] : points) {
                const double shown = MarkerShownAt(pixels, kWidth, kHeight, markers[m], at);
                if (m == 0) {
                    EXPECT_GE(shown, 0) << "the position is out of view";
                }
                if (shown < 0) continue;
                EXPECT_GE(shown, 0.9) << markers[m].layer << " at (" << at.x << ", " << at.y << ")";
                ++seen[m];
            }
        }
    }
    for (size_t m = 0; m < markers.size(); ++m) EXPECT_GT(seen[m], 0) << markers[m].layer;
}

namespace {

// Hears the distance to go of each turn report, and the changes as TAllChanges does.
struct TDistanceToGo : TAllChanges {
    std::vector<double> distances;
    void OnTurn(const TNavigatorTurn&, const TNavigatorTurn*, const TNavigatorTurn*, double distanceLeft,
                double) override {
        distances.push_back(distanceLeft);
    }
};

}  // namespace

// A fix whose longitude lies outside [-180, 180] or latitude outside [-90, 90] names no place:
// 15, and the position, the distance to go and the map stay as they were. One far from the
// map, in another continent, is a position all the same.
TEST_F(RoutingSampleTest, FixesOutsideTheRangesOfDegreesChangeNothing) {
    const auto heard = std::make_shared<TDistanceToGo>();
    framework->AddObserver(heard);
    ASSERT_EQ(framework->StartNavigation(-5.0586, 50.1509, CoordinateType::Degrees, -5.0446, 50.1563,
                                         CoordinateType::Degrees),
              0u);
    TNavigatorFix fix;
    fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid;
    fix.time = 10;
    fix.longitude = -5.0572;  // on Harbour Road
    fix.latitude = 50.1509;
    ASSERT_EQ(framework->Navigate(fix), 0u);
    ASSERT_EQ(heard->distances.size(), 1u);
    Point2<double> stored;
    ASSERT_EQ(framework->GetLastPosition(stored, CoordinateType::Degrees), 0u);
    const std::vector<std::vector<Point>> shown = ShownObjects(*framework, "route-position");

    const struct {
        double longitude, latitude;
        uint32_t code;
    } cases[] = {{500, 50.15, 15},       {-180.0001, 50.15, 15}, {-5.05, 90.5, 15},
                 {-5.05, -90.0001, 15}, {-1000, -1000, 15},     {120, -30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.longitude << " " << c.latitude);
        heard->heard.clear();
        heard->distances.clear();
        fix.time += 10;
        fix.longitude = c.longitude;
        fix.latitude = c.latitude;
        EXPECT_EQ(framework->Navigate(fix), c.code);
        Point2<double> now;
        ASSERT_EQ(framework->GetLastPosition(now, CoordinateType::Degrees), 0u);
        if (c.code != 0) {
            EXPECT_EQ(now.x, stored.x);
            EXPECT_EQ(now.y, stored.y);
            EXPECT_TRUE(heard->distances.empty());
            EXPECT_EQ(heard->heard, "");
            EXPECT_EQ(ShownObjects(*framework, "route-position"), shown);
        } else {
            EXPECT_NEAR(now.x, c.longitude, 1e-9);
            EXPECT_NEAR(now.y, c.latitude, 1e-9);
            EXPECT_NE(ShownObjects(*framework, "route-position"), shown);
        }
    }
}
