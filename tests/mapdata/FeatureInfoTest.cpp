#include <gtest/gtest.h>

#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "mapdata/FeatureInfo.h"

using namespace OrvalisCore;

namespace {
constexpr FeatureType kCity = FeatureTypeFromLetters('c', 'i', 't');
}

TEST(FeatureInfo, ConstructorsAndDefaults) {
    EXPECT_EQ(FeatureInfo().Value(), 2048u);
    EXPECT_EQ(FeatureInfo(31).Value(), 1987u);
    EXPECT_EQ(FeatureInfo(32).Value(), 2048u);
    EXPECT_EQ(FeatureInfo(9).Value(), 0x243u);
    EXPECT_EQ(FeatureInfo(32, 5000).SubType(), 2047u);
    EXPECT_EQ(FeatureInfo(kCity, 7).Value(), (uint32_t(kCity) << 6) | (7u << 21));
    EXPECT_EQ(FeatureInfo(4, 7).Value(), (4u << 6) | 3);  // a route ignores the sub-type
    EXPECT_EQ(FeatureInfo::ForSubType(9).Value(), 2048u | (9u << 21));
    EXPECT_EQ(FeatureInfo::ForSubType(9999).SubType(), 2047u);
    static_assert(sizeof(FeatureInfo) == 4);
}

TEST(FeatureInfo, Readers) {
    // Kind 1, level -3, road type 5, one-way + wrong way, toll, 80 km/h, gradient 6, no cycles.
    uint32_t v =
        1 | (13u << 2) | (5u << 6) | (1u << 11) | (1u << 14) | (80u << 15) | (6u << 23) | (1u << 26) | (1u << 28);
    FeatureInfo r = FeatureInfo::FromValue(v);
    EXPECT_TRUE(r.IsRoute());
    EXPECT_TRUE(r.IsBridge());
    EXPECT_EQ(r.Level(), -3);
    EXPECT_EQ(r.Type(), 5);
    EXPECT_EQ(r.RoadType(), 5);
    EXPECT_EQ(r.SubType(), 0u);
    EXPECT_TRUE(r.OneWay() && r.WrongWay() && r.OneWayBackward() && !r.OneWayForward());
    EXPECT_TRUE(r.Toll() && !r.Roundabout() && !r.DriveOnLeft());
    EXPECT_EQ(r.SpeedLimit(), 80u);
    EXPECT_EQ(r.Gradient(), 6u);
    EXPECT_TRUE(r.NoCycles() && !r.NoPedestrians() && !r.Private());

    // The same high bits on a non-route read as feature type and sub-type, never as flags.
    FeatureInfo n = FeatureInfo::FromValue(v & ~3u);
    EXPECT_FALSE(n.IsRoute());
    EXPECT_EQ(n.Type(), (v >> 6) & 0x7FFF);
    EXPECT_EQ(n.SubType(), v >> 21);
    EXPECT_EQ(n.RoadType(), 0);
    EXPECT_FALSE(n.OneWay() || n.Toll() || n.WrongWay() || n.NoCycles());
    EXPECT_EQ(n.SpeedLimit(), 0u);
    EXPECT_EQ(n.Gradient(), 0u);
    EXPECT_EQ(n.Level(), -3);

    for (uint32_t nibble = 0; nibble < 16; ++nibble)
        EXPECT_EQ(FeatureInfo::FromValue(2048 | (nibble << 2)).Level(), nibble < 8 ? int(nibble) : int(nibble) - 16);
    EXPECT_TRUE(FeatureInfo::FromValue(1987 | (7u << 27)).Private());
}

TEST(FeatureInfo, SetFeatureType) {
    FeatureInfo route(31);
    EXPECT_EQ(route.SetFeatureType(40), 67u);
    EXPECT_EQ(route.Value(), 1987u);
    EXPECT_EQ(route.SetFeatureType(7), 0u);
    EXPECT_EQ(route.Value(), (7u << 6) | 3);
    FeatureInfo other;
    EXPECT_EQ(other.SetFeatureType(7), 66u);
    EXPECT_EQ(other.Value(), 2048u);
    FeatureInfo place = FeatureInfo::FromValue((5u << 2) | FeatureInfo(kCity, 3).Value());
    EXPECT_EQ(place.SetFeatureType(40), 0u);
    EXPECT_EQ(place.Type(), 40);
    EXPECT_EQ(place.SubType(), 3u);
    EXPECT_EQ(place.Level(), 5);
}

