/*
 * Checks the 32-bit word that describes a map feature. Bits 0-1 hold the kind, where 0 means that
 * the feature is no route, and bits 2-5 a signed level. The meaning of the rest depends on the
 * kind: a route has a 5-bit road type followed by flags, speed limit, gradient and access bits,
 * while other features have a 15-bit type and, from bit 21, a sub-type. Many tests therefore check
 * what survives when a change turns one form into the other. The later ones cover building the
 * word from route flags, layer names and type codes, and storing it as a varint.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/String.h"
#include "mapdata/FeatureInfo.h"

using namespace OrvalisCore;

namespace {
constexpr FeatureType kCity = FeatureTypeFromLetters('c', 'i', 't');
}

TEST(FeatureInfo, ConstructorsAndDefaults) {
    // The default is type 32 with kind 0: 32 << 6 is 2048.
    EXPECT_EQ(FeatureInfo().Value(), 2048u);
    // Types below 32 are road types and get kind 3: 31 << 6 is 1984, plus 3 is 1987. From 32 on
    // the feature is no route.
    EXPECT_EQ(FeatureInfo(31).Value(), 1987u);
    EXPECT_EQ(FeatureInfo(32).Value(), 2048u);
    EXPECT_EQ(FeatureInfo(9).Value(), 0x243u);
    // The constructor limits a sub-type to 2047, the largest value that fits into 11 bits.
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
    // The level is a signed 4-bit number: the stored 13 reads as 13 - 16, so -3.
    EXPECT_EQ(r.Level(), -3);
    EXPECT_EQ(r.Type(), 5);
    EXPECT_EQ(r.RoadType(), 5);
    EXPECT_EQ(r.SubType(), 0u);
    // The wrong-way bit turns a one-way route around, so it is open backward and not forward.
    EXPECT_TRUE(r.OneWay() && r.WrongWay() && r.OneWayBackward() && !r.OneWayForward());
    EXPECT_TRUE(r.Toll() && !r.Roundabout() && !r.DriveOnLeft());
    EXPECT_EQ(r.SpeedLimit(), 80u);
    EXPECT_EQ(r.Gradient(), 6u);
    EXPECT_TRUE(r.NoCycles() && !r.NoPedestrians() && !r.Private());

    // The same high bits on a non-route read as feature type and sub-type, never as flags.
    FeatureInfo n = FeatureInfo::FromValue(v & ~3u);
    EXPECT_FALSE(n.IsRoute());
    EXPECT_EQ(n.Type(), (v >> 6) & 0x7FFF);
    // The sub-type fills the word up to its top bit, so the shift needs no mask.
    EXPECT_EQ(n.SubType(), v >> 21);
    EXPECT_EQ(n.RoadType(), 0);
    EXPECT_FALSE(n.OneWay() || n.Toll() || n.WrongWay() || n.NoCycles());
    EXPECT_EQ(n.SpeedLimit(), 0u);
    EXPECT_EQ(n.Gradient(), 0u);
    EXPECT_EQ(n.Level(), -3);

    for (uint32_t nibble = 0; nibble < 16; ++nibble)
        EXPECT_EQ(FeatureInfo::FromValue(2048 | (nibble << 2)).Level(), nibble < 8 ? int(nibble) : int(nibble) - 16);
    // Private needs bits 27 to 29 together; the word above, with only bit 28 of them set, is not
    // private.
    EXPECT_TRUE(FeatureInfo::FromValue(1987 | (7u << 27)).Private());
}

TEST(FeatureInfo, SetFeatureType) {
    FeatureInfo route(31);
    // A route refuses a type from 32 on with code 67, and a non-route refuses a road type with
    // code 66. In both cases the word stays as it was, so this call never switches between the two
    // forms.
    EXPECT_EQ(route.SetFeatureType(40), 67u);
    EXPECT_EQ(route.Value(), 1987u);
    EXPECT_EQ(route.SetFeatureType(7), 0u);
    EXPECT_EQ(route.Value(), (7u << 6) | 3);
    FeatureInfo other;
    EXPECT_EQ(other.SetFeatureType(7), 66u);
    EXPECT_EQ(other.Value(), 2048u);
    // Replacing the type of a non-route must leave its level and its sub-type alone.
    FeatureInfo place = FeatureInfo::FromValue((5u << 2) | FeatureInfo(kCity, 3).Value());
    EXPECT_EQ(place.SetFeatureType(40), 0u);
    EXPECT_EQ(place.Type(), 40);
    EXPECT_EQ(place.SubType(), 3u);
    EXPECT_EQ(place.Level(), 5);
}

TEST(FeatureInfo, SetAttribute) {
    struct Case {
        uint32_t before;
        // Setting a route attribute on a non-route first replaces it with the default route 1987,
        // and setting a sub-type on a route replaces it with 2048; only the level is carried over.
        // Numbers that name no attribute, such as 0, 19 and 99, change nothing.
        int attribute;
        // The level is limited to -8 to 7, so -20 is stored as 8, the 4-bit form of -8. Other
        // fields just keep the bits that fit: a speed of 300 becomes 300 - 256, so 44, and a
        // gradient of 14 becomes 14 & 7, so 6.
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
        // Unlike SetFeatureType, attribute 3 may change the form: type 40 makes a non-route out of
        // the route 1987, and type 5 makes a route out of 2048.
        info.SetAttribute(c.attribute, c.value);
        EXPECT_EQ(info.Value(), c.after) << c.before << " attribute " << c.attribute << " = " << c.value;
    }
}

TEST(FeatureInfo, SetRouteFlagsAndSetField) {
    // A non-route with level 2. The level must come through all the changes below.
    FeatureInfo info = FeatureInfo::FromValue(2048 | (2u << 2));
    // Setting a route flag turns the word into the default route before the bits are added.
    info.SetRouteFlags(FeatureInfo::TollBit | FeatureInfo::RoundaboutBit, true);
    EXPECT_EQ(info.Value(), 1987u | (2u << 2) | FeatureInfo::TollBit | FeatureInfo::RoundaboutBit);
    info.SetRouteFlags(FeatureInfo::TollBit, false);
    EXPECT_EQ(info.Value(), 1987u | (2u << 2) | FeatureInfo::RoundaboutBit);
    // The false asks for a non-route, so the route type and the roundabout flag are dropped before
    // the sub-type is written.
    info.SetField(false, FeatureInfo::SubTypeMask, 21, 12);
    EXPECT_EQ(info.Value(), 2048u | (2u << 2) | (12u << 21));
    // The old field must be cleared first: 12 | 5 would give 13 instead of 5.
    info.SetField(false, FeatureInfo::SubTypeMask, 21, 5);
    EXPECT_EQ(info.SubType(), 5u);
}

TEST(FeatureInfo, ForDirectionIndexAndSortKey) {
    FeatureInfo up2 = FeatureInfo::FromValue(1987 | (2u << 23));
    // Seen from the other end, up 2 is down 2: classes 4 to 7 are the descents that match 0 to 3,
    // so 2 becomes 6.
    EXPECT_EQ(up2.ForDirection(false).Gradient(), 6u);
    EXPECT_EQ(up2.ForDirection(false).ForDirection(false), up2);
    EXPECT_EQ(up2.ForDirection(true), up2);
    FeatureInfo forward = FeatureInfo::FromValue(1987 | FeatureInfo::OneWayBit);
    // Turning a one-way route around flips its wrong-way bit, and a second turn restores it.
    EXPECT_TRUE(forward.ForDirection(false).OneWayBackward());
    EXPECT_TRUE(forward.ForDirection(false).ForDirection(false).OneWayForward());
    // A two-way route keeps its wrong-way bit; a non-route is unchanged (bit 25 is its sub-type).
    EXPECT_FALSE(FeatureInfo(4).ForDirection(false).WrongWay());
    FeatureInfo place(kCity, 16);
    EXPECT_EQ(place.ForDirection(false), place);

    // 452 is 4 + 6 * 32 + 256, made up of the road type, the gradient and the toll flag.
    EXPECT_EQ(FeatureInfo::FromValue((4u << 6) | 3 | FeatureInfo::TollBit | (6u << 23)).RouteTypeIndex(), 452u);
    EXPECT_EQ(FeatureInfo(kCity, 100).RouteTypeIndex(), 0u);
    EXPECT_EQ(FeatureInfo(31).RouteTypeIndex(), 31u);

    uint32_t flags = FeatureInfo::OneWayBit | FeatureInfo::DriveOnLeftBit | FeatureInfo::WrongWayBit;
    // For routes the key starts with 3 minus the kind, from bit 27 up, so kind 1 gives 2 << 27 and
    // kind 3 gives 0. The direction flags are kept; the road type and the toll flag are left out.
    EXPECT_EQ(FeatureInfo::FromValue(1 | (5u << 6) | flags | FeatureInfo::TollBit).SortKey(), (2u << 27) | flags);
    EXPECT_EQ(FeatureInfo::FromValue(2 | (5u << 6)).SortKey(), 1u << 27);
    EXPECT_EQ(FeatureInfo::FromValue(3 | (5u << 6)).SortKey(), 0u);
    // A non-route sorts by its whole word.
    EXPECT_EQ(place.SortKey(), place.Value());
}

TEST(FeatureInfo, FromRouteFlags) {
    struct Case {
        // The road type is in the low bits, the gradient starts at bit 5 and the speed at bit 12.
        // Bits 8-9 hold the direction: 1 is one-way forward, 2 one-way backward and 3 a two-way
        // route driven on the left. The seven bits from 22 do nothing alone; together with bit 30
        // they close the route to motor and emergency vehicles.
        uint32_t flags;
        // The kind is 3 in every row, whatever the flags are.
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
        // -32768 on either side gives class 0, as an unknown height would. The drop from 32767 to
        // -32767 is 65534, too large for an int16, so the difference has to be taken in a wider
        // type.
        int16_t start, end;
        int32_t distance;
        // Over a distance of 100, a rise of 1 is class 0, 2 to 4 is class 1, 5 to 8 is class 2 and
        // 9 is class 3; descents add 4. A distance of 0 gives 0 instead of a division by zero, and
        // a negative one reverses the direction.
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
    // Numbers outside 0 to 7 get a fixed text.
    EXPECT_STREQ(GradientName(8), "invalid gradient");
    EXPECT_STREQ(GradientName(-1), "invalid gradient");
}

TEST(FeatureInfo, WriteAndReadAsVarint) {
    struct Case {
        uint32_t value;
        // Seven bits per byte, lowest first, with the top bit set while more bytes follow. 1987 is
        // 15 * 128 + 67, so 67 | 0x80 gives 0xC3 and then 0x0F follows. A full 32-bit word needs
        // five bytes.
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
        // Reads the expected bytes and not the written ones, so an error in the writer cannot hide
        // one in the reader.
        MemoryInputStream in(c.bytes.data(), c.bytes.size());
        DataInputStream reader(in);
        EXPECT_EQ(FeatureInfo::Read(reader).Value(), c.value);
    }
    auto readError = [](std::vector<uint8_t> bytes) {
        MemoryInputStream in(bytes.data(), bytes.size());
        DataInputStream reader(in);
        try {
            FeatureInfo::Read(reader);
            // The u is needed: both return statements of the lambda must have the same type as
            // Code().
            return 0u;
        } catch (const Result& r) {
            return r.Code();
        }
    };
    // Six bytes are more than a 32-bit value can need, so this is corrupt data. In the next check
    // the stream ends while another byte is still announced, which is a different error.
    EXPECT_EQ(readError({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), ErrorCode::Corrupt);
    EXPECT_EQ(readError({0x80, 0x80}), ErrorCode::EndOfData);
}

TEST(FeatureInfo, SpeedFromText) {
    struct Case {
        const char16_t* text;
        // Miles are multiplied by 1.609344 and knots by 1.852, so 30 mph is 48.28032.
        // GB:nsl_single is 60 mph, giving 96.56064. Units and country codes are case-sensitive,
        // and a text that is not understood gives 0 even if it starts with a number, as 50 MPH
        // does.
        double kmh;
    } cases[] = {
        {u"50", 50},
        {u"30 mph", 48.28032},
        {u"30_mph", 48.28032},
        {u"30 _ mph", 48.28032},
        {u"10 knots", 18.52},
        {u"50 km/h", 50},
        {u"50kph", 50},
        {u"50 kmh", 0},
        {u"50 MPH", 0},
        {u"DE:urban", 50},
        {u"UA:motorway", 130},
        {u"GB:nsl_single", 96.56064},
        {u"UK:motorway", 112.65408},
        {u"RU:living street", 20},
        {u"DE:motorway", 0},
        {u"de:urban", 0},
        {u"", 0},
        {u"none", 0},
        {u"2.5", 2.5},
        {u"50 ", 50},
    };
    // The tolerance allows for rounding in the unit conversion.
    for (const Case& c : cases) EXPECT_NEAR(SpeedFromText(Text(c.text)), c.kmh, 1e-9) << String(c.text).ToUtf8();
}

TEST(FeatureInfo, LayerTypeCode) {
    struct Case {
        // Only the part before the slash counts, and it must match as a whole: road/major is a
        // road layer, roads is not.
        const char16_t* layer;
        // FromTypeCode takes this mask to decide how to read a type word; 0 leads to a non-route.
        uint32_t mask;
    } cases[] = {
        {u"road", 0xFFFFFFFF},   {u"road/major", 0xFFFFFFFF},
        {u"ferry/", 0xFFFFFFFF}, {u"roads", 0},
        {u"path/foot", 0x1F03F}, {u"aerialway", 0x1F03F},
        {u"railway/x", 0x1F001}, {u"nearby", 0xF000},
        {u"route/1", 0xF000},    {u"track", 0xF000},
        {u"gpx/trk", 0xF000},    {u"gpx", 0xF000},
        {u"place", 0},           {u"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LayerTypeCode(Text(c.layer)), c.mask) << String(c.layer).ToUtf8();
}

TEST(FeatureInfo, FromTypeCode) {
    using namespace std::literals;
    // Letters of the type word: 0-based, first in bits 27-31.
    auto letters = [](char a, char b, char c) {
        return (uint32_t(a - 'a') << 27) | (uint32_t(b - 'a') << 22) | (uint32_t(c - 'a') << 17);
    };
    // The masks that LayerTypeCode returns for the road, railway and gpx layers.
    const uint32_t road = 0xFFFFFFFF, railway = 0x1F001, gpx = 0xF000;
    const uint32_t noMotor = FeatureInfo::NoMotorVehiclesBit;
    const uint32_t rail = FeatureInfo::NoCyclesBit | noMotor | FeatureInfo::NoEmergencyVehiclesBit;
    const uint32_t peds = FeatureInfo::NoPedestriansBit, other = FeatureInfo::OtherAccessRulesBit;
    struct Case {
        uint32_t mask;
        // The attribute texts start with a NUL character. They need the sv suffix, which keeps the
        // length; a plain pointer would end at that first character.
        std::u16string_view attributes;
        uint32_t word;
        // Speeds are converted, cut and limited to what 8 bits can hold: 50 mph is 80.4672 and is
        // stored as 80, 500 becomes 255 and -5 becomes 0. In a railway layer the letters pick the
        // road type, and letters without a match, such as xyz, give type 31.
        uint32_t value;
    } cases[] = {
        // Road class 4 is a motorway, unpaved by its surface (case matters).
        {road, u"\0_su=gravel"sv, 4u << 6, 3 | (23u << 6)},
        {road, u"\0_su=Gravel"sv, 4u << 6, 3},
        {road, u"", 4u << 6, 3},
        {road, u"\0_su=grass"sv, 20u << 6, 3 | (11u << 6)},  // a track has no surface rule
        {road, u"", 40u << 6, 3 | (13u << 6) | noMotor},
        // Road class 41 is none: bits 8-11 decide.
        {road, u"", 0xA40, 3 | (19u << 6) | noMotor},
        {road, u"\0_su=dirt"sv, 0x0C0 | 0x300, 3 | (23u << 6)},
        {road, u"", 0xE40, 3 | (31u << 6)},
        // Kinds, speed, direction, toll, roundabout and access.
        {road, u"\0_s=50 mph"sv, (4u << 6) | 1, 2 | (80u << 15)},
        {road, u"\0_s=500"sv, (4u << 6) | (1u << 16), 1 | (255u << 15)},
        {road, u"\0_s=-5"sv, 4u << 6, 3},
        {road, u"", (4u << 6) | (1u << 4), 3 | FeatureInfo::OneWayBit},
        {road, u"", (4u << 6) | (2u << 4), 3 | FeatureInfo::OneWayBit | FeatureInfo::WrongWayBit},
        {road, u"", (4u << 6) | (3u << 4), 3 | FeatureInfo::DriveOnLeftBit},
        {road, u"", (4u << 6) | 2 | 4, 3 | FeatureInfo::TollBit | FeatureInfo::RoundaboutBit},
        {road, u"", (4u << 6) | (1u << 25) | (1u << 17), 3 | FeatureInfo::NoPedestriansBit | FeatureInfo::NoCyclesBit},
        {road, u"", (4u << 6) | (0x7Fu << 18) | (0xFu << 26) | (1u << 31),
         3 | noMotor | FeatureInfo::NoEmergencyVehiclesBit},
        {road, u"", (4u << 6) | (1u << 20), 3 | FeatureInfo::OtherAccessRulesBit},
        // A railway layer: the letters give the road type, bits 12-15 the level; the
        // letters' bits are read as access bits as well.
        {railway, u"\0_s=80"sv, letters('r', 'l', 'y') | (5u << 12) | 1,
         2 | (5u << 2) | (24u << 6) | (80u << 15) | rail | peds | other},
        {railway, u"", letters('t', 'r', 'a'), 3 | (25u << 6) | rail | other},
        {railway, u"", letters('x', 'y', 'z'),
         3 | (31u << 6) | peds | FeatureInfo::NoCyclesBit | FeatureInfo::NoEmergencyVehiclesBit | other},
        {0x1F03F, u"", letters('b', 'r', 'i'), 3 | (20u << 6) | noMotor | other},
        {0x1F03F, u"", letters('f', 'o', 'o'), 3 | (18u << 6) | rail | peds | other},
        // Non-route layers: the word's free low bits are the sub-type, at most 2047; a
        // level layer's objects come out with level 0.
        {0, u"", letters('c', 'i', 't') | 5, FeatureInfo(FeatureTypeFromLetters('c', 'i', 't'), 5).Value()},
        {0, u"", letters('c', 'i', 't') | 0x1FFFF, FeatureInfo(FeatureTypeFromLetters('c', 'i', 't'), 2047).Value()},
        {gpx, u"", letters('w', 'p', 't') | (7u << 12) | 9,
         FeatureInfo(FeatureTypeFromLetters('w', 'p', 't'), 9).Value()},
    };
    for (const Case& c : cases) {
        // The mask and the word are printed in hexadecimal, since the rows are built from bit
        // fields.
        EXPECT_EQ(FeatureInfo::FromTypeCode(c.mask, Text(c.attributes), c.word).Value(), c.value)
            << std::hex << c.mask << " " << c.word;
    }
    // Goes from the layer name to the mask and then to the feature in one call, so it must agree
    // with the road row above that has the same word and no attributes.
    EXPECT_EQ(FeatureInfo::FromLayerAndType(Text(u"road/minor"), Text(u""), 4u << 6).Value(), 3u);
    EXPECT_EQ(FeatureInfo::FromLayerAndType(Text(u"place"), Text(u""), letters('c', 'i', 't')).Value(),
              FeatureInfo(FeatureTypeFromLetters('c', 'i', 't')).Value());
}
