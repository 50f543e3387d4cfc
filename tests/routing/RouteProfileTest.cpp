/*
 * Pins the values a route profile starts with and the rules for comparing, normalising and naming
 * it. Profiles are built either straight from a type or, for the naming and default tests, from a
 * short XML string that ProfileFromXml hands to the stream constructor. The expected numbers are
 * written out in the tests, so a deliberate change to a built-in table must be made here too.
 * Arrays such as speed and bonus are indexed by road type number, and the same numbers are the bit
 * positions in gradientsApplyTo.
 */
#include "routing/route/RouteProfile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "RouteProfileTestSupport.h"

using namespace OrvalisCore;
using RoutingTest::ProfileFromXml;

TEST(RouteProfile, BuiltInProfiles) {
    struct Case {
        RouteProfileType type;
        const char* name;
        uint32_t flags;
        // In the order turn, U-turn, cross-traffic turn, traffic light, as the checks below read
        // them.
        int32_t turnTimes[4];
        // One bit per road type: the car's 0x3FF is types 0 to 9, and cycling's 0x5F3FFC lacks bit
        // 23, which walking's 0xDF3FFC has.
        uint32_t gradientsApplyTo;
        double motorway, path, steps, skiDownhill;  // speeds
        double up1, down3;                          // gradient speeds
    };
    const Case cases[] = {
        {RouteProfileType::Car, "car", 0x24000000, {4, 300, 12, 10}, 0x3FF, 100, 0, 0, 0, -4, 0},
        {RouteProfileType::Walk, "walk", 0x08000000, {2, 0, 4, 5}, 0xDF3FFC, 0, 5, 2, 0, -0.5, 1},
        {RouteProfileType::Cycle, "cycle", 0x14000000, {4, 2, 12, 10}, 0x5F3FFC, 0, 15, 1, 0, -3, 6},
        {RouteProfileType::Hike, "hike", 0x08000000, {2, 0, 4, 5}, 0xDF3FFC, 0, 5, 2, 0, -0.5, 1},
        {RouteProfileType::Ski, "ski", 0x0C000000, {0, 0, 12, 10}, 0, 0, 2, 2, 30, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteProfile p(c.type);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.vehicle.flags, c.flags);
        EXPECT_EQ(p.turnTime, c.turnTimes[0]);
        EXPECT_EQ(p.uTurnTime, c.turnTimes[1]);
        EXPECT_EQ(p.crossTrafficTurnTime, c.turnTimes[2]);
        EXPECT_EQ(p.trafficLightTime, c.turnTimes[3]);
        EXPECT_EQ(p.gradientsApplyTo, c.gradientsApplyTo);
        EXPECT_EQ(p.speed[0], c.motorway);
        EXPECT_EQ(p.speed[18], c.path);
        EXPECT_EQ(p.speed[21], c.steps);
        EXPECT_EQ(p.speed[28], c.skiDownhill);
        EXPECT_EQ(p.gradientSpeed[1], c.up1);
        EXPECT_EQ(p.gradientSpeed[7], c.down3);
        for (double b : p.gradientBonus) EXPECT_EQ(b, 0);
        for (uint32_t o : p.restrictionOverride) EXPECT_EQ(o, 0u);
        EXPECT_FALSE(p.shortest);
        EXPECT_EQ(p.tollPenalty, 0);
        // Types 24 to 31 have no speed outside skiing; the ski profile is left out because its
        // type 28 has a speed of 30.
        if (c.type != RouteProfileType::Ski) {
            for (int i = 24; i < 32; i++) EXPECT_EQ(p.speed[i], 0) << i;
        }
    }
    EXPECT_EQ(RouteProfile(RouteProfileType::Car).bonus[0], 30);
    EXPECT_EQ(RouteProfile(RouteProfileType::Cycle).bonus[19], -10);
    EXPECT_EQ(RouteProfile(RouteProfileType::Ski).bonus[28], 15);
    // Any other type is the car.
    EXPECT_EQ(RouteProfile(RouteProfileType(7)), RouteProfile(RouteProfileType::Car));
    EXPECT_EQ(RouteProfile(RouteProfileType(-1)), RouteProfile());
}

TEST(RouteProfile, WalkAndHikeDifferOnlyInNameAndSomeBonuses) {
    RouteProfile walk(RouteProfileType::Walk), hike(RouteProfileType::Hike);
    EXPECT_NE(walk, hike);
    // The loop first proves that these ten bonuses differ, then copies hike's over, so the
    // comparison at the end fails if any other compared field differs too.
    for (int i : {9, 10, 11, 12, 13, 16, 18, 19, 20, 21}) {
        EXPECT_NE(walk.bonus[i], hike.bonus[i]) << i;
        walk.bonus[i] = hike.bonus[i];
    }
    walk.name = "hike";
    EXPECT_EQ(walk, hike);
}