TEST(FeatureInfo, SetAttribute) {
    struct Case {
        uint32_t before;
        int attribute;
        int32_t value;
        uint32_t after;
    } cases[] = {
        {2048, 4, 1, 1987 | 0x800},                          // one-way makes the unknown route
        {2048 | (3u << 2), 4, 1, 1987 | 0x800 | (3u << 2)},  // the level stays
        {1987 | 0x800 | (1u << 26), 4, 0, 1987},
        {1987, 5, 1, 1987 | 0x800 | (1u << 26)},
        {1987 | 0x800 | (1u << 26), 5, 0, 1987},
        {1987, 18, 5, 2048 | (5u << 21)},       // sub-type makes a non-route
        {2048, 18, -1, 2048 | (0x7FFu << 21)},  // masked, not clamped
        {2048, 2, -20, 2048 | (8u << 2)},
        {2048, 2, 20, 2048 | (7u << 2)},
        {2048, 2, -1, 2048 | (15u << 2)},
        {2048, 1, 2, 1987 - 1},  // tunnel: kind 2 of the default route
        {1987 | (4u << 2), 1, 0, 2048 | (4u << 2)},
        {1987, 1, 4, 2048},  // 4 & 3 is 0: a non-route
        {1987, 1, 1, 1987 - 2},
        {2048, 3, 5, (5u << 6) | 3},
        {1987, 3, 40, 40u << 6},
        {FeatureInfo(kCity, 9).Value(), 3, 40, FeatureInfo(40, 9).Value()},
        {1987, 6, 1, 1987 | (1u << 12)},
        {1987 | (1u << 12), 6, 0, 1987},
        {2048, 7, 1, 1987 | (1u << 13)},
        {2048, 8, 3, 1987 | (1u << 14)},
        {1987, 9, 300, 1987 | (44u << 15)},
        {1987, 10, 14, 1987 | (6u << 23)},
        {1987, 11, -1, 1987 | (7u << 27)},
        {1987, 12, -1, 1987 | (7u << 28)},
        {1987, 13, 1, 1987 | (1u << 27)},
        {1987, 14, 1, 1987 | (1u << 28)},
        {1987, 15, 1, 1987 | (1u << 29)},
        {1987, 16, 1, 1987 | (1u << 30)},
        {1987, 17, 1, 1987 | (1u << 31)},
        {1987, 19, 1, 1987},
        {1987, 0, 1, 1987},
        {2048, 99, 1, 2048},
    };
    for (const Case& c : cases) {
        FeatureInfo info = FeatureInfo::FromValue(c.before);
        info.SetAttribute(c.attribute, c.value);
        EXPECT_EQ(info.Value(), c.after) << c.before << " attribute " << c.attribute << " = " << c.value;
    }
}

TEST(FeatureInfo, SetRouteFlagsAndSetField) {
    FeatureInfo info = FeatureInfo::FromValue(2048 | (2u << 2));
    info.SetRouteFlags(FeatureInfo::TollBit | FeatureInfo::RoundaboutBit, true);
    EXPECT_EQ(info.Value(), 1987u | (2u << 2) | FeatureInfo::TollBit | FeatureInfo::RoundaboutBit);
    info.SetRouteFlags(FeatureInfo::TollBit, false);
    EXPECT_EQ(info.Value(), 1987u | (2u << 2) | FeatureInfo::RoundaboutBit);
    info.SetField(false, FeatureInfo::SubTypeMask, 21, 12);
    EXPECT_EQ(info.Value(), 2048u | (2u << 2) | (12u << 21));
    info.SetField(false, FeatureInfo::SubTypeMask, 21, 5);
    EXPECT_EQ(info.SubType(), 5u);
}

TEST(FeatureInfo, ForDirectionIndexAndSortKey) {
    FeatureInfo up2 = FeatureInfo::FromValue(1987 | (2u << 23));
    EXPECT_EQ(up2.ForDirection(false).Gradient(), 6u);
    EXPECT_EQ(up2.ForDirection(false).ForDirection(false), up2);
    EXPECT_EQ(up2.ForDirection(true), up2);
    FeatureInfo forward = FeatureInfo::FromValue(1987 | FeatureInfo::OneWayBit);
    EXPECT_TRUE(forward.ForDirection(false).OneWayBackward());
    EXPECT_TRUE(forward.ForDirection(false).ForDirection(false).OneWayForward());
    // A two-way route keeps its wrong-way bit; a non-route is unchanged (bit 25 is its sub-type).
    EXPECT_FALSE(FeatureInfo(4).ForDirection(false).WrongWay());
    FeatureInfo place(kCity, 16);
    EXPECT_EQ(place.ForDirection(false), place);

    EXPECT_EQ(FeatureInfo::FromValue((4u << 6) | 3 | FeatureInfo::TollBit | (6u << 23)).RouteTypeIndex(), 452u);
    EXPECT_EQ(FeatureInfo(kCity, 100).RouteTypeIndex(), 0u);
    EXPECT_EQ(FeatureInfo(31).RouteTypeIndex(), 31u);

    uint32_t flags = FeatureInfo::OneWayBit | FeatureInfo::DriveOnLeftBit | FeatureInfo::WrongWayBit;
    EXPECT_EQ(FeatureInfo::FromValue(1 | (5u << 6) | flags | FeatureInfo::TollBit).SortKey(), (2u << 27) | flags);
    EXPECT_EQ(FeatureInfo::FromValue(2 | (5u << 6)).SortKey(), 1u << 27);
    EXPECT_EQ(FeatureInfo::FromValue(3 | (5u << 6)).SortKey(), 0u);
    EXPECT_EQ(place.SortKey(), place.Value());
}

