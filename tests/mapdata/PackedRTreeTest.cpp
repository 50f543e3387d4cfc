// The packed R-tree: searches find exactly the entries overlapping the window (touching
// edges count) with their keys, data and tags, for sets of one entry to several levels of
// nodes, with rectangles spread over the whole int32 range or piled on one spot; withdrawn
// entries are found with their tag changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "mapdata/PackedRTree.h"

using namespace OrvalisCore;

namespace {

bool Overlap(const Rect& a, const Rect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

std::vector<size_t> Found(const PackedRTree& tree, const Rect& window) {
    std::vector<size_t> found;
    tree.Search(window, [&](size_t i) { found.push_back(size_t(tree.Key(i))); });
    std::sort(found.begin(), found.end());
    return found;
}

TEST(PackedRTree, FindsWhatOverlapsAndWithdraws) {
    struct Case {
        size_t count;
        int64_t lo, hi;  // coordinates drawn from [lo, hi]
        int64_t side;    // largest side
    } cases[] = {{0, 0, 10, 5},         {1, 0, 10, 5},          {16, 0, 100, 5},
                 {17, 0, 100, 5},       {300, 0, 1000, 50},     {5000, 0, 100000, 2000},
                 {700, 7, 7, 0},        {2000, INT32_MIN, INT32_MAX, INT64_C(1) << 31}};
    std::mt19937_64 random(5);
    for (const Case& c : cases) {
        auto coordinate = [&] { return int32_t(c.lo + int64_t(random() % uint64_t(c.hi - c.lo + 1))); };
        auto rect = [&] {
            const int32_t x = coordinate(), y = coordinate();
            const int64_t w = int64_t(random() % uint64_t(c.side + 1)), h = int64_t(random() % uint64_t(c.side + 1));
            return Rect(x, y, int32_t(std::min<int64_t>(INT32_MAX, x + w)), int32_t(std::min<int64_t>(INT32_MAX, y + h)));
        };
        std::vector<PackedRTree::Entry> entries(c.count);
        for (size_t i = 0; i < c.count; ++i) entries[i] = {rect(), i, &entries[i], uint32_t(i % 3)};
        PackedRTree tree;
        tree.Build(entries);
        ASSERT_EQ(tree.Size(), c.count);
        for (int32_t q = 0; q < 50; ++q) {
            const Rect window = q == 0 ? Rect::Everything() : rect();
            std::vector<size_t> expected;
            for (size_t i = 0; i < c.count; ++i)
                if (Overlap(entries[i].rect, window)) expected.push_back(i);
            ASSERT_EQ(Found(tree, window), expected) << c.count << " " << q;
        }
        tree.Search(Rect::Everything(), [&](size_t i) {
            EXPECT_EQ(tree.Data(i), &entries[tree.Key(i)]);
            EXPECT_EQ(tree.Tag(i), tree.Key(i) % 3);
        });
        for (size_t i = 0; i < c.count; i += 7) {
            ASSERT_TRUE(tree.Withdraw(entries[i].rect, &entries[i]));
            EXPECT_FALSE(tree.Withdraw(entries[i].rect, &entries[i]));  // already withdrawn
        }
        tree.Search(Rect::Everything(), [&](size_t i) {
            EXPECT_EQ(tree.Tag(i) == PackedRTree::Withdrawn, tree.Key(i) % 7 == 0) << tree.Key(i);
        });
    }
}

}  // namespace
