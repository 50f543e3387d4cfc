// Waypoints attached to TECH networks of written maps: the halves of a split road, the
// access node on and off the road, the turn, U-turn and cross-traffic costs of the
// attaching arcs, one-way roads, ties, the end on a road the start has split, and the
// failures.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "Ovm1TechGraphs.h"
#include "ResultCode.h"
#include "TECHTestMap.h"
#include "routing/route/RouterWaypoint.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using Router::CTECHRouterForProfile;
using RoutingTest::TTechTestMap;
using TNode = CTECHRouterForProfile::TNode;

namespace {

constexpr int32_t kX = 100000, kY = 100000;  // 32 map units are about a metre here
constexpr int32_t kM = 32;
const uint32_t kRoad = FeatureInfo(FeatureType(5)).Value();
constexpr uint32_t kKnown = Ovm1Header::kDrivingSideKnown;
const RouteProfile kCar(RouteProfileType::Car);
const uint32_t kTurn = uint32_t(kCar.turnTime) * 569, kUTurn = uint32_t(kCar.uTurnTime) * 569,
               kCross = uint32_t(kCar.crossTrafficTurnTime) * 569;

// One road of 200 m from (kX, kY) by the given step per metre, nodes in the directions
// that have a cost (2000 each by default).
struct TRoad {
    Point step{kM, 0};
    std::optional<uint32_t> forward = 2000, backward = 2000;
    uint32_t feature = kRoad;
    std::optional<std::u16string> p{};  // "_p" written instead of the node references
};

Ovm1TechNetwork Network(const std::vector<TRoad>& roads) {
    std::vector<Ovm1FlatTechRoad> flat;
    for (const TRoad& r : roads) {
        const Ovm1Object line =
            Ovm1Object::Line({{kX, kY}, {kX + 200 * r.step.x, kY + 200 * r.step.y}}).WithFeature(r.feature);
        flat.push_back({line, r.forward, r.backward, false, {}});
    }
    Ovm1TechNetwork n = FlatTech(flat, {});
    for (size_t i = 0; i < roads.size(); i++) n.roads[i].p = roads[i].p;
    return n;
}

TRouterWaypoint Waypoint(double along, double off, Point heading = {}, Point step = {kM, 0}) {
    TRouterWaypoint w;
    // off metres to the left of the road's direction
    w.point = {kX + int32_t(std::lround(along * step.x - off * step.y)),
               kY + int32_t(std::lround(along * step.y + off * step.x))};
    w.heading = heading;
    return w;
}

// The costs of the arcs that join the access node to halves, by the half's reversed flag.
struct TJoins {
    std::optional<uint32_t> forward, backward;
};

TJoins Joins(CTECHRouterForProfile& data, const TNode& access, bool isStart) {
    TJoins joins;
    for (int64_t a : isStart ? access.out : access.in) {
        const auto arc = data.GetArc(a, false);
        const auto half = data.GetNode(isStart ? arc->to : arc->from, false);
        (half->flags & CTECHRouterForProfile::kReversed ? joins.backward : joins.forward) = arc->cost;
    }
    return joins;
}

const Contour& Geometry(CTECHRouterForProfile& data, int64_t reference) {
    return data.TemporaryNodes().at(size_t(-reference - 1)).geometry;
}

}  // namespace

