// The route model: construction, clearing and copies, and positions by point, distance
// and time.

#include "routing/route/Route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ResultCode.h"
#include "routing/route/RoutePointList.h"

using namespace OrvalisCore;

namespace {

// One segment for MakeRoute: the path in map units, the distance in metres and the time in
// seconds. Distance and time are given apart from the path and need not match it; the hairpin's
// middle segment is 64 units long but counts 0 m.
struct TSegmentSpec {
    std::vector<Point> path;
    double distance, time;
    int32_t section = 0;
    uint32_t routeFlags = 0;  // FeatureInfo route bits set on a residential road
};

// A route of the segments with their paths joined, as the route builder joins them.
std::unique_ptr<Route> MakeRoute(const std::vector<TSegmentSpec>& specs) {
    auto route = std::make_unique<Route>();
    for (const TSegmentSpec& spec : specs) {
        auto segment = std::make_unique<RouteSegment>();
        segment->featureInfo = FeatureInfo(RoadTypes::ResidentialRoad);
        // The flags go in after the feature info is assigned, since the assignment would replace
        // them.
        if (spec.routeFlags) segment->featureInfo.SetRouteFlags(spec.routeFlags, true);
        segment->path.Points() = spec.path;
        segment->distance = spec.distance;
        segment->time = spec.time;
        segment->section = spec.section;
        // Neighbouring paths repeat their shared point, and the joined line holds it once: the 2,
        // 3 and 2 points of ThreeLegs become the 5 that the Geometry test counts.
        for (const Point& p : spec.path) route->Points().AppendPoint(OutlinePoint(p));
        route->SetDistance(route->Distance() + spec.distance);
        route->SetTime(route->Time() + spec.time);
        route->Segments().push_back(std::move(segment));
    }
    return route;
}

// 100 m east, 200 m north, 100 m west (32 map units a metre), taking 10, 30 and 20 s.
std::unique_ptr<Route> ThreeLegs() {
    // The speeds differ per leg, 10, 6.7 and 5 m/s, so mixing up the time and distance shares of
    // the legs gives wrong numbers. The middle leg has two lines, which lets line indices be
    // tested.
    return MakeRoute({{{{0, 0}, {3200, 0}}, 100, 10},
                      {{{3200, 0}, {3200, 3200}, {3200, 6400}}, 200, 30},
                      {{{3200, 6400}, {0, 6400}}, 100, 20}});
}

// An end road starting at x. The length 0.3 serves as a mark: later checks tell a kept road (0.3)
// from a dropped one (0) by it.
TRouteEndRoad EndRoad(int32_t x) {
    TRouteEndRoad road;
    road.path.AppendPoint(OutlinePoint(x, 0));
    road.path.AppendPoint(OutlinePoint(x + 10, 0));
    road.firstFeatureInfo = FeatureInfo(RoadTypes::Track);
    road.length = 0.3;
    return road;
}

void ExpectSameEndRoad(const TRouteEndRoad& a, const TRouteEndRoad& b) {
    EXPECT_TRUE(a.path == b.path);
    EXPECT_EQ(a.firstFeatureInfo, b.firstFeatureInfo);
    EXPECT_EQ(a.lastFeatureInfo, b.lastFeatureInfo);
    EXPECT_EQ(a.length, b.length);
}

constexpr double kPi = std::numbers::pi;

}  // namespace

TEST(Route, EmptyRoute) {
    const Route route;
    EXPECT_EQ(route.Profile(), RouteProfile(RouteProfileType::Car));
    for (const TRoutePosition& p : {route.NearestPosition({5, 5}, 0, 0), route.PositionAtDistance(10),
                                    route.PositionAtTime(10), route.PositionAtDistance(0),
                                    route.GetPosition(std::nullopt, std::nullopt, std::nullopt, 0, 0)}) {
        // Segment -1 means no position; the other fields checked here are then 0.
        EXPECT_EQ(p.segmentIndex, -1);
        EXPECT_EQ(p.lineIndex, 0);
        EXPECT_EQ(p.point, PointFP());
        EXPECT_EQ(p.distanceAlongRoute + p.distanceFromRoute + p.timeAlongRoute + p.heading, 0);
    }
    EXPECT_EQ(route.TollDistance(), 0);
    const TContourSet geometry = route.CreateGeometry();
    // The geometry has one contour even when there are no points, so contours[0] can be read for
    // an empty route.
    ASSERT_EQ(geometry.contours.size(), 1u);
    EXPECT_TRUE(geometry.contours[0].empty());
    EXPECT_EQ(geometry.coordinateType, CoordinateType::MapUnits);
    EXPECT_TRUE(route.CopyWithoutPrivateRoads()->Segments().empty());
    // A segment of the default kind.
    const RouteSegment segment;
    EXPECT_EQ(segment.featureInfo.Value(), 2048u);
    EXPECT_TRUE(segment.turn.continues);
    EXPECT_EQ(segment.turn.type, TurnType::None);
    EXPECT_TRUE(segment.path.Points().empty());
}

