/*
 * Checks extended road types in three ways: their binary form, their ordering, and the map that
 * gives them indices. For the binary form, a Python script builds records as bytes, the tests read
 * them through an in-memory stream, and in one test write them back for a byte comparison. For the
 * map, a line object carrying feature info and string attributes goes through
 * GetExtendedRoadTypeIndex, and the map is then turned into a vector so that the stored type can
 * be looked up by that index. The tests need python3 to run.
 */
#include "routing/route/ExtendedRoadType.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ExternalTool.h"
#include "ResultCode.h"
#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using Router::TExtendedRoadType;

namespace {

// Python packs records independently of the engine's writer: the feature info and reverse
// index as base-128 varints (low group first), seven big-endian floats and a hazmat byte.
std::string PythonRecords(const std::string& records) {
    // Each varint byte carries seven bits, with the top bit set while more follow: 0x243 is 579,
    // so it packs as C3 04. A reverse index of None leaves the field out altogether, while 0 still
    // takes one byte.
    const std::string script =
        "import struct,sys\n"
        "def v(n):\n"
        "    b=b''\n"
        "    while True:\n"
        "        if n<0x80: return b+bytes([n])\n"
        "        b+=bytes([n&0x7F|0x80]); n>>=7\n"
        "out=b''\n"
        "for info,rev,limits,hz in [" + records + "]:\n"
        "    out+=v(info)+(v(rev) if rev is not None else b'')+struct.pack('>7f',*limits)+bytes([hz])\n"
        "sys.stdout.write(out.hex())\n";
    // The bytes travel as hex text, so zero bytes and newlines in a record cannot be confused with
    // the tool's text output.
    const std::string hex = OrvalisTest::RunTool({"python3", "-c", script}, "");
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) hex += {digits[b >> 4], digits[b & 15]};
    return hex;
}

// The attributes are one text with parts separated by zero characters: the name first, then parts
// of the form _key=value. A text that starts with a zero character is a road without a name.
CBasicMapObject RoadObject(FeatureInfo info, const std::u16string& attributes) {
    CBasicMapObject road(std::make_shared<String>(u"road"), MapObjectType::Line);
    road.SetFeatureInfo(info);
    road.SetStringAttributes(Text(attributes));
    return road;
}

// The road's attributes are looked at only when this top bit of the feature info is set.
constexpr uint32_t kOtherAccess = 0x80000000;

}  // namespace

