/*
 * Builds a small map file, cuts it off where table 10 begins and notes where the directory keeps
 * the position of table 12, so that table bytes of any content can follow a well-formed start.
 * MakeAStarFuzzMap makes that prefix, AStarFuzzFile joins it to two tables, and AStarFuzzInput
 * packs settings and tables into one input. AStarFuzzSeeds combines the map's road ids with the
 * table writer to get well-formed inputs.
 */
#include "Ovm1AStarFuzzMap.h"

#include <stdexcept>

#include "Ovm1AStarTables.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"

namespace OrvalisTest {

namespace {

constexpr uint32_t kRoadType3 = 0xC3;  // a route of road type 3
// The feature info of "trf": three letters of five bits (1 for 'a'), first letter highest,
// as the feature type in bits 6 to 20 of an object that is not a route.
uint32_t TrafficSignalInfo() {
    // With t = 20, r = 18 and f = 6 the code is 20480 + 576 + 6 = 21062.
    const uint32_t code = uint32_t('t' - 'a' + 1) << 10 | uint32_t('r' - 'a' + 1) << 5 | uint32_t('f' - 'a' + 1);
    return code << 6;
}

// Big-endian: the bytes 00 0a read with width 2 give 10.
uint64_t ReadBig(const Bytes& b, size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | b.at(at + size_t(i));
    return v;
}

}  // namespace

AStarFuzzMap MakeAStarFuzzMap(uint8_t settings) {
    Ovm1TestMap map;
    if (settings & 1) {
        map.info.pointFormat = 2;
        map.info.extent = {0, 0, 100000, 100000};
    }
    if (settings & 2) map.header.major = 7;
    Ovm1TestLayer roads{"roads", {}}, minor{"amenity/minor", {}};
    roads.objects.push_back(Ovm1Object::Line({{1000, 1000}, {2000, 1000}, {3000, 1000}}).WithFeature(kRoadType3));
    roads.objects.push_back(Ovm1Object::Line({{3000, 3000}, {3000, 2000}, {3000, 1000}}).WithFeature(kRoadType3));
    roads.objects.push_back(Ovm1Object::Line({{3000, 3000}, {1000, 1000}}).WithFeature(kRoadType3));
    minor.objects.push_back(Ovm1Object::Point(3000, 1000).WithFeature(TrafficSignalInfo()));
    map.layers = {roads, minor};
    const bool extra = !(settings & 4);
    // One-byte placeholders: they are there so that the directory lists the tables, and the prefix
    // ends before them.
    map.extra = [extra](Ovm1Builder& b) {
        b.AddTable(10, Bytes{0});
        if (extra) b.AddTable(12, Bytes{0});
    };
    const Bytes bytes = map.Build();

    // The directory: after the magic, the version, the width byte and the flags.
    AStarFuzzMap out;
    out.positionWidth = map.header.PositionWidth();
    size_t at = 8 + (map.header.HasWidthByte() ? 1 : 0) + (map.header.HasFlags() ? 4 : 0);
    const size_t entries = size_t(ReadBig(bytes, at, 2));
    at += 2;
    uint64_t start10 = 0;
    // An entry is a two-byte id and a position of positionWidth bytes, so 6 bytes at width 4.
    for (size_t i = 0; i < entries; ++i, at += 2 + size_t(out.positionWidth)) {
        const uint64_t id = ReadBig(bytes, at, 2);
        if (id == 10) start10 = ReadBig(bytes, at + 2, out.positionWidth);
        // Skips the id, because AStarFuzzFile overwrites the position alone.
        if (id == 12) out.table12Entry = at + 2;
    }
    // 0 means that no entry had id 10; a start beyond the end would make the copy below read out
    // of range.
    if (start10 == 0 || start10 > bytes.size()) throw std::logic_error("MakeAStarFuzzMap: no table 10");
    out.prefix.assign(bytes.begin(), bytes.begin() + ptrdiff_t(start10));
    // Asked only after Build, which lays out the objects; the roads are layer 0.
    for (size_t i = 0; i < roads.objects.size(); ++i) out.roadIds.push_back(map.Position(0, i));
    return out;
}

Bytes AStarFuzzFile(const AStarFuzzMap& map, const uint8_t* table10, size_t size10, const uint8_t* table12,
                    size_t size12) {
    ByteWriter out;
    out.Raw(map.prefix);
    out.Raw(Bytes(table10, table10 + size10));
    // Without a directory entry the bytes given for table 12 are dropped, so the seed with
    // settings 4 may still carry them.
    if (!map.table12Entry) return out.Take();
    // The size is now prefix plus table 10, which is where table 12 will start, so this must come
    // before its bytes are added.
    out.PatchUnsigned(map.table12Entry, out.Size(), map.positionWidth);
    out.Raw(Bytes(table12, table12 + size12));
    return out.Take();
}

Bytes AStarFuzzInput(uint8_t settings, const Bytes& table10, const Bytes& table12) {
    ByteWriter out;
    // The length field has 16 bits, so table 10 must stay below 65536 bytes for the two tables to
    // be told apart again.
    out.U8(settings).U16(uint16_t(table10.size())).Raw(table10).Raw(table12);
    return out.Take();
}

std::vector<std::pair<std::string, Bytes>> AStarFuzzSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (uint8_t settings : {0, 1, 2, 4}) {
        const AStarFuzzMap map = MakeAStarFuzzMap(settings);
        AStarNetwork network;  // in stored units, as the roads' points
        network.nodes = {{1000, 1000, {}}, {3000, 1000, {}}, {3000, 3000, {}}};
        // Codes 44, 46 and 59, one in each list; the arcs below name the lists from 1.
        network.restrictionLists = {{5 * 8 + 4}, {5 * 8 + 6}, {7 * 8 + 3}};
        const uint32_t type = (settings & 2) ? 3u : kRoadType3;
        AddArc(network, {.first = 0, .second = 1, .length = 222, .forwardType = type, .backwardType = type,
                         .roadId = map.roadIds[0], .pointCount = 3, .startHeading = 0.01f, .endHeading = 0.02f,
                         .restrictionList = 1, .forwardTypeIndex = 0, .backwardTypeIndex = 1});
        // Here first is above second, so the listing MadeArcs picks is the backward one at node 1,
        // with type index 3.
        AddArc(network, {.first = 2, .second = 1, .length = 222, .forwardType = type, .backwardType = type,
                         .roadId = map.roadIds[1], .pointCount = 3, .startHeading = -1.57f, .endHeading = -1.58f,
                         .restrictionList = 2, .forwardTypeIndex = 2, .backwardTypeIndex = 3});
        AddArc(network, {.first = 2, .second = 0, .length = 314, .forwardType = type, .backwardType = type,
                         .roadId = map.roadIds[2], .pointCount = 2, .startHeading = -2.35f, .endHeading = -2.36f,
                         .restrictionList = 3, .forwardTypeIndex = 0, .backwardTypeIndex = 1});
        AStarExtraInfo extra;
        extra.signalNodes = {1};
        extra.types.emplace();
        for (uint32_t i = 0; i < 4; ++i) {
            ExtendedRoadTypeRecord record;
            record.featureInfo = type | (i & 1 ? 1u << 25 : 0);
            // Pairs record 0 with 1 and 2 with 3, each the reverse of the other.
            record.reverseIndex = i ^ 1;
            record.limits[4] = i >= 2 ? 3.5f : 0;
            record.hazmat = i >= 2;
            extra.types->push_back(record);
        }
        const Bytes table10 = AStarNetworkTable(network);
        seeds.emplace_back("network_" + std::to_string(settings),
                           AStarFuzzInput(settings, table10, AStarExtraTable(network, extra)));
        if (settings == 0) {
            extra.types.reset();
            seeds.emplace_back("signals_only", AStarFuzzInput(settings, table10, AStarExtraTable(network, extra)));
        }
    }
    return seeds;
}

}  // namespace OrvalisTest
