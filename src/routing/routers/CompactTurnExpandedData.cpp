// Routing table 18 read into the compact graph: a counting pass sizes the turn vector in
// one step, a second pass fills the node, stretch and turn records.

#include "routing/routers/CompactTurnExpandedData.h"

#include "base/DataInputStream.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/routers/RoutingTableReader.h"

namespace OrvalisCore {
namespace Router {

namespace {

// The smallest odd node record (x, y and the turn count, one byte each); even ones take more.
constexpr uint64_t kMinNodeBytes = 3;
// The smallest turn: two one-byte varints and the flags byte.
constexpr uint64_t kMinTurnBytes = 3;
// The smallest extended road type with its reverse index: two one-byte varints, seven
// floats, a byte.
constexpr uint64_t kMinRoadTypeBytes = 31;

// A count of items of at least minBytes each that the rest of the table cannot hold.
uint64_t CheckedCount(const TTableReader& t, uint64_t count, uint64_t minBytes) {
    if (count > t.s.BytesLeft(t.end) / minBytes) throw Result(ErrorCode::Corrupt);
    return count;
}

// The turn count of a node and its turn records; every read stays inside the table.
struct TTurnReader {
    TTableReader& t;
    uint32_t nodeCount;

    uint64_t Count() { return CheckedCount(t, t.Varint64(), kMinTurnBytes); }
    TCompactTurn Turn() {
        TCompactTurn turn;
        turn.forbidden = t.Varint();
        const uint64_t target = t.Varint64();
        if (target > 0xFFFFFFFF) throw Result(ErrorCode::Overflow);
        if (target >= nodeCount) throw Result(ErrorCode::Corrupt);
        turn.target = uint32_t(target);
        turn.flags = t.s.ReadUint8();
        t.CheckEnd();
        return turn;
    }
};

// One node record: its point (with degrees), its stretch for an even node, its turns appended.
void ReadNode(const CMapDataBase& db, TTableReader& t, uint64_t tableStart, uint32_t nodeCount, uint32_t index,
              TCompactNode& node, TCompactStretch& stretch, std::vector<TCompactTurn>& turnRecords) {
    DataInputStream& s = t.s;
    node.x = s.ReadVarInt32();
    node.y = s.ReadVarInt32();
    t.CheckEnd();
    double longitude = 0, latitude = 0;
    db.MapUnitsToDegrees(PointFP(node.x, node.y), longitude, latitude);
    node.longitude = float(longitude);
    node.latitude = float(latitude);
    if (index % 2 == 0) {
        stretch.length = t.Varint();
        stretch.type = t.Varint();
        // Offsets wrap, so that a road object stored before the table can be named.
        stretch.objectId = int64_t(tableStart + t.Varint64());
    }
    node.firstTurn = uint32_t(turnRecords.size());
    TTurnReader turns{t, nodeCount};
    const uint64_t count = turns.Count();
    for (uint64_t k = 0; k < count; ++k) turnRecords.push_back(turns.Turn());
}

}  // namespace

TCompactGraph::TCompactGraph(CMapDataBase& database, String layerName)
    : iDataBase(&database),
      iLayerName(std::move(layerName)),
      iNodes(2),
      iStretches(1),
      iRoadTypes(std::make_shared<std::vector<TExtendedRoadType>>()) {}

void TCompactGraph::LoadTable() {
    DataInputStream* stream = iDataBase->RoutingTableStream(18);
    if (!stream || iDataBase->CoordinatesScaledBy32()) throw Result(ErrorCode::Unimplemented);
    Load(*stream, iDataBase->TableLocation(18));
}

void TCompactGraph::Load(DataInputStream& stream, std::pair<int64_t, int64_t> location) {
    DataInputStream& s = stream;
    const TBigEndian bigEndian(s);
    TTableReader t(s, location);
    const uint64_t tableStart = uint64_t(location.first);

    const uint32_t headerLength = s.ReadUint32();
    t.CheckEnd();
    if (headerLength < 8) throw Result(ErrorCode::UnknownDataFormat);
    if (s.ReadUint32() != 0) throw Result(ErrorCode::UnknownDataFormat);
    s.Skip(int64_t(headerLength) - 4);
    t.CheckEnd();

    // Node indexes, and the two entries behind the last node, stay within 32 bits.
    const uint64_t n = t.Varint64();
    if (n > 0xFFFFFFFD || n > s.BytesLeft(t.end) / kMinNodeBytes) throw Result(ErrorCode::Corrupt);
    const uint32_t nodeCount = uint32_t(n);
    TTurnReader turns{t, nodeCount};

    // First pass: the number of turns, so that the turn vector is sized once.
    const int64_t body = s.Position();
    uint64_t turnTotal = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        s.ReadVarInt32();
        s.ReadVarInt32();
        t.CheckEnd();
        if (i % 2 == 0) {
            t.Varint();
            t.Varint();
            t.Varint64();
        }
        const uint64_t count = turns.Count();
        turnTotal += count;
        for (uint64_t k = 0; k < count; ++k) turns.Turn();
    }
    if (turnTotal >= 0xFFFFFFFF) throw Result(ErrorCode::Corrupt);

    // Second pass: the records.
    std::vector<TCompactNode> nodes(size_t(nodeCount) + 2);
    std::vector<TCompactStretch> stretches(nodeCount / 2 + 1);
    std::vector<TCompactTurn> turnRecords;
    turnRecords.reserve(size_t(turnTotal));
    s.Seek(body);
    for (uint32_t i = 0; i < nodeCount; ++i)
        ReadNode(*iDataBase, t, tableStart, nodeCount, i, nodes[i], stretches[i / 2], turnRecords);
    nodes[nodeCount].firstTurn = uint32_t(turnRecords.size());

    const uint64_t typeCount = CheckedCount(t, t.Varint64(), kMinRoadTypeBytes);
    auto types = std::make_shared<std::vector<TExtendedRoadType>>(size_t(typeCount));
    for (TExtendedRoadType& type : *types) {
        type.Read(s, true, iDataBase->MajorVersion());
        t.CheckEnd();
        if (type.reverseIndex >= typeCount) throw Result(ErrorCode::Corrupt);
    }
    for (uint32_t k = 0; k < (nodeCount + 1) / 2; ++k)
        if (stretches[k].type >= typeCount) throw Result(ErrorCode::Corrupt);

    iNodeCount = nodeCount;
    iNodes = std::move(nodes);
    iStretches = std::move(stretches);
    iTurns = std::move(turnRecords);
    iRoadTypes = std::move(types);
}

uint32_t TCompactGraph::NodeRoadType(uint32_t node) const {
    const uint32_t type = NodeStretch(node).type;
    return node % 2 == 0 ? type : (*iRoadTypes)[type].reverseIndex;
}

FeatureInfo TCompactGraph::NodeFeatureInfo(uint32_t node) const {
    return (*iRoadTypes)[NodeRoadType(node)].featureInfo;
}

bool TCompactGraph::NodeIsRestricted(const TCompiledRouteProfile& profile, uint32_t node) const {
    const uint32_t type = NodeRoadType(node);
    if (node != 0 && profile.dynamicRoutingInfo) {
        const FeatureInfo before = (*iRoadTypes)[type].featureInfo;
        FeatureInfo info = before;
        if (profile.dynamicRoutingInfo->Apply(TArcRef{node, 1}, profile.vehicle.flags, info)) return true;
        if (info.Value() != before.Value()) return profile.ArcIsRestricted(0, info, true);
    }
    return type < profile.extendedRoadCosts.size() && profile.extendedRoadCosts[type].restricted;
}

}  // namespace Router
}  // namespace OrvalisCore