TEST(Route, PositionsByDistanceAndTime) {
    const auto route = ThreeLegs();
    struct Case {
        bool byTime;
        double target;
        int32_t segment, line;
        PointFP point;
        // along and timeAlong count from the start of the route, into and timeInto from the start
        // of the segment. Headings are radians turning from east towards north: 0 is east, pi/2
        // north, pi west.
        double along, into, timeAlong, timeInto, heading;
    } cases[] = {
        {false, 0, 0, 0, {0, 0}, 0, 0, 0, 0, 0},
        {false, 50, 0, 0, {1600, 0}, 50, 50, 5, 5, 0},
        {false, 100, 0, 0, {3200, 0}, 100, 100, 10, 10, 0},  // a segment's end: that segment
        {false, 250, 1, 1, {3200, 4800}, 250, 150, 32.5, 22.5, kPi / 2},
        {false, 1000, 2, 0, {0, 6400}, 400, 100, 60, 20, kPi},  // beyond the end: the end
        {true, 25, 1, 0, {3200, 3200}, 200, 100, 25, 15, kPi / 2},
        {true, 40, 1, 1, {3200, 6400}, 300, 200, 40, 30, kPi / 2},
        {true, 61, 2, 0, {0, 6400}, 400, 100, 60, 20, kPi},
    };
    for (const Case& c : cases) {
        const TRoutePosition p = c.byTime ? route->PositionAtTime(c.target) : route->PositionAtDistance(c.target);
        SCOPED_TRACE(testing::Message() << (c.byTime ? "time " : "distance ") << c.target);
        EXPECT_EQ(p.segmentIndex, c.segment);
        EXPECT_EQ(p.lineIndex, c.line);
        EXPECT_NEAR(p.point.x, c.point.x, 1e-9);
        EXPECT_NEAR(p.point.y, c.point.y, 1e-9);
        EXPECT_DOUBLE_EQ(p.distanceAlongRoute, c.along);
        EXPECT_DOUBLE_EQ(p.distanceIntoSegment, c.into);
        EXPECT_DOUBLE_EQ(p.timeAlongRoute, c.timeAlong);
        EXPECT_DOUBLE_EQ(p.timeIntoSegment, c.timeInto);
        EXPECT_DOUBLE_EQ(p.heading, c.heading);
        EXPECT_EQ(p.distanceFromRoute, 0);
    }
    // NaN is refused with code 15, while infinity is an ordinary target beyond the end and gives
    // the last segment.
    EXPECT_EQ(OrvalisTest::CodeOf([&] { route->PositionAtDistance(std::nan("")); }), 15u);
    EXPECT_EQ(OrvalisTest::CodeOf([&] { route->PositionAtTime(std::nan("")); }), 15u);
    EXPECT_EQ(route->PositionAtDistance(HUGE_VAL).segmentIndex, 2);
}

