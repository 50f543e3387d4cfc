// Building routes from router paths: segments, turns, continue flags, merging, roundabout
// exits; the partly travelled road and the meeting node of two searches.

#include <gtest/gtest.h>

#include <string>

#include "MapOverDataBases.h"
#include "TestRouter.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"
#include "routing/route/RouteBuilding.h"

using namespace OrvalisCore;
using OrvalisTest::RoadInfo;

namespace {

// The default lowest of 31 is higher than the road types used in these tests (0 to 18). As a lower
// type is a more important road, a junction left at the default has no side road that outranks the
// route.
TJunctionInfo Junction(int32_t choices, uint32_t in, uint32_t out, int16_t lowest = 31, uint32_t turnTime = 0) {
    TJunctionInfo j;
    j.choices = choices;
    j.inFeatureInfo = FeatureInfo::FromValue(in);
    j.outFeatureInfo = FeatureInfo::FromValue(out);
    j.lowestOtherRoadType = lowest;
    j.turnTime = turnTime;
    return j;
}

OnCurveContour Path(std::vector<Point> points) {
    OnCurveContour c;
    c.Points() = std::move(points);
    return c;
}

// One arc of a path, as the router would hand it over. The section is the number of the leg: a
// change of it starts a new segment even where road, name and direction stay the same.
struct Road {
    std::vector<Point> points;
    uint32_t info;
    const char* name = "";
    const char* ref = "";
    int32_t section = 0;
};

// Distance and time are those of the arc alone. The turn time travels in the junction and is added
// by the route, so a segment's time comes out larger than the value passed here.
void Add(Route& route, const TJunctionInfo& j, const Road& road, double distance = 100, double time = 10) {
    route.AddSegment(j, String(), String(), Path(road.points), String(road.name), String(road.ref),
                     FeatureInfo::FromValue(road.info), distance, time, road.section);
}

// Named for where the roads lie, not for where they lead: both are travelled eastwards and meet at
// (3200, 0). As y grows to the north, going on from there along kSouth is a right turn.
const std::vector<Point> kWest = {{0, 0}, {3200, 0}};
const std::vector<Point> kEast = {{3200, 0}, {6400, 0}};
const std::vector<Point> kSouth = {{3200, 0}, {3200, -3200}};

}  // namespace

TEST(RouteBuilding, FirstSegmentAndMerging) {
    Route route;
    Add(route, Junction(0, 2048, 2048, 31, 7), {kWest, RoadInfo(10), "High Street"});
    ASSERT_EQ(route.Segments().size(), 1u);
    // The reference stays bound to this segment while more roads are added, so the checks after
    // the merge read the same object, extended in place.
    const RouteSegment& first = *route.Segments()[0];
    EXPECT_EQ(first.turn.type, TurnType::None);
    EXPECT_FALSE(first.turn.continues);
    EXPECT_EQ(first.turn.roundaboutState, RoundaboutState::None);
    EXPECT_TRUE(first.turn.junctionName.IsEmpty());
    EXPECT_EQ(first.turnTime, 7);
    // 10 for the road and 7 for the turn at its start.
    EXPECT_EQ(first.time, 17);

    // The same road on through a junction without a choice: one segment.
    Add(route, Junction(1, RoadInfo(10), RoadInfo(10), 31, 2), {kEast, RoadInfo(10), "High Street"}, 50, 5);
    ASSERT_EQ(route.Segments().size(), 1u);
    EXPECT_EQ(first.distance, 150);
    // 17 so far, 5 for the second road and 2 for the junction between them: merging drops the turn
    // but keeps its time.
    EXPECT_EQ(first.time, 24);
    // The point both roads share, (3200, 0), is kept once.
    EXPECT_EQ(first.path.Points(), (std::vector<Point>{{0, 0}, {3200, 0}, {6400, 0}}));
    EXPECT_EQ(route.Points().Points(), first.path.Points());
    EXPECT_EQ(route.Distance(), 150);
    EXPECT_EQ(route.Time(), 24);

    // A path of one point changes nothing.
    Add(route, Junction(1, RoadInfo(10), RoadInfo(10)), {{{6400, 0}}, RoadInfo(10)});
    // The ignored road brought the default distance of 100, which would have made this 250.
    EXPECT_EQ(route.Distance(), 150);
}

