// A route written as time-stamped steps: the totals, one line per manoeuvre, roundabouts
// told as entry and exit, and the names of the waypoints from pushpins or addresses.

#include <gtest/gtest.h>

#include <cmath>

#include "../search/SearchTestMap.h"
#include "../support/ResultCode.h"
#include "routing/route/Route.h"
#include "routing/route/RouteInstructions.h"
#include "search/AddressOfPoint.h"

using namespace OrvalisCore;
using OrvalisSearchTest::At;
using OrvalisSearchTest::Attributes;
using OrvalisSearchTest::Line;
using OrvalisSearchTest::StreetMap;
using OrvalisSearchTest::X0;
using OrvalisSearchTest::Y0;
using OrvalisTest::CodeOf;

namespace {

constexpr int32_t kPerMetre = 32;

// Appends a segment running east from where the last one ended (from (X0, Y0) for the
// first), its turn of the type and roundabout state.
void AddSegment(Route& route, const char* name, const char* ref, FeatureType type, double metres, double seconds,
                TurnType turn, int32_t section = 0, RoundaboutState state = RoundaboutState::None, int32_t exit = 0) {
    auto s = std::make_unique<RouteSegment>();
    s->name = String(name);
    s->ref = String(ref);
    s->featureInfo = FeatureInfo(type);
    s->distance = metres;
    s->time = seconds;
    s->section = section;
    s->turn.type = turn;
    s->turn.continues = turn == TurnType::None;
    s->turn.roundaboutState = state;
    s->turn.exitNumber = exit;
    const Point start = route.Segments().empty() ? Point(X0, Y0) : route.Segments().back()->path.Points().back();
    s->path.Points() = {start, Point(start.x + int32_t(metres * kPerMetre), start.y)};
    route.Segments().push_back(std::move(s));
    route.SetDistance(route.Distance() + metres);
    route.SetTime(route.Time() + seconds);
}

std::string Listing(const Route& route, StreetMap& map, const char* locale = "en") {
    return route.GetInstructionText(map.Map(), locale, true, false).ToUtf8();
}

}  // namespace

TEST(RouteInstructions, ListingWithLegsAndWaypointNames) {
    StreetMap map;
    // Near the start an unlabelled pushpin lies nearest, a labelled one a little farther.
    map.Add(0, "pushpin", At(0, 100), String());
    map.Add(0, "pushpin", At(0, -300), Attributes("Home", {}));
    map.Add(0, "waypoint", At(0, 600), Attributes("Far", {}));
    map.Add(0, "waypoint", At(1500 * kPerMetre, 200), Attributes("Depot", {}));
    map.Add(0, "pushpin", At(1700 * kPerMetre + 700, 0), Attributes("Office", {}));
    // A labelled object of another layer is no waypoint.
    map.Add(0, "amenity", At(1700 * kPerMetre, 10), Attributes("Cafe", {}));

    Route route;
    AddSegment(route, "High Street", "A1", 4, 1200, 180, TurnType::None);
    AddSegment(route, "Mill Lane", "", 10, 300, 60, TurnType::Right);
    AddSegment(route, "Mill Lane", "", 10, 200, 50, TurnType::Ahead, 1);
    EXPECT_EQ(Listing(route, map),
              "Home => Office\n"
              "1.7 km (4 minutes 50 seconds)\n"
              "\n[00:00:00]Stay on High Street (A1) for 1.2 km (3 minutes 0 seconds)."
              "\n[00:03:00]Turn right. Stay on Mill Lane for 300 metres (1 minute 0 seconds)."
              "\n\nDepot\n"
              "\n[00:04:00]Go straight ahead. Stay on Mill Lane for 200 metres (50 seconds).");

    // German, and the time stamps' rounding to whole seconds past an hour. The end has no
    // waypoint and no address, so the listing has no start and end line.
    Route slow;
    AddSegment(slow, "Hauptstraße", "", 10, 5000, 3725.5, TurnType::None);
    AddSegment(slow, "", "", 10, 100, 10, TurnType::Left);
    EXPECT_EQ(Listing(slow, map, "de_AT"),
              "5,1 km (1 Stunde 2 Minuten)\n"
              "\n[00:00:00]Folgen Sie Hauptstraße für 5 km (1 Stunde 2 Minuten)."
              "\n[01:02:06]Biegen Sie links. Folgen Sie der Straße für 100 m (10 Sekunden).");
}

