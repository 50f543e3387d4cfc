// Flat TECH networks and their full hub labels on a small graph whose cheapest ways are
// worked out by hand.

#include <gtest/gtest.h>

#include "Ovm1TechGraphs.h"

using namespace OrvalisTest;

TEST(Ovm1TechGraphs, FlatNetworkAndFullLabels) {
    // Road 0 both ways (nodes 0, 1), road 1 one way (node 2), road 2 impassable (node 3).
    const auto line = Ovm1Object::Line({{0, 0}, {10, 0}});
    Ovm1TechNetwork n = FlatTech({{line, 10, 20, false, {}}, {line, 5, {}, true, 2}, {line, 0xFFFFFFFF, {}, false, {}}},
                                 {{0, 2, 1}, {2, 1, 3}, {0, 1, 50}, {2, 3, 0}, {3, 0, 0}});
    ASSERT_EQ(n.nodes.size(), 4u);
    EXPECT_EQ(FlatTechNode(n, 0, false), 1u);
    EXPECT_EQ(n.nodes[1].flags, 2);
    EXPECT_EQ(n.nodes[2].flags, 1);
    EXPECT_EQ(n.nodes[0].out, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(n.nodes[1].in, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(n.roads[1].gradient, 2);

    FullHubLabels(n, {1, 2, 3, 4}, {10, 20, 30, 40});
    // From node 0: to 2 costs 1 + 5; to 1 through 2 costs 6 + 3 + 20 = 29 (below 50 + 20).
    const auto& f = n.labels[0].forward;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].cost, 0u);
    EXPECT_EQ(f[1].hub, 1u);
    EXPECT_EQ(f[1].cost, 29u);
    EXPECT_EQ(f[1].time, 5u);
    EXPECT_EQ(f[1].distance, 50u);
    EXPECT_EQ(f[2].hub, 2u);
    EXPECT_EQ(f[2].cost, 6u);
    // Node 1 is reached from 0, from 2 and from itself; the impassable node has no labels.
    const auto& b = n.labels[1].backward;
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].hub, 0u);
    EXPECT_EQ(b[0].cost, 29u);
    EXPECT_EQ(b[2].hub, 2u);
    EXPECT_EQ(b[2].cost, 23u);
    EXPECT_TRUE(n.labels[3].forward.empty() && n.labels[3].backward.empty());
}
