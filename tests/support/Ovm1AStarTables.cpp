/*
 * Turns plain descriptions of nodes and arcs into the bytes of tables 10 and 12. AddArc files an
 * arc under its end nodes, AStarNetworkTable writes those listings node by node, and
 * AStarExtraTable goes over the same network again through MadeArcs, so both tables must be made
 * from the same network for their arcs to agree.
 */
#include "Ovm1AStarTables.h"

#include <stdexcept>

namespace OrvalisTest {

// 0.5 becomes about -2.64, -1 about 2.14 and 0 becomes pi, so headings from -pi to pi stay within
// that range.
float TurnedRound(float heading) {
    constexpr float pi = 3.1415927f;
    return heading > 0 ? heading - pi : heading + pi;
}

void AddArc(AStarNetwork& network, const AStarArc& arc) {
    // Checked before anything is added, so a throw leaves the network as it was.
    if (arc.first >= network.nodes.size() || arc.second >= network.nodes.size())
        throw std::invalid_argument("AddArc: node index");
    AStarListing forward;
    forward.otherNode = arc.second;
    forward.length = arc.length;
    forward.type = arc.forwardType;
    forward.roadId = arc.roadId;
    forward.firstPoint = arc.firstPoint;
    forward.pointCount = arc.pointCount;
    forward.startHeading = arc.startHeading;
    forward.endHeading = arc.endHeading;
    forward.restrictionList = arc.restrictionList;
    forward.typeIndex = arc.forwardTypeIndex;
    network.nodes[arc.first].arcs.push_back(forward);
    if (arc.first == arc.second) return;
    AStarListing backward = forward;
    backward.otherNode = arc.first;
    backward.type = arc.backwardType;
    // Three points from point 0 give 2, the last of them; pointCount must be at least 1 for this
    // to be a point of the arc.
    backward.firstPoint = arc.firstPoint + arc.pointCount - 1;
    // Leaving the second node is arriving there turned round, so the two headings also change
    // places.
    backward.startHeading = TurnedRound(arc.endHeading);
    backward.endHeading = TurnedRound(arc.startHeading);
    backward.typeIndex = arc.backwardTypeIndex;
    network.nodes[arc.second].arcs.push_back(backward);
}

Bytes AStarNetworkTable(const AStarNetwork& network) {
    ByteWriter out;
    out.VarUint(network.nodes.size());
    for (const AStarNode& node : network.nodes) out.VarInt(node.x).VarInt(node.y);
    out.VarUint(network.restrictionLists.size());
    for (const auto& list : network.restrictionLists) {
        out.VarUint(list.size());
        for (uint32_t code : list) out.VarUint(code);
    }
    // The listing node is implied by the order, and typeIndex is left out because it belongs to
    // table 12.
    for (const AStarNode& node : network.nodes) {
        out.VarUint(node.arcs.size());
        for (const AStarListing& arc : node.arcs) {
            out.VarUint(arc.otherNode).VarUint(arc.length).VarUint(arc.type).VarUint(arc.roadId);
            out.VarUint(arc.firstPoint).VarUint(arc.pointCount);
            out.Float(arc.startHeading).Float(arc.endHeading);
            out.VarUint(arc.restrictionList);
        }
    }
    return out.Take();
}

void WriteExtendedRoadType(ByteWriter& out, const ExtendedRoadTypeRecord& type, bool withReverseIndex) {
    out.VarUint(type.featureInfo);
    if (withReverseIndex) out.VarUint(type.reverseIndex);
    for (float limit : type.limits) out.Float(limit);
    out.U8(type.hazmat ? 1 : 0);
}

// The pointers lead into the network's own arcs and hold only while these stay unchanged. Of the
// two listings of an arc between nodes 0 and 1 only node 0's passes; a loop's single listing
// passes because the indexes are equal.
std::vector<const AStarListing*> MadeArcs(const AStarNetwork& network) {
    std::vector<const AStarListing*> made;
    for (size_t i = 0; i < network.nodes.size(); ++i)
        for (const AStarListing& arc : network.nodes[i].arcs)
            if (arc.otherNode >= i) made.push_back(&arc);
    return made;
}

Bytes AStarExtraTable(const AStarNetwork& network, const AStarExtraInfo& extra) {
    const std::vector<const AStarListing*> made = MadeArcs(network);
    ByteWriter out;
    out.VarUint(extra.reserved).VarUint(extra.arcCount ? *extra.arcCount : made.size());
    out.VarUint(extra.signalNodes.size());
    uint64_t next = 0;  // the smallest index the next gap can reach
    for (uint32_t node : extra.signalNodes) {
        // A repeated node is refused too, since next is already one past it.
        if (node < next) throw std::invalid_argument("AStarExtraTable: signal nodes not ascending");
        out.VarUint(node - next);
        // Widened before adding, so that the highest 32-bit index does not wrap to 0.
        next = uint64_t(node) + 1;
    }
    if (!extra.types) return out.Take();
    out.VarUint(extra.marker).VarUint(extra.types->size());
    for (const ExtendedRoadTypeRecord& type : *extra.types) WriteExtendedRoadType(out, type, true);
    // One index for each made arc, with no count of its own, even when arcCount claims another
    // number.
    for (const AStarListing* arc : made) out.VarUint(arc->typeIndex);
    return out.Take();
}

void AddAStarTables(Ovm1Builder& builder, const AStarNetwork& network, const std::optional<AStarExtraInfo>& extra) {
    builder.AddTable(10, AStarNetworkTable(network));
    if (extra) builder.AddTable(12, AStarExtraTable(network, *extra));
}

}  // namespace OrvalisTest