// A continue flag marks a segment that stays separate but needs no instruction of its own. Each
// case therefore differs from a plain merge in some way: a choice at the junction, other feature
// bits, another name or a new leg.
TEST(RouteBuilding, ContinueFlags) {
    const uint32_t residential = RoadInfo(10), primary = RoadInfo(4), motorway = RoadInfo(0);
    const uint32_t toll = RoadInfo(4, FeatureInfo::TollBit);
    struct Case {
        const char* what;
        TJunctionInfo junction;
        Road prev, next;
        bool continues;
    };
    // Where both roads have a ref, it outweighs the name: A/B1 to B/B1 continues, A/B1 to A/B2
    // does not. A side road of the same type (10 against 10) leaves the flag set, while a more
    // important one (4 against 10) clears it. Leaving a motorway or entering a toll road clears it
    // even without a choice.
    const Case cases[] = {
        {"a side road that may be taken", Junction(2, residential, residential, 10), {kWest, residential, "A"},
         {kEast, residential, "A"}, true},
        {"the side road ahead, another name", Junction(2, residential, residential, 10), {kWest, residential, "A"},
         {kEast, residential, "B"}, false},
        {"the same ref, another name", Junction(2, residential, residential, 10), {kWest, residential, "A", "B1"},
         {kEast, residential, "B", "B1"}, true},
        {"another ref", Junction(2, residential, residential, 10), {kWest, residential, "A", "B1"},
         {kEast, residential, "A", "B2"}, false},
        {"a right turn at a choice", Junction(2, residential, residential, 10), {kWest, residential, "A"},
         {kSouth, residential, "A"}, false},
        {"a more important road leaves", Junction(2, residential, residential, 4), {kWest, residential, "A"},
         {kEast, residential, "A"}, false},
        {"motorway to primary, no choice", Junction(1, motorway, primary), {kWest, motorway, "", "M1"},
         {kEast, primary, "", "M1"}, false},
        {"motorway to primary, a choice", Junction(2, motorway, primary, 4), {kWest, motorway, "", "M1"},
         {kEast, primary, "", "M1"}, false},
        {"onto a toll road", Junction(1, primary, toll), {kWest, primary, "", "A7"}, {kEast, toll, "", "A7"}, false},
        {"past its own link at four choices", Junction(4, primary, primary, 5), {kWest, primary, "", "A7"},
         {kEast, primary, "", "A7"}, true},
        {"a path at a choice", Junction(2, RoadInfo(18), RoadInfo(18), 18), {kWest, RoadInfo(18), "P"},
         {kEast, RoadInfo(18), "P"}, false},
        {"a new leg", Junction(1, residential, residential), {kWest, residential, "A"},
         {kEast, residential, "A", "", 1}, false},
    };
    for (const Case& c : cases) {
        Route route;
        Add(route, TJunctionInfo(), c.prev);
        Add(route, c.junction, c.next);
        // The assertion has to stop the test, because the next lines index the second segment. It
        // also guards the cases with one choice, which must not be merged.
        ASSERT_EQ(route.Segments().size(), 2u) << c.what;
        EXPECT_EQ(route.Segments()[1]->turn.continues, c.continues) << c.what;
        EXPECT_EQ(route.Segments()[1]->turn.choices, c.junction.choices) << c.what;
    }
}

