// Routing table 13: the stored turn-expanded network (road nodes with their turns, the
// extended road types, and a list of strings that is not used), read and written.

#include <algorithm>
#include <limits>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/RoutingTableReader.h"
#include "routing/routers/TurnExpandedRouter.h"

namespace OrvalisCore {
namespace Router {

namespace {

// The smallest node record: eight one-byte varints.
constexpr uint64_t kMinNodeBytes = 8;
// The smallest turn: two one-byte varints and the turn-flags byte.
constexpr uint64_t kMinTurnBytes = 3;
// The smallest extended road type in its plain form: a one-byte varint, seven floats, a byte.
constexpr uint64_t kMinRoadTypeBytes = 30;

}  // namespace

bool CTurnExpandedRouter::ReadNetwork() {
    CMapDataBase& db = *iMapDataBases.front();
    DataInputStream* stream = db.RoutingTableStream(13);
    if (!stream) return false;
    DataInputStream& s = *stream;
    const TBigEndian bigEndian(s);
    TTableReader t(s, db.TableLocation(13));
    if (t.Varint() != 0) throw Result(ErrorCode::UnsupportedVersion);

    // Node indexes and identifiers (index + 1) are 32-bit, and every node takes bytes.
    const uint64_t n = t.Varint64();
    if (n >= 0xFFFFFFFF || n > s.BytesLeft(t.end) / kMinNodeBytes) throw Result(ErrorCode::Corrupt);
    std::vector<CRoadNode>& nodes = *iNodes;
    nodes.clear();
    iArcs.clear();
    iLabels.clear();
    nodes.resize(n);
    iLabels.resize(n);
    uint32_t typesUsed = 0;  // one above the highest type index read
    for (uint32_t i = 0; i < n; ++i) {
        CRoadNode& node = nodes[i];
        const int32_t x = s.ReadVarInt32();
        const int32_t y = s.ReadVarInt32();
        t.CheckEnd();
        FillNode(node, i, Point(x, y));
        const uint32_t length = t.Varint();
        if (length > uint32_t(std::numeric_limits<int32_t>::max())) throw Result(ErrorCode::Corrupt);
        node.length = int32_t(length);
        node.type = t.Varint();
        if (node.type == 0xFFFFFFFF) throw Result(ErrorCode::Corrupt);
        typesUsed = std::max(typesUsed, node.type + 1);
        node.database = &db;
        node.objectId = t.Varint64();
        const uint32_t first = t.Varint(), last = t.Varint();
        if (first > last) throw Result(ErrorCode::Corrupt);
        node.firstPosition = float(first);
        node.lastPosition = float(last);
        const uint64_t turns = t.Count(t.Varint64(), kMinTurnBytes);
        for (uint64_t a = 0; a < turns; ++a) {
            CRoadNodeArc arc;
            arc.from = i;
            arc.flags = t.Varint();
            arc.to = TTableReader::Index(t.Varint(), n);
            arc.turnFlags = s.ReadUint8();
            t.CheckEnd();
            node.AddArc(uint32_t(iArcs.size()));
            iArcs.push_back(arc);
        }
    }

    const uint64_t typeCount = t.Count(t.Varint64(), kMinRoadTypeBytes);
    if (typesUsed > typeCount) throw Result(ErrorCode::Corrupt);
    auto types = std::make_shared<std::vector<TExtendedRoadType>>(typeCount);
    for (TExtendedRoadType& type : *types) {
        type.Read(s, false, db.MajorVersion());
        t.CheckEnd();
    }
    iRoadTypes = std::move(types);

    const uint64_t strings = t.Count(t.Varint(), 1);
    for (uint64_t i = 0; i < strings; ++i) {
        s.Skip(int64_t(t.Count(t.Varint(), 1)));
        t.CheckEnd();
    }
    // Room for the nodes a search adds at its ends, made only once the network has been read
    // whole: a table refused part-way then costs no more memory than the bytes it held.
    nodes.reserve(n + 10000);
    iLabels.reserve(n + 10000);
    return true;
}

std::vector<const CRoadNodeArc*> CTurnExpandedRouter::StoredArcs(const CRoadNode& node) const {
    const size_t arcCount = iArcs.size() - iTemporaryArcs;
    std::vector<const CRoadNodeArc*> arcs;
    for (size_t a = 0; a < node.arcs.size(); ++a)
        if (node.arcs[a] < arcCount) arcs.push_back(&iArcs[node.arcs[a]]);
    return arcs;
}

void CTurnExpandedRouter::WriteNetwork(DataOutputStream& stream) const {
    const int32_t order = stream.ByteOrder();
    stream.SetByteOrder(DataStream::kBigEndian);
    const size_t nodeCount = iNodes->size() - iTemporaryNodes;
    stream.WriteVarUint(0);
    stream.WriteVarUint(nodeCount);
    for (size_t i = 0; i < nodeCount; ++i) {
        const CRoadNode& node = (*iNodes)[i];
        stream.WriteVarInt(node.start.x);
        stream.WriteVarInt(node.start.y);
        stream.WriteVarUint(uint32_t(std::max(node.length, 0)));
        stream.WriteVarUint(node.type);
        stream.WriteVarUint(node.objectId);
        stream.WriteVarUint(uint32_t(node.firstPosition));
        stream.WriteVarUint(uint32_t(node.lastPosition));
        const std::vector<const CRoadNodeArc*> arcs = StoredArcs(node);
        stream.WriteVarUint(arcs.size());
        for (const CRoadNodeArc* arc : arcs) {
            stream.WriteVarUint(arc->flags);
            stream.WriteVarUint(arc->to);
            stream.WriteUint8(arc->turnFlags);
        }
    }
    const size_t typeCount = iRoadTypes ? iRoadTypes->size() : 0;
    stream.WriteVarUint(typeCount);
    for (size_t i = 0; i < typeCount; ++i) (*iRoadTypes)[i].Write(stream, false);
    stream.WriteVarUint(0);
    stream.SetByteOrder(order);
}

}  // namespace Router
}  // namespace OrvalisCore
