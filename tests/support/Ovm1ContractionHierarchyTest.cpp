// The writer of the contraction-hierarchy tables against bytes assembled by hand.

#include <gtest/gtest.h>

#include "ByteWriter.h"
#include "Ovm1ContractionHierarchy.h"

using namespace OrvalisTest;

namespace {

// Runs the table writer on an empty writer with four-byte positions. References count from their
// record's start, so the default layout does not affect them. When given, layout receives the
// offsets of this run.
Bytes Written(const ChNetwork& network, ChLayout* layout = nullptr) {
    auto out = std::make_shared<ChLayout>();
    ByteWriter writer(true, 4);
    ContractionHierarchyNetworkTable(network, out)(writer, Ovm1Layout{});
    if (layout) *layout = *out;
    return writer.Take();
}

}  // namespace

TEST(Ovm1ContractionHierarchy, GoldenUntiledRecord) {
    // One node with a road arc (a loop) and a shortcut over it.
    ChNetwork network;
    // The nonzero road makes the first arc a road arc; the second leaves road at 0 and becomes a
    // shortcut.
    network.records.push_back(
        {.profile = "<p/>",
         .restrictionLists = {{10}},
         .nodes = {{100, -3, {ChRef::Arc(0)}}},
         .arcs = {{.start = ChRef::Node(0), .end = ChRef::Node(0), .length = 300, .restrictionList = 1,
                   .type = 0x800, .road = 0x1234, .firstPoint = 0, .pointCount = 2, .stored = 7},
                  {.start = ChRef::Node(0), .end = ChRef::Node(0), .length = 5, .first = ChRef::Arc(0),
                   .second = ChRef::Arc(0), .cost = 1000}}});
    // The offsets follow from the sizes: 18 header bytes and 3 of lists put the node at 21 (0x15),
    // its 8 bytes put the road arc at 29 (0x1d), and that arc's 18 bytes put the shortcut at 47
    // (0x2f). Signed varints are zigzag coded, so 100 is stored as 200 (c8 01) and -3 as 5.
    const Bytes golden = FromHex(R"hex(
        00 00 00 12             # L = 18: the restriction lists follow the header
        00 00 00 00             # no routing layer
        02                      # version 2
        04 3c 70 2f 3e          # "<p/>"
        00 00 00 00             # no next record
        01 01 0a                # one list of one code: restriction 1, role 2
        c8 01 05 01             # node at 0x15: (100, -3), one arc
        00 00 00 1d             #   the arc at 0x1d
        00 00 00 15 00 00 00 15 # arc at 0x1d: from and to the node
        ac 02 01 80 10          #   300 m, list 1, FeatureInfo 0x800
        b4 24 00 02 07          #   road 0x1234 from point 0, two points, stored byte 7
        00 00 00 15 00 00 00 15 # shortcut at 0x2f
        05 00 00 00             #   5 m, no list, type 0, road 0
        00 00 00 1d 00 00 00 1d # over the arc twice
        e8 07                   #   cost 1000
    )hex");
    ChLayout layout;
    EXPECT_EQ(ToHex(Written(network, &layout)), ToHex(golden));
    EXPECT_EQ(layout.nodes, std::vector<std::vector<uint64_t>>{{0x15}});
    EXPECT_EQ(layout.arcs, (std::vector<std::vector<uint64_t>>{{0x1d, 0x2f}}));
}

// Checks what tiling changes: the table header, and six-byte references with the tile above the
// offset. Offsets still count from the record, not from the 12-byte table header: 10 bytes of L
// and an empty list count put the node at 0x0b, and its 9 bytes put the arc at 0x14.
TEST(Ovm1ContractionHierarchy, GoldenTiledHeaderAndReferences) {
    ChNetwork network;
    network.table = 16;
    network.networkId = 0x77;
    network.tile = 3;
    network.extra1 = 1;
    network.extra2 = 2;
    network.records.push_back({.version = 1,
                               .nodes = {{0, 0, {ChRef::Arc(0)}}},
                               .arcs = {{.start = ChRef::Node(0), .end = ChRef::Node(0), .road = 0x40, .stored = 9}}});
    const Bytes golden = FromHex(R"hex(
        00 00 00 0c 00 00 00 77 00 03 01 02  # header: 12 bytes, network 0x77, tile 3, two bytes
        00 00 00 0a 00 00 00 00 01 00        # L = 10, version 1 (no next offset), empty profile
        00                                   # no restriction lists
        00 00 01 00 03 00 00 00 14           # node at 0x0b: one arc, tile 3 above the four bytes
        00 03 00 00 00 0b 00 03 00 00 00 0b  # arc at 0x14
        00 00 00 00 00 00 40 09              # no length, list or type; road 0x40 (plain width); byte 9
    )hex");
    ChLayout layout;
    EXPECT_EQ(ToHex(Written(network, &layout)), ToHex(golden));
    // The layout keeps the tile bits, so its values match the stored references.
    EXPECT_EQ(layout.arcs, std::vector<std::vector<uint64_t>>{{(uint64_t(3) << 32) + 0x14}});
}