TEST(Route, NearestPositionScoresDistanceAndExpectedPlace) {
    const auto route = ThreeLegs();
    const TRoutePosition p = route->NearestPosition({1600, 320}, 0, 0);
    EXPECT_EQ(p.segmentIndex, 0);
    EXPECT_EQ(p.point, PointFP(1600, 0));
    EXPECT_DOUBLE_EQ(p.distanceFromRoute, 10);
    EXPECT_DOUBLE_EQ(p.distanceAlongRoute, 50);
    EXPECT_DOUBLE_EQ(p.timeAlongRoute, 5);
    EXPECT_EQ(p.heading, 0);
    // The corner shared by two segments: equally good, the later one wins.
    const TRoutePosition corner = route->NearestPosition({3200, 0}, 0, 100);
    EXPECT_EQ(corner.segmentIndex, 1);
    EXPECT_EQ(corner.lineIndex, 0);
    EXPECT_DOUBLE_EQ(corner.heading, kPi / 2);
    const TRoutePosition upper = route->NearestPosition({3300, 4800}, 0, 0);
    EXPECT_EQ(upper.segmentIndex, 1);
    EXPECT_EQ(upper.lineIndex, 1);
    EXPECT_DOUBLE_EQ(upper.distanceIntoSegment, 150);
    EXPECT_DOUBLE_EQ(upper.timeAlongRoute, 10 + 22.5);

    // Out 2000 m and back 2000 m a metre apart: a point between the two lines is 1 m from
    // each, at 1000 m and at 3000 m along. Expecting 2000 m scores them 3 and 2, since
    // lying behind the expected place costs double; the scores meet at 5000/3 m.
    const auto hairpin = MakeRoute({{{{0, 0}, {64000, 0}}, 2000, 100},
                                    {{{64000, 0}, {64000, 64}}, 0, 0, 1},
                                    {{{64000, 64}, {0, 64}}, 2000, 100, 1}});
    struct Case {
        double expected;
        int32_t firstSection;
        int32_t segment;
        double along;
    } cases[] = {{2000, 0, 2, 3000}, {0, 0, 0, 1000}, {1660, 0, 0, 1000}, {1670, 0, 2, 3000},
                 {0, 1, 2, 3000},  // the first leg passed over, its distance still counted
                 {0, 2, -1, 0}};   // beyond every section: none
    for (const Case& c : cases) {
        // The point lies 32 units, 1 m, from both long lines. The score is that distance plus 1
        // per 1000 m ahead of the expected place, or per 500 m behind it. Expecting 1660 gives 1 +
        // 1.32 = 2.32 against 1 + 1.34 = 2.34, so the way out wins; expecting 1670 gives 2.34
        // against 2.33 and the way back wins.
        const TRoutePosition q = hairpin->NearestPosition({32000, 32}, c.firstSection, c.expected);
        EXPECT_EQ(q.segmentIndex, c.segment) << c.expected << " " << c.firstSection;
        EXPECT_DOUBLE_EQ(q.distanceAlongRoute, c.along) << c.expected;
        if (q.segmentIndex >= 0) {
            EXPECT_DOUBLE_EQ(q.distanceFromRoute, 1);
        }
    }
    // The first section is a leg, counted by the changes of section whatever numbers the
    // sections carry (a route document may number its legs 1, 2 or 0, 2): from the second
    // leg on, the way back only; beyond the last leg, none.
    const struct {
        int32_t out, back;
    } numberings[] = {{1, 2}, {0, 2}, {3, 1}};
    // Numbers that skip or fall, such as 3 then 1, rule out comparing the section value with the
    // leg index: a section numbered 1 can be the first leg or the second.
    for (const auto& n : numberings) {
        const auto renumbered = MakeRoute({{{{0, 0}, {64000, 0}}, 2000, 100, n.out},
                                           {{{64000, 0}, {64000, 64}}, 0, 0, n.back},
                                           {{{64000, 64}, {0, 64}}, 2000, 100, n.back}});
        int32_t segments[3];
        for (int32_t leg = 0; leg < 3; ++leg)
            segments[leg] = renumbered->NearestPosition({32000, 32}, leg, 0).segmentIndex;
        // Leg 0 leaves both ways open, and the way out scores better when 0 m is expected; leg 1
        // leaves the way back, segment 2; there is no leg 2.
        EXPECT_EQ(std::vector<int32_t>(segments, segments + 3), (std::vector<int32_t>{0, 2, -1}))
            << n.out << ", " << n.back;
    }
    EXPECT_EQ(OrvalisTest::CodeOf([&] { hairpin->NearestPosition({0, 0}, 0, std::nan("")); }), 15u);
    // Far corners of the int32 range do not overflow: nearest to the start, 2 m nearer
    // the way back but 4000 m further along.
    const TRoutePosition far = hairpin->NearestPosition({INT32_MIN, INT32_MAX}, 0, 0);
    EXPECT_EQ(far.segmentIndex, 0);
    EXPECT_EQ(far.point, PointFP(0, 0));
    EXPECT_NEAR(far.distanceFromRoute, std::hypot(2147483648.0, 2147483647.0) / 32, 1e-6);
}

