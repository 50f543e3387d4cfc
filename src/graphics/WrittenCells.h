#pragma once
// Which parts of a bitmap have been written since it was last cleared, in cells of
// kCellWidth x kCellHeight pixels. A label layer is as large as the picture under it but
// mostly empty: composed onto the picture cell run by cell run, its empty parts are never
// read, which costs time and, on systems that make a page even to read it, memory; label
// tests read no more than the written cells they reach.
// Marks may cover more than was written, never less.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Rect.h"

namespace OrvalisCore {

class TWrittenCells {
public:
    static constexpr int32_t kCellWidth = 64;
    static constexpr int32_t kCellHeight = 16;

    // Cells for a bitmap of width x height pixels (at least 1 each), none written.
    void Reset(int32_t width, int32_t height) {
        iWidth = width;
        iHeight = height;
        iColumns = (width + kCellWidth - 1) / kCellWidth;
        iCells.assign(size_t(iColumns) * size_t((height + kCellHeight - 1) / kCellHeight), 0);
        iAny = iAlways = false;
    }
    // None written, unless every cell is to count as written for good.
    void Clear() {
        if (iAny && !iAlways) std::fill(iCells.begin(), iCells.end(), uint8_t(0));
        iAny = iAlways;
    }
    // Every cell counts as written from now on, also after Clear: for a bitmap that others
    // may write into unseen.
    void MarkAllForGood() {
        std::fill(iCells.begin(), iCells.end(), uint8_t(1));
        iAny = iAlways = true;
    }

    // Pixels minX..maxX-1 of row y, inside the bitmap.
    void MarkRow(int32_t y, int32_t minX, int32_t maxX) {
        if (minX >= maxX) return;
        uint8_t* row = &iCells[size_t(y / kCellHeight) * size_t(iColumns)];
        std::memset(row + minX / kCellWidth, 1, size_t((maxX - 1) / kCellWidth - minX / kCellWidth + 1));
        iAny = true;
    }
    // A rectangle inside the bitmap.
    void Mark(const Rect& r) {
        if (r.minX >= r.maxX || r.minY >= r.maxY) return;
        for (int32_t cy = r.minY / kCellHeight; cy <= (r.maxY - 1) / kCellHeight; ++cy)
            MarkRow(cy * kCellHeight, r.minX, r.maxX);
    }

    // Calls f(x0, x1) for the pixels x0..x1-1 of row y that lie in marked cells, run by run,
    // within minX..maxX-1 (inside the bitmap), until f returns true; returns whether it did.
    // Pixels of unmarked cells are all 0.
    template <class F>
    bool FindInRow(int32_t y, int32_t minX, int32_t maxX, F&& f) const {
        if (minX >= maxX) return false;
        const int32_t first = minX / kCellWidth, end = (maxX - 1) / kCellWidth + 1;
        return FindRun(y / kCellHeight, first, end, [&](int32_t from, int32_t to) {
            return f(std::max(minX, from * kCellWidth), std::min(maxX, to * kCellWidth));
        });
    }
    // Calls f(rect) for each run of marked cells along a row of cells, cut to the bitmap; the
    // rectangles do not overlap.
    template <class F>
    void ForEachRun(F&& f) const {
        if (!iAny) return;
        const int32_t rows = int32_t(iCells.size() / size_t(iColumns));
        for (int32_t cy = 0; cy < rows; ++cy)
            FindRun(cy, 0, iColumns, [&](int32_t from, int32_t to) {
                f(Rect(from * kCellWidth, cy * kCellHeight, std::min(to * kCellWidth, iWidth),
                       std::min((cy + 1) * kCellHeight, iHeight)));
                return false;
            });
    }

private:
    // Calls f(from, to) for each run of marked cells from..to-1 among cells first..end-1 of
    // row cy, until f returns true; returns whether it did.
    template <class F>
    bool FindRun(int32_t cy, int32_t first, int32_t end, F&& f) const {
        const uint8_t* row = &iCells[size_t(cy) * size_t(iColumns)];
        for (int32_t cx = first; cx < end;) {
            if (!row[cx]) {
                ++cx;
                continue;
            }
            int32_t to = cx + 1;
            while (to < end && row[to]) ++to;
            if (f(cx, to)) return true;
            cx = to;
        }
        return false;
    }

    std::vector<uint8_t> iCells;  // one byte a cell, row by row
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    int32_t iColumns = 1;
    bool iAny = false;     // some cell marked
    bool iAlways = false;  // every cell marked for good
};

}  // namespace OrvalisCore