TEST(FeatureInfo, FromRouteFlags) {
    struct Case {
        uint32_t flags;
        uint32_t value;
    } cases[] = {
        {0, 3},
        {4 | (3u << 5), 3 | (4u << 6) | (3u << 23)},
        {1u << 8, 3 | FeatureInfo::OneWayBit},
        {2u << 8, 3 | FeatureInfo::OneWayBit | FeatureInfo::WrongWayBit},
        {3u << 8, 3 | FeatureInfo::DriveOnLeftBit},
        {(1u << 10) | (1u << 11), 3 | FeatureInfo::RoundaboutBit | FeatureInfo::TollBit},
        {50u << 12, 3 | (50u << 15)},
        {(1u << 29) | (1u << 21), 3 | FeatureInfo::NoPedestriansBit | FeatureInfo::NoCyclesBit},
        {(0x7Fu << 22) | (1u << 30), 3 | FeatureInfo::NoMotorVehiclesBit | FeatureInfo::NoEmergencyVehiclesBit},
        {0x7Fu << 22, 3},
        {1u << 31, 3 | FeatureInfo::OtherAccessRulesBit},
    };
    for (const Case& c : cases) EXPECT_EQ(FeatureInfo::FromRouteFlags(c.flags).Value(), c.value) << c.flags;
}

TEST(FeatureInfo, GradientClassAndName) {
    struct Case {
        int16_t start, end;
        int32_t distance;
        int32_t gradientClass;
    } cases[] = {
        {100, 100, 50, 0},     {0, -1, 100, 4}, {0, 5, 100, 2},  {-32768, 5, 100, 0}, {0, -32768, 100, 0},
        {0, 5, 0, 0},          {0, 1, 100, 0},  {0, 2, 100, 1},  {0, 4, 100, 1},      {0, 9, 100, 3},
        {0, -2, 100, 5},       {0, -5, 100, 6}, {0, -9, 100, 7}, {0, 8, 100, 2},      {0, -4, 100, 5},
        {32767, -32767, 1, 7}, {0, 5, -100, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientClass(c.start, c.end, c.distance), c.gradientClass)
            << c.start << " " << c.end << " " << c.distance;
    EXPECT_STREQ(GradientName(0), "up0");
    EXPECT_STREQ(GradientName(3), "up3");
    EXPECT_STREQ(GradientName(4), "down0");
    EXPECT_STREQ(GradientName(7), "down3");
    EXPECT_STREQ(GradientName(8), "invalid gradient");
    EXPECT_STREQ(GradientName(-1), "invalid gradient");
}

TEST(FeatureInfo, WriteAndReadAsVarint) {
    struct Case {
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {2048, {0x80, 0x10}},
        {1987, {0xC3, 0x0F}},
        {0, {0x00}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        MemoryOutputStream out;
        DataOutputStream writer(out);
        FeatureInfo::FromValue(c.value).Write(writer);
        EXPECT_EQ(out.Bytes(), c.bytes) << c.value;
        MemoryInputStream in(c.bytes.data(), c.bytes.size());
        DataInputStream reader(in);
        EXPECT_EQ(FeatureInfo::Read(reader).Value(), c.value);
    }
    auto readError = [](std::vector<uint8_t> bytes) {
        MemoryInputStream in(bytes.data(), bytes.size());
        DataInputStream reader(in);
        try {
            FeatureInfo::Read(reader);
            return 0u;
        } catch (const Result& r) {
            return r.Code();
        }
    };
    EXPECT_EQ(readError({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), ErrorCode::Corrupt);
    EXPECT_EQ(readError({0x80, 0x80}), ErrorCode::EndOfData);
}
