// The turn-expanded network written as routing table 18, the compact form: the two nodes
// of each road piece become one stretch, the stretches ordered by road object and position
// along it, the turns renumbered to match.

#include <algorithm>
#include <map>
#include <numeric>

#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/TurnExpandedRouter.h"

namespace OrvalisCore {
namespace Router {

void CTurnExpandedRouter::WriteNetwork(DataOutputStream& stream, int32_t kind, uint32_t routeRoot,
                                       uint64_t tableStart) const {
    if (kind == 13) return WriteNetwork(stream);
    if (kind != 18) throw Result(ErrorCode::InvalidArgument);
    const std::vector<CRoadNode>& nodes = *iNodes;
    const size_t nodeCount = nodes.size() - iTemporaryNodes;
    // Node 2k runs along its road piece, node 2k + 1 back over it.
    if (nodeCount % 2 != 0) throw Result(ErrorCode::InvalidArgument);
    const size_t pairs = nodeCount / 2;
    for (size_t k = 0; k < pairs; ++k)
        if (nodes[2 * k].objectId != nodes[2 * k + 1].objectId) throw Result(ErrorCode::InvalidArgument);

    // The pairs by road object, then position along the road, so that the stretches ascend.
    std::vector<uint32_t> order(pairs);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const CRoadNode &x = nodes[2 * size_t(a)], &y = nodes[2 * size_t(b)];
        return x.objectId != y.objectId ? x.objectId < y.objectId : x.firstPosition < y.firstPosition;
    });
    std::vector<uint32_t> newIndex(nodeCount);
    for (size_t k = 0; k < pairs; ++k) {
        newIndex[2 * size_t(order[k])] = uint32_t(2 * k);
        newIndex[2 * size_t(order[k]) + 1] = uint32_t(2 * k + 1);
    }

    // An odd node's type is the reverse of its stretch's type. Where the network's types do not
    // pair up like that (a table 13 stores no reverse indexes), a copy of the stretch's type
    // with the right reverse index is added.
    std::vector<TExtendedRoadType> types;
    if (iRoadTypes) types = *iRoadTypes;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> copies;
    std::vector<uint32_t> stretchType(pairs);
    for (size_t k = 0; k < pairs; ++k) {
        const uint32_t along = nodes[2 * k].type, back = nodes[2 * k + 1].type;
        if (along >= types.size() || back >= types.size()) throw Result(ErrorCode::InvalidArgument);
        if (types[along].reverseIndex == back) {
            stretchType[k] = along;
            continue;
        }
        auto [copy, added] = copies.try_emplace({along, back}, uint32_t(types.size()));
        if (added) {
            TExtendedRoadType type = types[along];
            type.reverseIndex = back;
            types.push_back(type);
        }
        stretchType[k] = copy->second;
    }

    const int32_t byteOrder = stream.ByteOrder();
    stream.SetByteOrder(DataStream::kBigEndian);
    stream.WriteUint32(8);
    stream.WriteUint32(0);
    stream.WriteUint32(routeRoot);
    stream.WriteVarUint(nodeCount);
    for (size_t k = 0; k < pairs; ++k) {
        for (size_t direction = 0; direction < 2; ++direction) {
            const CRoadNode& node = nodes[2 * size_t(order[k]) + direction];
            // Travel through a node ends where its twin starts.
            const Point end = nodes[2 * size_t(order[k]) + 1 - direction].start;
            stream.WriteVarInt(end.x);
            stream.WriteVarInt(end.y);
            if (direction == 0) {
                stream.WriteVarUint(uint32_t(std::max(node.length, 0)));
                stream.WriteVarUint(stretchType[order[k]]);
                stream.WriteVarUint(node.objectId - tableStart);  // wraps for roads before the table
            }
            const std::vector<const CRoadNodeArc*> arcs = StoredArcs(node);
            stream.WriteVarUint(arcs.size());
            for (const CRoadNodeArc* arc : arcs) {
                // The network forbids turns through their turn flags (32, restricted turn),
                // not by vehicle type.
                stream.WriteVarUint(0);
                stream.WriteVarUint(newIndex.at(arc->to));
                stream.WriteUint8(arc->turnFlags);
            }
        }
    }
    stream.WriteVarUint(types.size());
    for (const TExtendedRoadType& type : types) type.Write(stream, true);
    stream.SetByteOrder(byteOrder);
}

}  // namespace Router
}  // namespace OrvalisCore