TEST(RouteProfile, EqualityComparesEveryField) {
    const RouteProfile car;
    RouteProfile copy = car;
    EXPECT_EQ(copy, car);
    RouteProfile moved = std::move(copy);
    EXPECT_EQ(moved, car);
    // Applies one change to a fresh copy of the car, so a true answer can come from that change
    // alone.
    auto differs = [&](auto change) {
        RouteProfile p = car;
        change(p);
        return !(p == car);
    };
    EXPECT_TRUE(differs([](RouteProfile& p) { p.vehicle.weight = 3.5; }));
    EXPECT_TRUE(differs([](RouteProfile& p) { p.gradientBonus[5] = 1; }));
    EXPECT_TRUE(differs([](RouteProfile& p) { p.restrictionOverride[31] = 0x04000000; }));
    EXPECT_TRUE(differs([](RouteProfile& p) { p.vehicle.hazmat = true; }));
    EXPECT_TRUE(differs([](RouteProfile& p) { p.shortestByTime = true; }));
    EXPECT_TRUE(differs([](RouteProfile& p) { p.name = "Car"; }));
    // A NaN makes a profile unequal even to itself.
    RouteProfile nan = car;
    nan.tollPenalty = std::nan("");
    const RouteProfile nanCopy = nan;
    EXPECT_FALSE(nan == nanCopy);
}

TEST(RouteProfile, NormalizeSetsTheOtherBitFromTheLimits) {
    TVehicle v;
    v.flags = 0x80000000 | TVehicle::Pedestrian;
    v.Normalize();
    EXPECT_EQ(v.flags, TVehicle::Pedestrian);  // no limits: not "other"
    // The negative height is reset to 0; the width is a real limit and brings the "other" bit
    // back.
    v.height = -2;
    v.width = 2.5;
    v.Normalize();
    EXPECT_EQ(v.flags, TVehicle::Pedestrian | TVehicle::Other);
    EXPECT_EQ(v.height, 0);
    TVehicle hazmat;
    // Hazmat alone counts as a limit: the 0x24000000 of a new vehicle plus 0x80000000 gives
    // 0xA4000000.
    hazmat.hazmat = true;
    hazmat.Normalize();
    EXPECT_EQ(hazmat.flags, 0xA4000000u);
}

TEST(RouteProfile, UnnamedProfilesAreNamedAfterTheirVehicle) {
    auto nameOf = [](const std::string& children, const std::string& roads = "") {
        return ProfileFromXml("<OrvalisRouteProfile>" + children + roads + "</OrvalisRouteProfile>").name;
    };
    EXPECT_EQ(nameOf(""), "other");
    EXPECT_EQ(nameOf("<vehicle type='emergency'/>"), "emergency");
    // With both types present the bicycle decides the name.
    EXPECT_EQ(nameOf("<vehicle type='pedestrian'/><vehicle type='bicycle'/>"), "cycle");
    EXPECT_EQ(nameOf("<vehicle type='car'/>"), "car");
    // A pedestrian prefers paths to unclassified roads on a hike.
    EXPECT_EQ(nameOf("<vehicle type='pedestrian'/>", "<road type='path' speed='5' bonus='3'/>"
                                                     "<road type='unclassified road' speed='5' bonus='1'/>"),
              "hike");
    EXPECT_EQ(nameOf("<vehicle type='pedestrian'/>", "<road type='path' speed='5'/>"
                                                     "<road type='unclassified road' speed='5'/>"),
              "walk");
    EXPECT_EQ(ProfileFromXml("<OrvalisRouteProfile name='mine'/>").name, "mine");
}

TEST(RouteProfile, ADocumentWithoutTheRootKeepsTheStreamDefaults) {
    // Without the root element the car's tables are not loaded: speeds stay 0, while a root with
    // no children has the car's 100 for motorways. The gradient mask here has bits 14, 15 and 21
    // clear.
    const RouteProfile p = ProfileFromXml("<SomethingElse><speed/></SomethingElse>");
    EXPECT_EQ(p.name, "car");
    EXPECT_EQ(p.vehicle.flags, 0x24000000u);
    for (double s : p.speed) EXPECT_EQ(s, 0);
    EXPECT_EQ(p.turnTime, 4);
    EXPECT_EQ(p.uTurnTime, 300);
    EXPECT_EQ(p.crossTrafficTurnTime, 12);
    EXPECT_EQ(p.trafficLightTime, 10);
    EXPECT_EQ(p.gradientsApplyTo, 0xFFDF3FFFu);
}
