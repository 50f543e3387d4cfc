// The writer of the A* routing tables against bytes assembled by hand.

#include <gtest/gtest.h>

#include "ByteWriter.h"
#include "Ovm1AStarTables.h"

using namespace OrvalisTest;

namespace {

// Two nodes joined by one arc of three points, one restriction list, two road types.
AStarNetwork TinyNetwork() {
    // The types 0x243 and 0x43 differ in one bit, so listings with their directions swapped would
    // show in the bytes.
    AStarNetwork network;
    network.nodes = {{0, 0, {}}, {-2, 100, {}}};
    network.restrictionLists = {{28}};
    AddArc(network, {.first = 0, .second = 1, .length = 300, .forwardType = 0x243, .backwardType = 0x43,
                     .roadId = 0x1234, .firstPoint = 0, .pointCount = 3, .startHeading = 0.5f, .endHeading = -1.0f,
                     .restrictionList = 1, .forwardTypeIndex = 0, .backwardTypeIndex = 1});
    return network;
}

}  // namespace

// Covers AddArc as well as the table writer, since node 1's listing is derived and not given.
// Variable-length numbers hold seven bits a byte, lowest first: 300 is 44 + 2 * 128, hence ac 02.
// Signed ones are zigzag coded first, so -2 becomes 3 and 100 becomes 200, hence c8 01.
TEST(Ovm1AStarTables, GoldenNetwork) {
    const Bytes golden = FromHex(R"hex(
        02                      # two nodes
        00 00                   # (0, 0)
        03 c8 01                # (-2, 100), zigzag
        01                      # one restriction list
        01 1c                   # of one code, 28
        01                      # node 0: one arc
        01 ac 02 c3 04 b4 24    # to node 1, 300 m, type 0x243, road 0x1234
        00 03                   # from point 0, three points
        3f 00 00 00 bf 80 00 00 # headings 0.5 and -1
        01                      # restriction list 1
        01                      # node 1: the same arc, backwards
        00 ac 02 43 b4 24       # to node 0, 300 m, type 0x43, road 0x1234
        02 03                   # from point 2, three points
        40 09 0f db c0 29 0f db # headings -1 + pi and 0.5 - pi in single precision
        01
    )hex");
    // Compared as hex text, so that a mismatch prints both tables in readable form.
    EXPECT_EQ(ToHex(AStarNetworkTable(TinyNetwork())), ToHex(golden));
}

// Both records are written, but only one type index follows them: node 1's listing, which has
// index 1, is not a made arc. Each record ends in seven four-byte limits and a flag byte.
TEST(Ovm1AStarTables, GoldenExtraInformation) {
    AStarExtraInfo extra;
    extra.signalNodes = {1};
    ExtendedRoadTypeRecord heavy;
    heavy.featureInfo = 0x243;
    // The records name each other: heavy points to record 1, and back keeps the default 0, which
    // is heavy.
    heavy.reverseIndex = 1;
    heavy.limits[0] = 7.5f;
    heavy.hazmat = true;
    ExtendedRoadTypeRecord back;
    back.featureInfo = 0x43;
    extra.types = std::vector<ExtendedRoadTypeRecord>{heavy, back};
    const Bytes golden = FromHex(R"hex(
        00 01                   # reserved, one arc
        01 01                   # one signal node: gap 1, node 1
        01                      # marker: road types follow
        02                      # two of them
        c3 04 01                # 0x243, reverse 1
        40 f0 00 00  00 00 00 00  00 00 00 00  00 00 00 00   # weight 7.5, no other limits
        00 00 00 00  00 00 00 00  00 00 00 00
        01                      # hazardous goods not allowed
        43 00                   # 0x43, reverse 0
        00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00
        00 00 00 00  00 00 00 00  00 00 00 00
        00
        00                      # the one arc made (node 0's listing) has type 0
    )hex");
    EXPECT_EQ(ToHex(AStarExtraTable(TinyNetwork(), extra)), ToHex(golden));

    // Signal nodes become gaps; without types the table ends after them.
    AStarExtraInfo signals;
    // Each gap counts from one past the node before: 0, then 1 - 1 = 0, then 5 - 2 = 3.
    signals.signalNodes = {0, 1, 5};
    // The network makes one arc, so the 09 in the result shows that a given count replaces the
    // real one.
    signals.arcCount = 9;
    EXPECT_EQ(ToHex(AStarExtraTable(TinyNetwork(), signals)), "00 09 03 00 00 03");
}
