/*
 * Packs a fixed set of rectangles into a static R-tree and later withdraws single entries from it.
 * Build takes the bounds of the entries' centres, sorts the entries by Hilbert position within
 * those bounds, copies them into leaf blocks and parallel arrays, then stacks covering levels
 * until one root block is left. Withdraw maps its rectangle through the same bounds, so a binary
 * search can look for the position Build stored; when the keys were not in order it searches the
 * tree instead.
 */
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
        // Quadrants count in curve order: (rx, ry) of (0,0), (0,1), (1,1), (1,0) give 0, 1, 2, 3,
        // each worth s * s cells. The largest sum, 2^32 - 1, just fits.
        d += s * s * ((3 * rx) ^ ry);
        // The two quadrants with ry 0 hold the curve transposed, about the other diagonal when rx
        // is 1, so that consecutive positions stay adjacent across quadrants.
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
    // When all centres share this coordinate there is no extent to divide by.
    if (hi <= lo) return 0;
    return uint32_t((__int128(value - lo) * 0xFFFF) / (hi - lo));
}

}  // namespace

// The centre bounds keep their old values: Withdraw reads them only while iKeysInOrder is set, and
// Build replaces them before use.
void PackedRTree::Clear() {
    iLevels.clear();
    iCounts.clear();
    iKeys.clear();
    iData.clear();
    iTags.clear();
    iCurve.clear();
    iKeysInOrder = false;
}

uint32_t PackedRTree::CurvePosition(const Rect& r) const {
    return HilbertIndex(GridPosition(DoubleCentre(r.minX, r.maxX), iLoX, iHiX),
                        GridPosition(DoubleCentre(r.minY, r.maxY), iLoY, iHiY));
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
        // Must be set before the loop below, since CurvePosition scales by these members.
        iLoX = loX;
        iHiX = hiX;
        iLoY = loY;
        iHiY = hiY;
        // Curve position above, input position below: one sort of plain integers, and
        // entries at the same position keep their input order.
        std::vector<uint64_t> order(n);
        bool keysInOrder = true;
        for (size_t i = 0; i < n; ++i) {
            order[i] = uint64_t(CurvePosition(entries[i].rect)) << 32 | uint64_t(i);
            // A repeated key also clears the flag, so in-order keys are unique.
            if (i > 0 && entries[i].key <= entries[i - 1].key) keysInOrder = false;
        }
        std::sort(order.begin(), order.end());

        iKeys.resize(n);
        iData.resize(n);
        iTags.resize(n);
        iCurve.resize(n);
        // Rounded up: 17 entries take 2 blocks, the second with one slot used.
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
            iCurve[k] = uint32_t(order[k] >> 32);
        }
        // Each level above holds the cover of every node of the one below.
        while (iLevels.back().size() > 1) {
            const size_t below = iLevels.size() - 1;
            const size_t nodes = iLevels[below].size();
            std::vector<Block> level((nodes + Fanout - 1) / Fanout);
            for (size_t j = 0; j < nodes; ++j) {
                const Block& child = iLevels[below][j];
                // Unused slots of the last block are zero and would stretch the cover to the
                // origin. With 17 entries, block 1 gives min(16, 17 - 16) = 1.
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
            // May move the level vectors, so the reference `leaves` must not be used from here on.
            iLevels.push_back(std::move(level));
            iCounts.push_back(nodes);
        }
        iKeysInOrder = keysInOrder;
    } catch (...) {
        Clear();
        throw;
    }
}

bool PackedRTree::Withdraw(const Rect& rect, uint64_t key) {
    auto withdraw = [this](size_t i) {
        if (iTags[i] == Withdrawn) return false;
        iTags[i] = Withdrawn;
        return true;
    };
    if (iKeysInOrder) {
        const int64_t x = DoubleCentre(rect.minX, rect.maxX), y = DoubleCentre(rect.minY, rect.maxY);
        // Such a centre belongs to no entry, and GridPosition needs a value within the bounds.
        if (x < iLoX || x > iHiX || y < iLoY || y > iHiY) return false;
        const uint32_t curve = CurvePosition(rect);
        size_t lo = 0, hi = iKeys.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            // Finds the first slot not below (curve, key), compared in that order.
            if (iCurve[mid] < curve || (iCurve[mid] == curve && iKeys[mid] < key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < iKeys.size() && iCurve[lo] == curve && iKeys[lo] == key && withdraw(lo);
    }
    bool found = false;
    Search(rect, [&](size_t i) {
        // Passing over withdrawn entries lets a repeated call reach the next one with the same
        // key.
        if (iKeys[i] != key || iTags[i] == Withdrawn) return true;
        found = withdraw(i);
        return false;
    });
    return found;
}

}  // namespace OrvalisCore
