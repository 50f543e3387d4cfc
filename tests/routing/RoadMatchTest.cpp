// Scoring roads for waypoints.

#include <gtest/gtest.h>

#include <cfloat>

#include "base/String.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "routing/route/RoadMatch.h"
#include "routing/route/RouterWaypoint.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

constexpr int32_t kMetre = 32;

// A road along the x axis from 0 to 1000 m eastwards, with a label and feature bits.
struct TestRoad {
    CBasicMapObject object;
    Contour path;

    TestRoad(const char* label, uint32_t bits) : object(nullptr, MapObjectType::Line) {
        path.AppendPoint(OutlinePoint(0, 0));
        path.AppendPoint(OutlinePoint(1000 * kMetre, 0));
        object.AppendContour().Assign(path);
        object.SetFeatureInfo(FeatureInfo::FromValue(FeatureInfo(FeatureType(3)).Value() | bits));
        object.SetLabel(String(label));
    }
};

TRouterWaypoint At(double metresNorth, Point heading) {
    TRouterWaypoint w;
    w.point = Point(500 * kMetre, int32_t(metresNorth * kMetre));
    w.heading = heading;
    return w;
}

const Point kEast(1024, 0), kWest(-1024, 0), kNorth(0, 1024), kNone(0, 0);

}  // namespace