TEST(RouteInstructions, Roundabouts) {
    StreetMap map;
    map.Add(0, "pushpin", At(0, 0), Attributes("A", {}));
    map.Add(0, "pushpin", At(850 * kPerMetre, 0), Attributes("B", {}));
    struct Case {
        uint32_t flags;
        const char* expected;
    };
    const Case cases[] = {
        // Told as entry and exit: the exit gets no phrase of its own.
        {TVehicle::MotorVehicle | TVehicle::ObeysOneWay,
         "A => B\n850 metres (1 minute 30 seconds)\n"
         "\n[00:00:00]Stay on Station Road for 400 metres (40 seconds)."
         "\n[00:00:40]Enter the roundabout and take exit number 6, after 150 metres (20 seconds)."
         "\n[00:01:00]Stay on Quay Street for 300 metres (30 seconds)."},
        // A walker is told the turns.
        {TVehicle::Pedestrian,
         "A => B\n850 metres (1 minute 30 seconds)\n"
         "\n[00:00:00]Stay on Station Road for 400 metres (40 seconds)."
         "\n[00:00:40]Turn right, after 150 metres (20 seconds)."
         "\n[00:01:00]Stay on Quay Street for 300 metres (30 seconds)."},
    };
    for (const Case& c : cases) {
        RouteProfile profile;
        profile.vehicle.flags = c.flags;
        Route route(profile);
        AddSegment(route, "Station Road", "", 10, 400, 40, TurnType::None);
        AddSegment(route, "", "", 10, 150, 20, TurnType::Right, 0, RoundaboutState::Enter, 6);
        AddSegment(route, "Quay Street", "", 10, 300, 30, TurnType::Right, 0, RoundaboutState::Exit);
        EXPECT_EQ(Listing(route, map), c.expected) << c.flags;
    }
}

TEST(RouteInstructions, EdgeCases) {
    StreetMap map;
    map.Add(0, "pushpin", At(0, 0), Attributes("A", {}));
    map.Add(0, "pushpin", At(100 * kPerMetre, 0), Attributes("B", {}));

    Route empty;
    EXPECT_EQ(Listing(empty, map), "");

    // A first segment with a turn (a route read from a document) gets no turn phrase.
    Route read;
    AddSegment(read, "Mill Lane", "", 10, 100, 12, TurnType::Left);
    EXPECT_EQ(Listing(read, map), "A => B\n100 metres (12 seconds)\n\n[00:00:00]Stay on Mill Lane for 100 metres (12 seconds).");

    // Totals that cannot be written are bad arguments.
    Route broken;
    AddSegment(broken, "Mill Lane", "", 10, 100, 12, TurnType::None);
    broken.SetTime(std::nan(""));
    EXPECT_EQ(CodeOf([&] { Listing(broken, map); }), 15u);
    broken.SetTime(12);
    broken.Segments()[0]->time = INFINITY;
    AddSegment(broken, "Quay Street", "", 10, 100, 12, TurnType::Right);
    EXPECT_EQ(CodeOf([&] { Listing(broken, map); }), 15u);
}

// Without a labelled pushpin or waypoint within 800 map units, a place is named by its
// address.
TEST(RouteInstructions, WaypointNameFallsBackToTheAddress) {
    StreetMap map;
    map.Add(1, "road/residential", Line({{X0 - 3200, Y0 + 320}, {X0 + 32000, Y0 + 320}}),
            Attributes("Harbour Road", {}), FeatureInfo(FeatureType(10)));
    map.Add(0, "pushpin", At(801, 0), Attributes("Too far", {}));
    const String address =
        GetAddressOfPoint(map.Map(), X0, Y0, CoordinateType::MapUnits, nullptr, "en", false).ToString(false, nullptr);
    ASSERT_FALSE(address.IsEmpty());
    EXPECT_EQ(WaypointName(map.Map(), Point(X0, Y0), "en").ToUtf8(), address.ToUtf8());
    EXPECT_EQ(WaypointName(map.Map(), Point(X0 + 2, Y0), "en").ToUtf8(), "Too far");
}
