/*
 * Checks two small rules of waypoints: how road match parameters are brought into range, and when
 * a heading counts as set.
 */
#include "routing/route/RouterWaypoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OrvalisCore;

// Zero selects the defaults 8, 22.5 and 100. Other values are clamped to 1 to 1000, 0.1 to 90 and
// 5 to 10000, so 0.5 becomes 1 and not 8.
TEST(RoadMatchParams, NormalizeDefaultsZeroesAndClamps) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        TRoadMatchParams in, out;
    } cases[] = {
        {{0, 0, 0}, {8, 22.5, 100}},
        {{0.5, 200, 3}, {1, 90, 5}},
        {{2000, 0.01, 20000}, {1000, 0.1, 10000}},
        {{1, 0.1, 5}, {1, 0.1, 5}},                 // the bounds themselves stay
        {{1000, 90, 10000}, {1000, 90, 10000}},
        {{-0.0, -5, 42.5}, {8, 0.1, 42.5}},         // -0 is 0; negatives go to the lower bound
        {{inf, -inf, inf}, {1000, 0.1, 10000}},
    };
    for (const Case& c : cases) {
        TRoadMatchParams p = c.in;
        p.Normalize();
        EXPECT_EQ(p, c.out) << c.in.locationAccuracy << ", " << c.in.headingAccuracy << ", " << c.in.maxRoadDistance;
        TRoadMatchParams again = p;
        again.Normalize();
        EXPECT_EQ(again, p);  // normalising twice changes nothing
    }
    TRoadMatchParams nan{std::nan(""), 10, 10};
    nan.Normalize();
    EXPECT_TRUE(std::isnan(nan.locationAccuracy));  // left for the match to reject
}

TEST(RouterWaypoint, HeadingVectorZeroMeansNone) {
    TRouterWaypoint w;
    EXPECT_FALSE(w.HasHeading());
    // INT32_MIN has no positive counterpart in 32 bits, so a test based on negating or squaring
    // could go wrong here.
    for (Point h : {Point(0, 1), Point(-1, 0), Point(INT32_MIN, 0)}) {
        w.heading = h;
        EXPECT_TRUE(w.HasHeading());
    }
}