// Near roads in the waypoint's heading, and far roads of the street asked for, score best.
TEST(RoadMatch, ScoresByDistanceHeadingAndName) {
    const uint32_t oneWay = FeatureInfo::OneWayBit, wrongWay = FeatureInfo::WrongWayBit;
    struct Case {
        const char* name;
        double north;  // metres from the road
        Point heading;
        uint32_t bits;
        const char* label;
        const char* street;  // null: none asked for
        double score;
    };
    const std::vector<Case> cases = {
        {"along", 5, kEast, 0, "", nullptr, 0.25},
        {"against, two-way", 5, kWest, 0, "", nullptr, 0.25},
        {"across", 5, kNorth, 0, "", nullptr, 5},
        {"no heading", 5, kNone, 0, "", nullptr, 5},
        {"within the heading accuracy", 5, Point(1024, 400), 0, "", nullptr, 0.25},  // 21.3 degrees
        {"beyond it", 5, Point(1024, 440), 0, "", nullptr, 5},                      // 23.3 degrees
        {"heading beyond the location accuracy", 9, kEast, 0, "", nullptr, 9},
        {"one-way along", 5, kEast, oneWay, "", nullptr, 0.25},
        {"one-way against", 5, kWest, oneWay, "", nullptr, 5},
        {"wrong way along", 5, kEast, oneWay | wrongWay, "", nullptr, 5},
        {"wrong way against", 5, kWest, oneWay | wrongWay, "", nullptr, 0.25},
        {"the street, any case", 50, kNone, 0, "MAIN Street", "main street", 25},
        {"another street", 50, kNone, 0, "Side Street", "Main Street", 75},
        {"unnamed road", 50, kNone, 0, "", "Main Street", 50},
        {"empty street name", 50, kNone, 0, "Side Street", "", 50},
        {"name within the location accuracy", 5, kNone, 0, "Side Street", "Main Street", 5},
        {"at the maximum distance", 100, kNone, 0, "", nullptr, 100},
        {"beyond it", 101, kEast, 0, "Main Street", "Main Street", DBL_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRoad road(c.label, c.bits);
        const String street(c.street ? c.street : "");
        EXPECT_DOUBLE_EQ(At(c.north, c.heading).MatchRoad(road.path, &road.object, c.street ? &street : nullptr, nullptr),
                         c.score);
    }
}

// The result record: the nearest point, the side, the adjustment and the line in the
// direction it is travelled past the waypoint.
TEST(RoadMatch, ResultRecordsTheBestLine) {
    struct Case {
        const char* name;
        double north;
        uint32_t bits;
        bool withRoad;
        Point direction;
        Point heading = kEast;
    };
    const int32_t length = 1000 * kMetre;
    const std::vector<Case> cases = {
        // Driving on the right, a waypoint left of an eastward line passes it westwards.
        {"left, right-hand traffic", 5, 0, true, {-length, 0}},
        {"right, right-hand traffic", -5, 0, true, {length, 0}},
        {"left, left-hand traffic", 5, FeatureInfo::DriveOnLeftBit, true, {length, 0}},
        {"one-way", 5, FeatureInfo::OneWayBit, true, {length, 0}},
        {"wrong way", -5, FeatureInfo::OneWayBit | FeatureInfo::WrongWayBit, true, {-length, 0}, kWest},
        {"no road object", 5, 0, false, {length, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRoad road("", c.bits);
        TRoadMatchResult result;
        const double score = At(c.north, c.heading).MatchRoad(road.path, c.withRoad ? &road.object : nullptr, nullptr, &result);
        EXPECT_DOUBLE_EQ(score, 0.25);
        EXPECT_EQ(result.nearestPoint, PointFP(500 * kMetre, 0));
        EXPECT_EQ(result.onLeft, c.north > 0);
        EXPECT_DOUBLE_EQ(result.adjustment, -4.75);
        EXPECT_EQ(result.direction, c.direction);
    }

    // No line within reach: the record is empty again.
    TestRoad road("", 0);
    TRoadMatchResult result;
    result.adjustment = 3;
    EXPECT_EQ(At(200, kEast).MatchRoad(road.path, &road.object, nullptr, &result), DBL_MAX);
    EXPECT_EQ(result.nearestPoint, PointFP(DBL_MAX, DBL_MAX));
    EXPECT_EQ(result.direction, Point(0, 0));
    EXPECT_EQ(result.adjustment, 0);
    EXPECT_FALSE(result.onLeft);
}

// Paths without a line of length, ties, normalised parameters and parameters that are not
// numbers.
TEST(RoadMatch, EdgeCases) {
    TRouterWaypoint w = At(5, kEast);
    Contour path;
    EXPECT_EQ(w.MatchRoad(path, nullptr, nullptr, nullptr), DBL_MAX);
    path.AppendPoint(OutlinePoint(0, 0));
    EXPECT_EQ(w.MatchRoad(path, nullptr, nullptr, nullptr), DBL_MAX);
    // Contour::AppendPoint drops repeats, so the view is built by hand.
    const Point same[] = {{0, 0}, {0, 0}};
    EXPECT_EQ(w.MatchRoad(ContourView(same, 2, false), nullptr, nullptr, nullptr), DBL_MAX);

    // There and back along the same line: the first line wins the tie.
    const Point thereAndBack[] = {{0, 0}, {1000 * kMetre, 0}, {0, 0}};
    TRoadMatchResult result;
    EXPECT_DOUBLE_EQ(w.MatchRoad(ContourView(thereAndBack, 3, false), nullptr, nullptr, &result), 0.25);
    EXPECT_EQ(result.direction, Point(1000 * kMetre, 0));

    // A zero-length line among others is skipped; a maximum distance below 5 m counts as 5.
    const Point withRepeat[] = {{0, 0}, {0, 0}, {1000 * kMetre, 0}};
    w.roadMatchParams.maxRoadDistance = 3;
    EXPECT_DOUBLE_EQ(w.MatchRoad(ContourView(withRepeat, 3, false), nullptr, nullptr, nullptr), 0.25);
    TRouterWaypoint far = At(6, kNone);
    far.roadMatchParams.maxRoadDistance = 3;
    EXPECT_EQ(far.MatchRoad(ContourView(withRepeat, 3, false), nullptr, nullptr, nullptr), DBL_MAX);

    for (double TRoadMatchParams::*field :
         {&TRoadMatchParams::locationAccuracy, &TRoadMatchParams::headingAccuracy, &TRoadMatchParams::maxRoadDistance}) {
        TRouterWaypoint bad = At(5, kEast);
        bad.roadMatchParams.*field = NAN;
        EXPECT_EQ(CodeOf([&] { bad.MatchRoad(ContourView(withRepeat, 3, false), nullptr, nullptr, nullptr); }), 15u);
    }

    // Coordinates at the ends of the int32 range neither overflow nor lose the match.
    const Point extreme[] = {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    TRouterWaypoint top;
    top.point = Point(0, INT32_MAX - 5 * kMetre);
    TRoadMatchResult far2;
    EXPECT_DOUBLE_EQ(top.MatchRoad(ContourView(extreme, 2, false), nullptr, nullptr, &far2), 5);
    EXPECT_EQ(far2.direction, Point(INT32_MAX, 0));
}

// The direction of a line whose ends lie more than 2^31 units apart on an axis is halved:
// it keeps its slope, and the opposite direction (a road travelled against its points) is
// its negation. Each coordinate held at the ends of int32 instead bent such a line (the
// longest to 45 degrees) and kept -2^31, which has no negation.
TEST(RoadMatch, DirectionsOfLinesBeyondInt32) {
    struct Case {
        const char* name;
        Point from, to;
        Point direction;
    } cases[] = {
        {"2^31 - 1 apart: as it is", {0, 1000}, {3205, -2147482647}, {3205, -2147483647}},
        {"2^31 apart", {4195, 1000}, {7400, -2147482648}, {1602, -1073741824}},
        {"the fuzzed road", {4195, 1000}, {7400, -2147483647}, {1602, -1073742323}},
        {"the longest", {INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {INT32_MAX, 1073741824}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point line[] = {c.from, c.to};
        // On the line, half-way.
        TRouterWaypoint w;
        w.point = Point(int32_t((int64_t(c.from.x) + c.to.x) / 2), int32_t((int64_t(c.from.y) + c.to.y) / 2));
        for (const bool against : {false, true}) {
            SCOPED_TRACE(against ? "travelled against its points" : "along them");
            TestRoad road("", against ? FeatureInfo::OneWayBit | FeatureInfo::WrongWayBit : FeatureInfo::OneWayBit);
            TRoadMatchResult result;
            ASSERT_LT(w.MatchRoad(ContourView(line, 2, false), &road.object, nullptr, &result), 1);
            EXPECT_EQ(result.direction, against ? Point(-c.direction.x, -c.direction.y) : c.direction);
        }
    }
}