TEST(Route, ClearCopiesAndTolls) {
    auto route = ThreeLegs();
    route->Segments()[1]->featureInfo.SetRouteFlags(FeatureInfo::TollBit, true);
    route->Segments()[1]->turn.junctionName = String("Kreuz Nord");
    route->Segments()[1]->turn.exitNumber = 3;
    route->StartRoad() = EndRoad(-100);
    route->EndRoad() = EndRoad(100);
    route->SetProfile(RouteProfile(RouteProfileType::Cycle));
    // Segment 1 alone carries the toll flag, so the toll distance is its 200 m out of 400.
    EXPECT_EQ(route->TollDistance(), 200);

    const auto copy = route->Copy();
    route->Segments()[1]->turn.junctionName = String("changed");  // the copy is deep
    ASSERT_EQ(copy->Segments().size(), 3u);
    EXPECT_TRUE(copy->Segments()[1]->turn.junctionName == Text(u"Kreuz Nord"));
    EXPECT_EQ(copy->Segments()[1]->turn.exitNumber, 3);
    EXPECT_TRUE(copy->Segments()[2]->path == route->Segments()[2]->path);
    EXPECT_EQ(copy->Points().Points(), route->Points().Points());
    EXPECT_EQ(copy->Distance(), 400);
    EXPECT_EQ(copy->Time(), 60);
    EXPECT_EQ(copy->Profile(), route->Profile());
    ExpectSameEndRoad(copy->StartRoad(), route->StartRoad());
    ExpectSameEndRoad(copy->EndRoad(), route->EndRoad());
    EXPECT_EQ(copy->TollDistance(), 200);

    route->Points().SetClosed(true);
    route->Clear(false);  // profile and end roads stay
    EXPECT_TRUE(route->Segments().empty());
    EXPECT_TRUE(route->Points().Points().empty());
    EXPECT_FALSE(route->Points().Closed());
    EXPECT_EQ(route->Distance() + route->Time(), 0);
    EXPECT_EQ(route->Profile(), RouteProfile(RouteProfileType::Cycle));
    ExpectSameEndRoad(route->EndRoad(), copy->EndRoad());
    EXPECT_EQ(route->StartRoad().length, 0.3);
    route->Clear(true);
    EXPECT_EQ(route->Profile(), RouteProfile(RouteProfileType::Car));
    // Clear(true) also returns the profile to the car, yet the end roads stay even then.
    EXPECT_EQ(route->EndRoad().length, 0.3);
}

TEST(Route, CopyWithoutPrivateRoads) {
    // A segment is private when bits 27, 28 and 29 are set together; with 28 and 29 alone it
    // stays, as the fourth case shows.
    constexpr uint32_t kPrivate = 0x38000000, kNoCars = 0x30000000;  // bits 27 to 29; 28 and 29 only
    struct Case {
        std::vector<uint32_t> flags;  // of the three legs
        size_t segments;
        std::vector<Point> points;
        double distance;
        bool startRoad, endRoad;
    } cases[] = {
        {{0, 0, 0}, 3, {{0, 0}, {3200, 0}, {3200, 3200}, {3200, 6400}, {0, 6400}}, 400, true, true},
        {{kPrivate, 0, 0}, 2, {{3200, 0}, {3200, 3200}, {3200, 6400}, {0, 6400}}, 300, false, true},
        {{0, kPrivate, 0}, 2, {{0, 0}, {3200, 0}, {0, 6400}}, 200, true, true},
        {{kNoCars, 0, kPrivate}, 2, {{0, 0}, {3200, 0}, {3200, 3200}, {3200, 6400}}, 300, true, false},
        {{kPrivate, kPrivate, kPrivate}, 0, {}, 0, false, false},
    };
    // With the middle leg dropped, the last leg is joined on without its first point (3200, 6400),
    // and the distance is the sum of the kept legs, 100 + 100 = 200. The start road goes with a
    // private first leg and the end road with a private last one; a private middle leg affects
    // neither.
    for (const Case& c : cases) {
        auto route = MakeRoute({{{{0, 0}, {3200, 0}}, 100, 10, 0, c.flags[0]},
                                {{{3200, 0}, {3200, 3200}, {3200, 6400}}, 200, 30, 0, c.flags[1]},
                                {{{3200, 6400}, {0, 6400}}, 100, 20, 0, c.flags[2]}});
        route->StartRoad() = EndRoad(-100);
        route->EndRoad() = EndRoad(100);
        route->SetProfile(RouteProfile(RouteProfileType::Hike));
        const auto copy = route->CopyWithoutPrivateRoads();
        SCOPED_TRACE(testing::Message() << std::hex << c.flags[0] << " " << c.flags[1] << " " << c.flags[2]);
        EXPECT_EQ(copy->Segments().size(), c.segments);
        EXPECT_EQ(copy->Points().Points(), c.points);
        EXPECT_EQ(copy->Distance(), c.distance);
        EXPECT_EQ(copy->Profile(), route->Profile());
        EXPECT_EQ(copy->StartRoad().length, c.startRoad ? 0.3 : 0);
        EXPECT_EQ(copy->EndRoad().length, c.endRoad ? 0.3 : 0);
        for (const auto& segment : copy->Segments()) EXPECT_FALSE(segment->featureInfo.Private());
    }
}