TEST(ExtendedRoadType, ReadsWhatPythonPacksAndWritesTheSameBytes) {
    // The seven limits start with weight and end with height, width and length. All values used
    // are exact in binary, so the floats can be compared with EXPECT_EQ.
    const std::string records = "(0x80000243,5,(7.5,0,0,0,4.0,2.25,12),1),(0x243,0,(0,0,0,0,0,0,0.5),0)";
    for (bool withReverse : {true, false}) {
        SCOPED_TRACE(withReverse);
        const std::string bytes =
            PythonRecords(withReverse ? records : "(0x80000243,None,(7.5,0,0,0,4.0,2.25,12),1),(0x243,None,(0,0,0,0,0,0,0.5),0)");
        MemoryInputStream in(bytes.data(), bytes.size());
        DataInputStream data(in);
        TExtendedRoadType a, b;
        // Both records come from one stream, so b is right only if a consumed exactly its own
        // bytes: 5 + 1 + 28 + 1 = 35 with the reverse index, 34 without.
        a.Read(data, withReverse, 8);
        b.Read(data, withReverse, 8);
        EXPECT_EQ(a.featureInfo.Value(), 0x80000243u);
        EXPECT_EQ(a.reverseIndex, withReverse ? 5u : 0u);
        EXPECT_EQ(a.weight, 7.5f);
        EXPECT_EQ(a.height, 4.0f);
        EXPECT_EQ(a.width, 2.25f);
        EXPECT_EQ(a.length, 12.0f);
        EXPECT_TRUE(a.hazmat);
        EXPECT_FALSE(b.hazmat);
        EXPECT_EQ(b.length, 0.5f);
        MemoryOutputStream out;
        DataOutputStream writer(out);
        a.Write(writer, withReverse);
        b.Write(writer, withReverse);
        EXPECT_EQ(Hex(out.Bytes()), Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    }
    // A hazmat byte other than 1 is false.
    const std::string two = PythonRecords("(0x243,None,(0,0,0,0,0,0,0),2)");
    MemoryInputStream in(two.data(), two.size());
    DataInputStream data(in);
    TExtendedRoadType t;
    // Starts as true so that the check proves Read overwrites the field.
    t.hazmat = true;
    t.Read(data, false, 8);
    EXPECT_FALSE(t.hazmat);
}

TEST(ExtendedRoadType, OlderVersionsHoldRouteFlags) {
    // Road type 9, one-way, toll, speed limit 50, other access rules.
    const uint32_t flags = 9 | (1u << 8) | (1u << 11) | (50u << 12) | (1u << 31);
    const std::string bytes = PythonRecords("(" + std::to_string(flags) + ",None,(0,0,0,0,0,0,0),0)");
    // The same bytes are read under both versions. Below 8 the number is converted from route
    // flags; from 8 on it is taken as the feature info value itself.
    for (int32_t version : {7, 8}) {
        MemoryInputStream in(bytes.data(), bytes.size());
        DataInputStream data(in);
        TExtendedRoadType t;
        t.Read(data, false, version);
        EXPECT_EQ(t.featureInfo, version < 8 ? FeatureInfo::FromRouteFlags(flags) : FeatureInfo::FromValue(flags));
    }
    EXPECT_EQ(FeatureInfo::FromRouteFlags(flags).SpeedLimit(), 50u);
}

TEST(ExtendedRoadType, TruncatedRecordsFail) {
    // The record takes 2 + 1 + 28 + 1 = 32 bytes, so the loop tries prefixes of 0 to 30 bytes,
    // each ending before the floats are complete.
    const std::string bytes = PythonRecords("(0x243,3,(1,2,3,4,5,6,7),1)");
    for (size_t n = 0; n + 1 < bytes.size(); n++) {  // the hazmat byte alone reads 0 at the end
        MemoryInputStream in(bytes.data(), n);
        DataInputStream data(in);
        TExtendedRoadType t;
        const uint32_t code = OrvalisTest::CodeOf([&] { t.Read(data, true, 8); });
        EXPECT_TRUE(code == 3 || code == 10) << n << ": " << code;
    }
    // Every byte says that another follows, but a 32-bit value needs at most five groups of seven
    // bits, so the read must fail instead of going on.
    const std::string longVarint("\xFF\xFF\xFF\xFF\xFF\xFF", 6);
    MemoryInputStream in(longVarint.data(), longVarint.size());
    DataInputStream data(in);
    TExtendedRoadType t;
    EXPECT_EQ(OrvalisTest::CodeOf([&] { t.Read(data, true, 8); }), 10u);
}

TEST(ExtendedRoadType, OrderAndEqualityLeaveOutTheReverseIndex) {
    TExtendedRoadType a, b;
    a.featureInfo = b.featureInfo = FeatureInfo::FromValue(0x243);
    b.reverseIndex = 9;
    EXPECT_EQ(a, b);
    // With all else equal, false sorts before true.
    b.hazmat = true;
    EXPECT_LT(a, b);
    a.length = 1;
    EXPECT_LT(b, a);  // length before hazmat
    // Feature info is compared first: 0x242 puts a in front although its length is still the
    // greater.
    a.featureInfo = FeatureInfo::FromValue(0x242);
    EXPECT_LT(a, b);
}

TEST(ExtendedRoadType, TheMapAddsTwinPairs) {
    using namespace std::string_literals;
    // A new map already holds the two directions of 0x243 at indices 0 and 1, each naming the
    // other as its reverse.
    auto map = InitExtendedRoadTypeMap();
    ASSERT_EQ(map.size(), 2u);
    auto types = MakeExtendedRoadTypeVector(map);
    EXPECT_EQ((*types)[0].featureInfo.Value(), 0x243u);
    EXPECT_EQ((*types)[0].reverseIndex, 1u);
    EXPECT_EQ((*types)[1].featureInfo, FeatureInfo::FromValue(0x243).ForDirection(false));
    EXPECT_EQ((*types)[1].reverseIndex, 0u);

    const FeatureInfo plain = FeatureInfo::FromValue(0x243);
    EXPECT_EQ(GetExtendedRoadTypeIndex(map, plain, RoadObject(plain, u"name")), 0);
    EXPECT_EQ(GetExtendedRoadTypeIndex(map, plain.ForDirection(false), RoadObject(plain, u"")), 1);
    // A one-way road with a height limit: a new pair, and its backward direction finds
    // the twin.
    const FeatureInfo oneWay = FeatureInfo::FromValue(0x243 | FeatureInfo::OneWayBit | kOtherAccess);
    // The s suffix keeps the embedded zero characters; a plain literal would end at the first one.
    // Of the two height limits, 4.0 is the one stored.
    const auto road = RoadObject(oneWay, u"High St\0_maxheight=4.2\0_maxheight:physical=4.0\0_x=1"s);
    // The first call adds both directions, at 2 and 3, and the repeated call must find the same
    // entry and add nothing.
    EXPECT_EQ(GetExtendedRoadTypeIndex(map, oneWay, road), 2);
    EXPECT_EQ(GetExtendedRoadTypeIndex(map, oneWay, road), 2);
    EXPECT_EQ(GetExtendedRoadTypeIndex(map, oneWay.ForDirection(false), road), 3);
    // Built again because the earlier vector was made when the map held only two types.
    types = MakeExtendedRoadTypeVector(map);
    ASSERT_EQ(types->size(), 4u);
    EXPECT_EQ((*types)[2].height, 4.0f);
    EXPECT_EQ((*types)[2].reverseIndex, 3u);
    EXPECT_EQ((*types)[3].reverseIndex, 2u);
    EXPECT_EQ((*types)[3].featureInfo, oneWay.ForDirection(false));
    EXPECT_EQ((*types)[3].height, 4.0f);
    // Without the other-access bit the attributes are not read.
    EXPECT_EQ(GetExtendedRoadTypeIndex(map, plain, road), 0);
}

TEST(ExtendedRoadType, LimitsReadFromRoads) {
    const FeatureInfo info = FeatureInfo::FromValue(0x243 | kOtherAccess);
    // Each call starts from a fresh map, so no type added by an earlier case can be found by a
    // later one.
    auto typeOf = [&](const std::u16string& attributes) {
        auto map = InitExtendedRoadTypeMap();
        const int32_t index = GetExtendedRoadTypeIndex(map, info, RoadObject(info, attributes));
        return (*MakeExtendedRoadTypeVector(map))[size_t(index)];
    };
    using namespace std::string_literals;
    // Negative and non-numeric limits leave the field at 0. The value "no" sets the hazmat flag.
    TExtendedRoadType t = typeOf(u"\0_maxweight=7.5\0_maxweight=12\0_maxaxleload=-3\0_maxdoubleaxleload=x\0_hazmat=no"s);
    EXPECT_EQ(t.weight, 12.0f);  // a later duplicate replaces an earlier one
    EXPECT_EQ(t.axleload, 0.0f);
    EXPECT_EQ(t.doubleaxleload, 0.0f);
    EXPECT_TRUE(t.hazmat);
    // 7'6" is 7.5 feet, times 0.3048 gives 2.286 m, which is kept over the 2.5 of the other width
    // key; 30 ft gives 9.144 m. "No" with a capital does not set the hazmat flag, so the match is
    // case-sensitive.
    t = typeOf(u"\0_w=7'6\"\0_maxwidth=2.5\0_maxlength=30 ft\0_maxtripleaxleload=20\0_hazmat=No"s);
    EXPECT_FLOAT_EQ(t.width, 2.286f);
    EXPECT_FLOAT_EQ(t.length, 9.144f);
    EXPECT_EQ(t.tripleaxleload, 20.0f);
    EXPECT_FALSE(t.hazmat);
    // Beyond the float range: the largest float; an infinite limit stays infinite.
    t = typeOf(u"\0_maxweight=1e300\0_maxheight=1e999"s);
    EXPECT_EQ(t.weight, FLT_MAX);
    EXPECT_TRUE(std::isinf(t.height));
}
