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
            ASSERT_TRUE(tree.Withdraw(entries[i].rect, i));
            EXPECT_FALSE(tree.Withdraw(entries[i].rect, i));  // already withdrawn
        }
        tree.Search(Rect::Everything(), [&](size_t i) {
            EXPECT_EQ(tree.Tag(i) == PackedRTree::Withdrawn, tree.Key(i) % 7 == 0) << tree.Key(i);
        });
    }
}

// Entries withdrawn one by one, many of them piled on one spot: given in increasing key
// order (found by their curve position and key) and in another order (found by a search),
// each is withdrawn once, and an entry of another rectangle or key is not there.
TEST(PackedRTree, WithdrawsEntriesPiledOnOneSpot) {
    for (const bool keysInOrder : {true, false}) {
        std::mt19937_64 random(9);
        std::vector<PackedRTree::Entry> entries(3000);
        for (size_t i = 0; i < entries.size(); ++i) {
            Rect r(40, 40, 41, 41);
            if (i % 4 == 0) {
                const int32_t x = int32_t(random() % 100);
                const int32_t y = int32_t(random() % 100);
                r = Rect(x, y, x + 1, y + 3);
            }
            entries[i] = {r, keysInOrder ? 10 + 2 * i : 10 + 2 * (i * 7919 % entries.size()), nullptr, 1};
        }
        PackedRTree tree;
        tree.Build(entries);
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t n = 0; n < order.size(); ++n) {
            const PackedRTree::Entry& e = entries[order[n]];
            EXPECT_FALSE(tree.Withdraw(e.rect, e.key + 1)) << keysInOrder;
            EXPECT_FALSE(tree.Withdraw(Rect(e.rect.minX + 200, e.rect.minY, e.rect.maxX + 200, e.rect.maxY), e.key));
            ASSERT_TRUE(tree.Withdraw(e.rect, e.key)) << keysInOrder << " " << n;
            ASSERT_FALSE(tree.Withdraw(e.rect, e.key)) << keysInOrder << " " << n;
            if (n % 500 == 0) {
                size_t left = 0;
                tree.Search(Rect::Everything(), [&](size_t i) { left += tree.Tag(i) != PackedRTree::Withdrawn; });
                EXPECT_EQ(left, order.size() - n - 1);
            }
        }
    }
}

}  // namespace