TEST(Route, Geometry) {
    const auto route = ThreeLegs();
    const TContourSet geometry = route->CreateGeometry();
    ASSERT_EQ(geometry.contours.size(), 1u);
    EXPECT_FALSE(geometry.closed);
    // The contour is the joined route line, so corners shared by two segments appear once; index 3
    // is the corner at the end of the middle leg.
    ASSERT_EQ(geometry.contours[0].size(), 5u);
    EXPECT_EQ(geometry.contours[0][3].x, 3200);
    EXPECT_EQ(geometry.contours[0][3].y, 6400);
}

TEST(RoutePointList, Constructors) {
    const TRoadMatchParams params{5, 10, 50};
    const std::vector<PointFP> points{{1.5, 2.5}, {-3, 4}, {5, -6}};
    // Interleaved (x, y, spare) triples and two separate arrays.
    const double triples[] = {1.5, 2.5, 99, -3, 4, 99, 5, -6, 99};
    const double xs[] = {1.5, -3, 5}, ys[] = {2.5, 4, -6};
    const TRoutePointList lists[] = {
        TRoutePointList(2, points, params),
        TRoutePointList(2, points.data(), points.size(), params),
        TRoutePointList(2, triples, triples + 1, 3 * sizeof(double), 3, params),
        TRoutePointList(2, xs, ys, sizeof(double), 3, params),
    };
    for (const TRoutePointList& list : lists) {
        EXPECT_EQ(list.coordinateType, 2);
        ASSERT_EQ(list.points.size(), 3u);
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(list.points[i].point, points[i]);
            EXPECT_EQ(list.points[i].heading, 0);
            EXPECT_FALSE(list.points[i].headingKnown);
            EXPECT_EQ(list.points[i].matchParams, params);
        }
    }
    const TRoutePointList repeated(0, xs, ys, 0, 2, params);  // stride 0: the first point twice
    EXPECT_EQ(repeated.points[1].point, points[0]);
    // Null arrays are accepted when there are no points to read.
    EXPECT_TRUE(TRoutePointList(0, nullptr, nullptr, 16, 0, params).points.empty());
    // A negative count, a negative stride and a missing array with points to read are each refused
    // with code 15.
    EXPECT_EQ(OrvalisTest::CodeOf([&] { TRoutePointList(0, xs, ys, 8, -1, params); }), 15u);
    EXPECT_EQ(OrvalisTest::CodeOf([&] { TRoutePointList(0, xs, ys, -8, 1, params); }), 15u);
    EXPECT_EQ(OrvalisTest::CodeOf([&] { TRoutePointList(0, xs, nullptr, 8, 1, params); }), 15u);
}

TEST(Route, NearestPositionAgreesWithTheContourMeasures) {
    // On one segment the position is the contour's nearest point, at the share of the
    // segment's distance that the contour's distance along it gives.
    std::mt19937 random(3);
    // The fixed seed repeats the same points from run to run with one standard library; this
    // distribution may give other numbers with another.
    std::uniform_int_distribution<int32_t> coordinate(-100000, 100000);
    for (int round = 0; round < 20; round++) {
        std::vector<Point> path;
        // Paths grow from 2 to 21 points over the rounds.
        for (int i = 0; i < 2 + round; i++) path.push_back({coordinate(random), coordinate(random)});
        // Rounds 0, 5, 10 and 15 end in a repeated point; projecting onto that last line must not
        // divide by its zero length.
        if (round % 5 == 0) path.push_back(path.back());  // a line without length
        const auto route = MakeRoute({{path, 1234, 56}});
        const OnCurveContour& contour = route->Segments()[0]->path;
        for (int k = 0; k < 20; k++) {
            const Point q{coordinate(random), coordinate(random)};  // braces: drawn in order
            PointFP nearest;
            double along = 0;
            size_t line = 0;
            const double d = contour.DistanceFromPoint(PointFP(q.x, q.y), &nearest, &along, nullptr, &line);
            // Expecting 0 m does not pull the position back along the segment: the result is still
            // the nearest point, so the score must not shift the place within a segment.
            const TRoutePosition p = route->NearestPosition(q, 0, 0);
            ASSERT_EQ(p.segmentIndex, 0);
            EXPECT_EQ(p.lineIndex, int32_t(line));
            EXPECT_NEAR(p.point.x, nearest.x, 1e-6);
            EXPECT_NEAR(p.point.y, nearest.y, 1e-6);
            EXPECT_NEAR(p.distanceFromRoute, d / 32, 1e-9);
            // The distance into the segment follows the share of the path's length: halfway along
            // the contour is 617 of the 1234 m, whatever the path itself measures.
            EXPECT_NEAR(p.distanceIntoSegment, along / contour.Length() * 1234, 1e-6);
        }
    }
}