TEST(TECHAttachment, SplitsTheRoadIntoHalvesWithTheirShareOfTheCost) {
    TTechTestMap m(Network({{}}), kCar);
    CTECHRouterForProfile& data = m.Data();
    const auto access = data.AttachWaypoint(Waypoint(50, 0), true);
    ASSERT_EQ(data.SplitRecords().size(), 2u);
    for (const auto& split : data.SplitRecords()) {
        const bool forward = split.split == m.Node(0);
        SCOPED_TRACE(forward ? "forward" : "backward");
        EXPECT_EQ(split.split, m.Node(forward ? 0 : 1));
        const auto first = data.GetNode(split.first, false), second = data.GetNode(split.second, false);
        // The first half runs from the start of the stretch in its direction of travel.
        const uint32_t firstCost = forward ? 500 : 1500;
        EXPECT_NEAR(first->cost, firstCost, 2);
        EXPECT_NEAR(second->cost, 2000 - firstCost, 2);
        EXPECT_EQ(first->road, m.Road(0));
        EXPECT_EQ(first->flags, forward ? 0 : CTECHRouterForProfile::kReversed);
        EXPECT_EQ(first->in, data.GetNode(split.split, false)->in);
        ASSERT_EQ(first->out.size(), 1u);  // only the arc to the second half
        const auto between = data.GetArc(first->out[0], false);
        EXPECT_EQ(between->to, split.second);
        EXPECT_EQ(between->cost, 0u);
        // Geometries in the order of the road's points.
        const Contour& g = Geometry(data, forward ? split.first : split.second);
        ASSERT_EQ(g.PointCount(), 2u);
        EXPECT_EQ(g.Point(0).ToPoint(), Point(kX, kY));
        EXPECT_EQ(g.Point(1).ToPoint(), Point(kX + 50 * kM, kY));
        // Redirection: arcs entering the split node enter its first half, arcs leaving it
        // leave the second.
        EXPECT_EQ(data.RedirectSplit(split.split, true), split.first);
        EXPECT_EQ(data.RedirectSplit(split.split, false), split.second);
    }
    // The start joins the halves after its point: the forward second half and the
    // backward second half.
    ASSERT_EQ(access->out.size(), 2u);
    for (int64_t a : access->out) {
        const int64_t to = data.GetArc(a, false)->to;
        EXPECT_TRUE(to == data.SplitRecords()[0].second || to == data.SplitRecords()[1].second);
    }
    EXPECT_TRUE(access->flags & CTECHRouterForProfile::kClosed);
    EXPECT_EQ(access->cost, 0u);
    EXPECT_EQ(access->road, 0);
    EXPECT_EQ(CodeOf([&] { data.SplitNode(m.Node(0), PointFP(kX, kY)); }), 10u);  // split twice
    data.ResetSearch();
    EXPECT_TRUE(data.TemporaryNodes().empty());
    EXPECT_TRUE(data.TemporaryArcs().empty());
    EXPECT_TRUE(data.SplitRecords().empty());
}