// The exit number is known only once the route has passed the later junctions, so adding a road
// also updates the ring segments already stored.
TEST(RouteBuilding, RoundaboutExitsAreCounted) {
    const uint32_t road = RoadInfo(4), ring = RoadInfo(4, FeatureInfo::RoundaboutBit);
    // Choices at the junction half-way round the ring: with 2 there is an exit to pass, with 1 the
    // ring merely goes on.
    for (int32_t passedChoices : {2, 1}) {
        Route route;
        Add(route, TJunctionInfo(), {{{0, 0}, {3200, 0}}, road, "In"});
        Add(route, Junction(1, road, ring), {{{3200, 0}, {3400, 200}}, ring, "Ring"});
        Add(route, Junction(passedChoices, ring, ring, 4), {{{3400, 200}, {3200, 400}}, ring, "Ring"});
        Add(route, Junction(2, ring, road, 4), {{{3200, 400}, {3200, 3600}}, road, "Out"});
        const auto& s = route.Segments();
        // The two ring pieces share name and features, yet they stay apart even when the junction
        // between them has no choice.
        ASSERT_EQ(s.size(), 4u);
        // Passing one exit makes the way out the second; with none passed it is the first.
        const int32_t exit = passedChoices == 2 ? 2 : 1;
        EXPECT_EQ(s[1]->turn.roundaboutState, RoundaboutState::Enter);
        EXPECT_EQ(s[2]->turn.roundaboutState, RoundaboutState::Continue);
        EXPECT_EQ(s[3]->turn.roundaboutState, RoundaboutState::Exit);
        EXPECT_EQ(s[0]->turn.exitNumber, 0);
        // Both ring segments carry the number, so it can be read from either; the roads before and
        // after the ring keep 0.
        EXPECT_EQ(s[1]->turn.exitNumber, exit) << passedChoices;
        EXPECT_EQ(s[2]->turn.exitNumber, exit) << passedChoices;
        EXPECT_EQ(s[3]->turn.exitNumber, 0);
        EXPECT_FALSE(s[1]->turn.continues);
        EXPECT_FALSE(s[2]->turn.continues);
        EXPECT_FALSE(s[3]->turn.continues);
    }
}

// The part is measured along the length of the path, as the share reached / full of the whole
// cost.
TEST(RouteBuilding, PartOfAPathRoundsHalfAwayFromZero) {
    struct Case {
        std::vector<Point> path;
        double full, reached;
        std::vector<Point> expected;
    };
    const std::vector<Point> bend = {{0, 0}, {100, 0}, {100, 100}};
    // Half of (5, 1) is (2.5, 0.5), which becomes (3, 1), and the mirrored path gives (-3, -1).
    // The bend is 200 long: 2 of 4 ends exactly on the corner, which is not repeated, and 3 of 4
    // ends 50 beyond it. A full cost of zero or less gives no usable share, so the path is taken
    // whole.
    const Case cases[] = {
        {{{0, 0}, {5, 1}}, 10, 5, {{0, 0}, {3, 1}}},
        {{{0, 0}, {-5, -1}}, 10, 5, {{0, 0}, {-3, -1}}},
        {bend, 4, 2, {{0, 0}, {100, 0}}},
        {bend, 4, 3, {{0, 0}, {100, 0}, {100, 50}}},
        {bend, 4, 9, bend},   // more than the whole cost: the whole path
        {bend, 4, -1, {{0, 0}}},  // nothing reached: the start, once
        {bend, 0, 0, bend},   // a free arc: the whole path
        {bend, -3, 1, bend},
    };
    for (const Case& c : cases) {
        Contour dest;
        AppendPartOfPath(dest, Path(c.path), c.full, c.reached);
        std::vector<Point> got;
        for (size_t i = 0; i < dest.PointCount(); i++) got.push_back(dest.Point(i).ToPoint());
        EXPECT_EQ(got, c.expected) << c.full << " " << c.reached;
    }
}

// A label holds a node, a cost and two further values. A node counts if both searches reached it,
// and the lowest sum of the two costs wins.
TEST(RouteBuilding, BestMeetingNode) {
    // The lists have no node in common, so the result keeps node 0 and the highest cost, which a
    // caller can tell from a real meeting.
    const TMeetingLabel none = FindBestMeetingNode({{2, 1, 1, 1}, {6, 1, 1, 1}}, {{3, 1, 1, 1}, {7, 1, 1, 1}});
    EXPECT_EQ(none.node, 0u);
    EXPECT_EQ(none.cost, 0xFFFFFFFFu);
    EXPECT_EQ(none.value1, 0xFFFFFFFFu);

    // Node 4 costs 10 + 30 = 40. Node 5 is cheaper but was reached from one side only. Node 9 adds
    // up to 0x100000010, which cut to 32 bits would be 16 and would wrongly beat 40.
    const TMeetingLabel best = FindBestMeetingNode({{1, 50, 1, 2}, {4, 10, 3, 4}, {9, 0xFFFFFFF0u, 0, 0}},
                                                   {{4, 30, 10, 20}, {5, 1, 0, 0}, {9, 0x20, 0, 0}});
    EXPECT_EQ(best.node, 4u);
    EXPECT_EQ(best.cost, 40u);
    EXPECT_EQ(best.value1, 13u);
    EXPECT_EQ(best.value2, 24u);
    // A sum beyond 32 bits never wins.
    const TMeetingLabel big = FindBestMeetingNode({{9, 0xFFFFFFF0u, 0, 0}}, {{9, 0x20, 0, 0}});
    EXPECT_EQ(big.cost, 0xFFFFFFFFu);
    // Summed values are held at 0xFFFFFFFF rather than wrapping.
    const TMeetingLabel held = FindBestMeetingNode({{3, 1, 0xFFFFFFF0u, 7}}, {{3, 1, 0x20, 0xFFFFFFFFu}});
    // Wrapped, the sums would be 0x10 and 6. The cost of 1 + 1 is small, so the node still wins
    // and just its values are capped.
    EXPECT_EQ(held.value1, 0xFFFFFFFFu);
    EXPECT_EQ(held.value2, 0xFFFFFFFFu);
}

