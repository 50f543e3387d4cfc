#include "mapdata/PackedRTree.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace OrvalisCore {

namespace {

// The position of (x, y), each 16 bits, along a Hilbert curve through the 65536 x 65536
// grid.
uint32_t HilbertIndex(uint32_t x, uint32_t y) {
    uint32_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 0xFFFF - x;
                y = 0xFFFF - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// Twice the centre of [lo, hi], exact in 64 bits.
int64_t DoubleCentre(int32_t lo, int32_t hi) { return int64_t(lo) + int64_t(hi); }

// value (within [lo, hi]) scaled to 0..65535.
uint32_t GridPosition(int64_t value, int64_t lo, int64_t hi) {
    if (hi <= lo) return 0;
    return uint32_t((__int128(value - lo) * 0xFFFF) / (hi - lo));
}

}  // namespace

void PackedRTree::Clear() {
    iLevels.clear();
    iCounts.clear();
    iKeys.clear();
    iData.clear();
    iTags.clear();
}

void PackedRTree::Build(const std::vector<Entry>& entries) {
    Clear();
    const size_t n = entries.size();
    if (n == 0) return;
    try {
        int64_t loX = INT64_MAX, loY = INT64_MAX, hiX = INT64_MIN, hiY = INT64_MIN;
        for (const Entry& e : entries) {
            const int64_t x = DoubleCentre(e.rect.minX, e.rect.maxX), y = DoubleCentre(e.rect.minY, e.rect.maxY);
            loX = std::min(loX, x);
            hiX = std::max(hiX, x);
            loY = std::min(loY, y);
            hiY = std::max(hiY, y);
        }
        // Curve position above, input position below: one sort of plain integers, and
        // entries at the same position keep their input order.
        std::vector<uint64_t> order(n);
        for (size_t i = 0; i < n; ++i) {
            const Rect& r = entries[i].rect;
            const uint32_t h = HilbertIndex(GridPosition(DoubleCentre(r.minX, r.maxX), loX, hiX),
                                            GridPosition(DoubleCentre(r.minY, r.maxY), loY, hiY));
            order[i] = uint64_t(h) << 32 | uint64_t(i);
        }
        std::sort(order.begin(), order.end());

        iKeys.resize(n);
        iData.resize(n);
        iTags.resize(n);
        iLevels.emplace_back((n + Fanout - 1) / Fanout);
        iCounts.push_back(n);
        std::vector<Block>& leaves = iLevels[0];
        constexpr size_t Ahead = 8;  // the entries are read at random: asked for ahead
        for (size_t k = 0; k < n; ++k) {
            if (k + Ahead < n) __builtin_prefetch(&entries[size_t(order[k + Ahead] & 0xFFFFFFFFu)]);
            const Entry& e = entries[size_t(order[k] & 0xFFFFFFFFu)];
            Block& b = leaves[k / Fanout];
            const size_t slot = k % Fanout;
            b.minX[slot] = e.rect.minX;
            b.minY[slot] = e.rect.minY;
            b.maxX[slot] = e.rect.maxX;
            b.maxY[slot] = e.rect.maxY;
            iKeys[k] = e.key;
            iData[k] = e.data;
            iTags[k] = e.tag;
        }
        // Each level above holds the cover of every node of the one below.
        while (iLevels.back().size() > 1) {
            const size_t below = iLevels.size() - 1;
            const size_t nodes = iLevels[below].size();
            std::vector<Block> level((nodes + Fanout - 1) / Fanout);
            for (size_t j = 0; j < nodes; ++j) {
                const Block& child = iLevels[below][j];
                const size_t used = std::min(size_t(Fanout), iCounts[below] - j * Fanout);
                Rect cover(child.minX[0], child.minY[0], child.maxX[0], child.maxY[0]);
                for (size_t i = 1; i < used; ++i) {
                    cover.minX = std::min(cover.minX, child.minX[i]);
                    cover.minY = std::min(cover.minY, child.minY[i]);
                    cover.maxX = std::max(cover.maxX, child.maxX[i]);
                    cover.maxY = std::max(cover.maxY, child.maxY[i]);
                }
                Block& parent = level[j / Fanout];
                const size_t slot = j % Fanout;
                parent.minX[slot] = cover.minX;
                parent.minY[slot] = cover.minY;
                parent.maxX[slot] = cover.maxX;
                parent.maxY[slot] = cover.maxY;
            }
            iLevels.push_back(std::move(level));
            iCounts.push_back(nodes);
        }
    } catch (...) {
        Clear();
        throw;
    }
}

bool PackedRTree::Withdraw(const Rect& rect, const void* data) {
    bool found = false;
    Search(rect, [&](size_t i) {
        if (iData[i] != data || iTags[i] == Withdrawn) return true;  // a freed object's address may come back
        iTags[i] = Withdrawn;
        found = true;
        return false;
    });
    return found;
}

}  // namespace OrvalisCore