TEST(TECHAttachment, AccessNodeAndTurnCosts) {
    const Point north{0, kM};
    struct Case {
        const char* what;
        TRoad road;
        TRouterWaypoint waypoint;
        bool isStart;
        uint32_t headerFlags;
        double accessMetres;  // 0: both points on the road
        TJoins joins;
    } cases[] = {
        {"on the road without a heading", {}, Waypoint(50, 0), true, 0, 0, {kTurn, kTurn}},
        {"on the road heading along it", {}, Waypoint(50, 0, {100, 0}), true, 0, 0, {kTurn, kTurn + kUTurn}},
        {"the end heading along it", {}, Waypoint(50, 0, {100, 0}), false, 0, 0, {kTurn, kTurn + kUTurn}},
        {"the end heading against it", {}, Waypoint(50, 0, {-100, 0}), false, 0, 0, {kTurn + kUTurn, kTurn}},
        {"9 m off: the heading decides", {}, Waypoint(50, 9, {-100, 0}), true, 0, 0, {kTurn + kUTurn, kTurn}},
        // 11 m off: the access way south to the road is square to it; the heading is not used.
        {"11 m off", {}, Waypoint(50, 11, {-100, 0}), true, 0, 11, {kTurn, kTurn}},
        // A heading straight south on a road going north turns back from the forward node.
        {"heading (0, y) is known", {.step = north}, Waypoint(50, 0, {0, -100}, north), true, 0, 0, {kTurn + kUTurn, kTurn}},
        {"one-way", {.backward = std::nullopt}, Waypoint(50, 0, {-100, 0}), true, 0, 0, {kTurn + kUTurn, {}}},
        {"one-way against the points", {.forward = std::nullopt}, Waypoint(50, 0, {-100, 0}), true, 0, 0, {{}, kTurn}},
        // Right-hand traffic: a waypoint left of the road crosses traffic, on both arcs.
        {"left of the road, side known", {}, Waypoint(50, 20), true, kKnown, 20, {kTurn + kCross, kTurn + kCross}},
        {"right of the road, side known", {}, Waypoint(50, -20), true, kKnown, 20, {kTurn, kTurn}},
        {"left of the road, side unknown", {}, Waypoint(50, 20), true, 0, 20, {kTurn, kTurn}},
        {"left of a minor road", {.feature = FeatureInfo(FeatureType(8)).Value()}, Waypoint(50, 20), true, kKnown, 20,
         {kTurn, kTurn}},
        {"right of a left-hand road",
         {.feature = kRoad | FeatureInfo::DriveOnLeftBit}, Waypoint(50, -20), true, kKnown, 20,
         {kTurn + kCross, kTurn + kCross}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechTestMap m(Network({c.road}), kCar, c.headerFlags);
        CTECHRouterForProfile& data = m.Data();
        const auto access = data.AttachWaypoint(c.waypoint, c.isStart);
        const TJoins joins = Joins(data, *access, c.isStart);
        EXPECT_EQ(joins.forward, c.joins.forward);
        EXPECT_EQ(joins.backward, c.joins.backward);
        EXPECT_EQ(data.SplitRecords().size(), c.road.forward && c.road.backward ? 2u : 1u);

        const Contour& g = Geometry(data, access->reference);
        ASSERT_EQ(g.PointCount(), 2u);
        const Point w = c.waypoint.point;
        const Point onRoad = c.road.step.x ? Point(w.x, kY) : Point(kX, w.y);
        if (c.accessMetres == 0) {
            EXPECT_EQ(g.Point(0).ToPoint(), onRoad);
            EXPECT_EQ(g.Point(1).ToPoint(), onRoad);
        } else {
            // From the waypoint to the road for the start, back for the end.
            EXPECT_EQ(g.Point(c.isStart ? 0 : 1).ToPoint(), w);
            EXPECT_EQ(g.Point(c.isStart ? 1 : 0).ToPoint(), onRoad);
            EXPECT_NEAR(std::hypot(double(w.x - onRoad.x), double(w.y - onRoad.y)) / kM, c.accessMetres, 0.05);
        }
    }
}

TEST(TECHAttachment, TheEndOnTheStartsSplitRoadTakesTheNearerHalf) {
    struct Case {
        const char* what;
        double start, end;
        bool second;  // the end splits the start's second half (else its first)
    } cases[] = {
        {"beyond the start", 50, 120, true},
        {"behind the start", 120, 50, false},
        {"at the start: the second half on a tie", 80, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechTestMap m(Network({{}}), kCar);
        CTECHRouterForProfile& data = m.Data();
        data.AttachWaypoint(Waypoint(c.start, 0), true);
        const auto startSplits = data.SplitRecords();
        ASSERT_EQ(startSplits.size(), 2u);
        data.AttachWaypoint(Waypoint(c.end, 0), false);
        ASSERT_EQ(data.SplitRecords().size(), 4u);
        // The forward node's halves: the end splits the one its point lies on, and the
        // backward node's half with the same geometry.
        const auto& forward = startSplits[0].split == m.Node(0) ? startSplits[0] : startSplits[1];
        const auto& backward = startSplits[0].split == m.Node(0) ? startSplits[1] : startSplits[0];
        const int64_t forwardHalf = c.second ? forward.second : forward.first;
        const int64_t backwardHalf = c.second ? backward.first : backward.second;
        EXPECT_EQ(data.SplitRecords()[2].split, forwardHalf);
        EXPECT_EQ(data.SplitRecords()[3].split, backwardHalf);
        // Two levels of redirection reach the end's halves from the stored node.
        EXPECT_EQ(data.RedirectSplit(m.Node(0), true), c.second ? forward.first : data.SplitRecords()[2].first);
        EXPECT_EQ(data.RedirectSplit(m.Node(0), false), c.second ? data.SplitRecords()[2].second : forward.second);
        // The start's other half and the halves of the half split again share the node's cost.
        const auto cost = [&](int64_t r) { return data.GetNode(r, false)->cost; };
        const uint32_t sum = cost(c.second ? forward.first : forward.second) + cost(data.SplitRecords()[2].first) +
                             cost(data.SplitRecords()[2].second);
        EXPECT_NEAR(sum, 2000, 3);
    }
}

// A road whose two points lie more than 2^31 map units apart (south from (kX, kY)) is
// attached as the same road cut to half its length is, route ends on one stretch and
// headings along it included. Its direction took the least int32, which the end on a
// stretch the start split against the points negated.
TEST(TECHAttachment, RoadsBeyondInt32AttachAsShorterOnes) {
    // The road cut to half its length, and the road.
    const Point ends[2] = {{kX + 1602, kY - 1073791823}, {kX + 3205, -2147483647}};
    struct Case {
        const char* what;
        bool forward;  // the road has a node along its points (it always has one against them)
        Point heading;
    } cases[] = {
        {"against the points only, no heading", false, {}},
        {"against the points only, heading north", false, {0, 100}},
        {"against the points only, heading south", false, {0, -100}},
        {"both ways, heading north", true, {0, 100}},
        {"both ways, heading south", true, {0, -100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TJoins joins[2][2];  // [half or whole road][start or end]
        for (const size_t whole : {0, 1}) {
            const Ovm1Object line = Ovm1Object::Line({{kX, kY}, {ends[whole].x, ends[whole].y}}).WithFeature(kRoad);
            const std::optional<uint32_t> forward = c.forward ? std::optional<uint32_t>(2000) : std::nullopt;
            Ovm1TechNetwork network = FlatTech({{line, forward, 2000, false, {}}}, {});
            network.extent = {0, -2147483647, 3200000, 3200000};
            TTechTestMap m(std::move(network), kCar);
            CTECHRouterForProfile& data = m.Data();
            TRouterWaypoint start, stop;
            start.point = {kX, kY - 50 * kM};
            stop.point = {kX, kY - 120 * kM};
            start.heading = stop.heading = c.heading;
            const auto first = data.AttachWaypoint(start, true);
            const auto second = data.AttachWaypoint(stop, false);
            joins[whole][0] = Joins(data, *first, true);
            joins[whole][1] = Joins(data, *second, false);
        }
        for (const size_t end : {0, 1}) {
            SCOPED_TRACE(end ? "the end" : "the start");
            EXPECT_TRUE(joins[1][end].backward);
            EXPECT_EQ(joins[0][end].forward, joins[1][end].forward);
            EXPECT_EQ(joins[0][end].backward, joins[1][end].backward);
        }
    }
}

TEST(TECHAttachment, EqualScoresTakeTheLaterRoad) {
    TTechTestMap m(Network({{}, {}}), kCar);
    CTECHRouterForProfile& data = m.Data();
    const auto nearest = data.FindNearestRoad(Waypoint(50, 3), true);
    EXPECT_EQ(nearest.forward, m.Node(2));
    EXPECT_EQ(nearest.backward, m.Node(3));
    EXPECT_EQ(nearest.direction.y, 0);
    EXPECT_GT(nearest.direction.x, 0);
    EXPECT_TRUE(nearest.onLeft);
    EXPECT_NEAR(nearest.nearest.x, kX + 50 * kM, 0.5);
    EXPECT_NEAR(nearest.nearest.y, kY, 0.5);
    data.AttachWaypoint(Waypoint(50, 3), true);
    EXPECT_EQ(data.SplitRecords()[0].split, m.Node(2));
}

TEST(TECHAttachment, Failures) {
    struct Case {
        const char* what;
        std::optional<std::u16string> p;
        TRouterWaypoint waypoint;
        bool isStart;
        uint32_t code;
    } cases[] = {
        {"no road near the start", {}, Waypoint(50, 500), true, 59},
        {"no road near the end", {}, Waypoint(50, 500), false, 60},
        {"no node references", u"0,0", Waypoint(50, 0), true, 10},
        {"no _p at all", u"", Waypoint(50, 0), true, 10},
        {"not a number", u"12x,", Waypoint(50, 0), true, 10},
        {"beyond int64", u"99999999999999999999", Waypoint(50, 0), true, 10},
        {"a negative reference", u"-5", Waypoint(50, 0), true, 10},
        {"a node in no source", u"999999", Waypoint(50, 0), true, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechTestMap m(Network({{.p = c.p}}), kCar);
        EXPECT_EQ(CodeOf([&] { m.Data().AttachWaypoint(c.waypoint, c.isStart); }), c.code);
    }
    // One node named for both directions would be split twice.
    TTechTestMap twice(Network({{.p = u"0"}}), kCar);
    const std::u16string same = u"" + std::u16string(String(std::to_string(twice.Node(0))).View());
    TTechTestMap both(Network({{.p = same + u"," + same}}), kCar);
    EXPECT_EQ(CodeOf([&] { both.Data().AttachWaypoint(Waypoint(50, 0), true); }), 10u);
}
