/*
 * Writes a routing table as a chain of profile records, resolving the links between their parts by
 * back-patching. ContractionHierarchyNetworkTable checks the table number and returns a writer
 * that emits the table 16 header and passes each record to WriteRecord. That function lays down
 * nodes, arcs and the routing layer with empty slots, notes where each part begins, and fills the
 * slots once the offsets are known. Both share a ChLayout, which collects the offsets and gives
 * the chain the start of the previous record.
 */
#include "Ovm1ContractionHierarchy.h"

#include <stdexcept>

namespace OrvalisTest {
namespace {

// One record written at out's end, with its positions added to layout; nextSlot receives
// where its next-record offset goes (0: none).
void WriteRecord(ByteWriter& out, uint64_t outStart, const ChNetwork& network, const ChProfileRecord& record,
                 size_t& nextSlot, ChLayout& layout) {
    const bool tiled = network.table == 16;
    const int width = out.PositionWidth();
    const int refWidth = tiled ? width + 2 : width;
    // The tile number sits above the position bytes: tile 3 at width 4 gives 0x300000000, and the
    // two extra bytes of refWidth hold it.
    const uint64_t tileBits = tiled ? uint64_t(network.tile) << (8 * width) : 0;
    const uint64_t start = outStart + out.Size();
    layout.recordStarts.push_back(start);

    const size_t lengthSlot = out.Placeholder(4);
    const size_t layerSlot = out.Placeholder(size_t(width));
    out.VarUint(record.version).ByteString(record.profile);
    nextSlot = 0;
    if (record.version >= 2) nextSlot = out.Placeholder(size_t(width));
    if (nextSlot && record.next) out.PatchPosition(nextSlot, *record.next);
    // L is taken here, after the next slot and before the restriction lists, so it covers just the
    // record's header.
    out.PatchUnsigned(lengthSlot, record.length.value_or(uint32_t(outStart + out.Size() - start)), 4);

    out.VarUint(record.restrictionLists.size());
    for (const auto& list : record.restrictionLists) {
        out.VarUint(list.size());
        for (uint32_t code : list) out.VarUint(code);
    }

    // References are patched once every record's offset is known.
    struct Pending {
        size_t slot;
        ChRef ref;
    };
    std::vector<Pending> pending;
    auto reference = [&](const ChRef& ref) {
        const size_t slot = out.Placeholder(size_t(refWidth));
        pending.push_back({slot, ref});
    };
    std::vector<uint64_t> nodes, arcs;
    std::vector<std::pair<size_t, size_t>> roadSlots;  // (slot, road index)
    for (const ChNode& node : record.nodes) {
        nodes.push_back(tileBits + (outStart + out.Size() - start));
        out.VarInt(node.x).VarInt(node.y).VarUint(node.arcs.size());
        for (const ChRef& arc : node.arcs) reference(arc);
    }
    for (const ChArc& arc : record.arcs) {
        arcs.push_back(tileBits + (outStart + out.Size() - start));
        reference(arc.start);
        reference(arc.end);
        out.VarUint(arc.length).VarUint(arc.restrictionList).VarUint(arc.type);
        // An arc with a zero road and no road object takes the shortcut form. Table 11 ignores
        // roadObject, so there the id alone decides.
        const bool isRoad = arc.road != 0 || (network.table != 11 && arc.roadObject);
        if (network.table == 11) {
            out.VarUint(arc.road);
        } else if (arc.roadObject) {
            roadSlots.push_back({out.Placeholder(size_t(width)), *arc.roadObject});
        } else {
            out.Position(arc.road);
        }
        if (isRoad) {
            if (network.table == 11) out.VarUint(arc.firstPoint).VarUint(arc.pointCount);
            out.U8(arc.stored);
        } else {
            reference(arc.first);
            reference(arc.second);
            out.VarUint(arc.cost);
        }
    }
    std::vector<uint64_t> roads;
    if (!record.roads.empty()) {
        std::vector<Bytes> records;
        for (size_t i = 0; i < record.roads.size(); ++i) {
            Ovm1Object road = record.roads[i];
            // The feature word has 32 bits, so the tile bits come off the arc's reference first.
            // The arcs must already be written for their offsets to be known.
            if (i < record.roadArcs.size() && record.roadArcs[i])
                road.WithFeature(uint32_t(arcs.at(*record.roadArcs[i]) - tileBits));
            records.push_back(Ovm1ObjectRecord(road));
        }
        const Ovm1TileNodePtr leaf = Ovm1Leaf(records);
        out.PatchPosition(layerSlot, WriteTileTree(out, *leaf, outStart, start));
        // The first object lies six bytes into the leaf and the rest follow without gaps, so
        // adding up the sizes gives each offset from the record's start.
        uint64_t at = leaf->filePosition + 2 + 4 - start;
        for (const Bytes& r : records) {
            roads.push_back(at);
            at += r.size();
        }
    }
    // Throws std::out_of_range when an arc names a road the record lacks.
    for (const auto& [slot, road] : roadSlots) out.PatchPosition(slot, roads.at(road));
    for (const Pending& p : pending) {
        // Raw values go out without added tile bits, whereas the node and arc offsets already
        // carry them.
        uint64_t value = p.ref.value;
        if (p.ref.kind == ChRef::Kind::Node) value = nodes.at(size_t(p.ref.value));
        if (p.ref.kind == ChRef::Kind::Arc) value = arcs.at(size_t(p.ref.value));
        out.PatchUnsigned(p.slot, value, refWidth);
    }
    layout.nodes.push_back(std::move(nodes));
    layout.arcs.push_back(std::move(arcs));
    layout.roads.push_back(std::move(roads));
}

}  // namespace

Ovm1TableWriter ContractionHierarchyNetworkTable(ChNetwork network, std::shared_ptr<ChLayout> layoutOut) {
    if (network.table != 11 && network.table != 14 && network.table != 16)
        throw std::invalid_argument("contraction-hierarchy tables are 11, 14 and 16");
    return [network = std::move(network), layoutOut](ByteWriter& out, const Ovm1Layout& fileLayout) {
        // Added to out.Size(), this gives a file position even when out already holds earlier
        // bytes.
        const uint64_t outStart = fileLayout.tableStart - out.Size();
        if (network.table == 16)
            out.U32(network.headerLength.value_or(12))
                .U32(network.networkId)
                .U16(network.tile)
                .U8(network.extra1)
                .U8(network.extra2);
        ChLayout layout;
        size_t previousNextSlot = 0;
        for (size_t i = 0; i < network.records.size(); i++) {
            const uint64_t start = outStart + out.Size();
            // Must run before WriteRecord, which appends the new start: back() is still the
            // previous record here. A version 1 record leaves no slot, and so no link to its
            // successor.
            if (previousNextSlot) out.PatchPosition(previousNextSlot, start - layout.recordStarts.back());
            size_t nextSlot = 0;
            WriteRecord(out, outStart, network, network.records[i], nextSlot, layout);
            // An explicit next value is already in its slot and must not be replaced by the true
            // distance.
            previousNextSlot = network.records[i].next ? 0 : nextSlot;
        }
        if (layoutOut) *layoutOut = std::move(layout);
    };
}

}  // namespace OrvalisTest