// A router's path through in-memory roads, in two legs.
TEST(RouteBuilding, RoutesFromARoutersPath) {
    // The database and the map are declared before the router, which is given plain pointers to
    // them, so both are destroyed after it.
    CMemoryMapDataBase db;
    const uint32_t residential = RoadInfo(10);
    OrvalisTest::InsertRoad(db, {{0, 0}, {3200, 0}}, residential, "Mill Lane");
    OrvalisTest::InsertRoad(db, {{3200, 0}, {6400, 0}}, residential, "Mill Lane");
    OrvalisTest::InsertRoad(db, {{6400, 0}, {6400, -3200}}, residential, "Church Road");
    OrvalisTest::InsertRoad(db, {{6400, -3200}, {6400, -6400}}, residential, "Church Road");
    const std::shared_ptr<CMap> map = RoutingTest::MapOver(db);
    OrvalisTest::TPathRouter router(map.get());
    router.SetMapDataBases({&db});
    RouteProfile walk(RouteProfileType::Walk);
    ASSERT_EQ(router.SetProfile(walk, true), 0);
    // The arcs must join end to end. Each brings a distance of 100, and the fourth road in the
    // database is left for the second leg.
    router.path = {{{{0, 0}, {3200, 0}}, "Mill Lane", "", residential, 100, 60},
                   {{{3200, 0}, {6400, 0}}, "Mill Lane", "", residential, 100, 60},
                   {{{6400, 0}, {6400, -3200}}, "Church Road", "", residential, 100, 60}};
    std::unique_ptr<Route> route = router.CreateRouteFromPath();
    EXPECT_TRUE(route->Profile() == router.Profile());
    // The two Mill Lane arcs merge into one segment of 200; Church Road begins the second.
    ASSERT_EQ(route->Segments().size(), 2u);
    const RouteSegment& turn = *route->Segments()[1];
    EXPECT_EQ(route->Segments()[0]->distance, 200);
    EXPECT_EQ(turn.turn.type, TurnType::Right);
    EXPECT_FALSE(turn.turn.continues);
    EXPECT_EQ(turn.turn.choices, 1);
    // Three arcs of two points each, with the two joints counted once.
    EXPECT_EQ(route->Points().PointCount(), 4u);

    // The next leg starts where the route ends and is numbered 1.
    router.path = {{{{6400, -3200}, {6400, -6400}}, "Church Road", "", residential, 100, 60}};
    router.AppendPathToRoute(*route);
    // Same street, straight ahead: within one leg this would have merged, but the start of a leg
    // keeps its own segment and is not flagged as continuing.
    ASSERT_EQ(route->Segments().size(), 3u);
    EXPECT_EQ(route->Segments()[2]->section, 1);
    EXPECT_EQ(route->Segments()[2]->turn.type, TurnType::Ahead);
    EXPECT_FALSE(route->Segments()[2]->turn.continues);
    // 300 from the first leg and 100 from this one: appending adds to the totals rather than
    // starting them again.
    EXPECT_EQ(route->Distance(), 400);
    EXPECT_EQ(route->Points().PointCount(), 5u);
}
