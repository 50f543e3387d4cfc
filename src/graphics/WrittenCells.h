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
        iAny = false;
    }
    void Clear() {
        if (iAny) std::fill(iCells.begin(), iCells.end(), uint8_t(0));
        iAny = false;
    }
    bool Any() const { return iAny; }

    // Pixels minX..maxX-1 of row y, inside the bitmap.
    void MarkRow(int32_t y, int32_t minX, int32_t maxX) {
        if (minX >= maxX) return;
        uint8_t* row = &iCells[size_t(y / kCellHeight) * size_t(iColumns)];
        std::memset(row + minX / kCellWidth, 1, size_t((maxX - 1) / kCellWidth - minX / kCellWidth + 1));
        iAny = true;
    }
    // Calls f(x0, x1) for the pixels x0..x1-1 of row y that lie in marked cells, run by run,
    // within minX..maxX-1 (inside the bitmap), until f returns true; returns whether it did.
    // Pixels of unmarked cells are all 0.
    template <class F>
    bool FindInRow(int32_t y, int32_t minX, int32_t maxX, F&& f) const {
        if (minX >= maxX) return false;
        const uint8_t* row = &iCells[size_t(y / kCellHeight) * size_t(iColumns)];
        const int32_t last = (maxX - 1) / kCellWidth;
        for (int32_t cx = minX / kCellWidth; cx <= last;) {
            if (!row[cx]) {
                ++cx;
                continue;
            }
            int32_t end = cx + 1;
            while (end <= last && row[end]) ++end;
            if (f(std::max(minX, cx * kCellWidth), std::min(maxX, end * kCellWidth))) return true;
            cx = end;
        }
        return false;
    }
    void MarkAll() {
        if (!iCells.empty()) std::fill(iCells.begin(), iCells.end(), uint8_t(1));
        iAny = true;
    }
    // A rectangle inside the bitmap.
    void Mark(const Rect& r) {
        if (r.minX >= r.maxX || r.minY >= r.maxY) return;
        for (int32_t cy = r.minY / kCellHeight; cy <= (r.maxY - 1) / kCellHeight; ++cy)
            MarkRow(cy * kCellHeight, r.minX, r.maxX);
    }

    // Calls f(rect) for each run of written cells along a row of cells, cut to the bitmap;
    // the rectangles do not overlap.
    template <class F>
    void ForEachRun(F&& f) const {
        if (!iAny) return;
        const int32_t rows = int32_t(iCells.size() / size_t(iColumns));
        for (int32_t cy = 0; cy < rows; ++cy) {
            const uint8_t* row = &iCells[size_t(cy) * size_t(iColumns)];
            for (int32_t cx = 0; cx < iColumns;) {
                if (!row[cx]) {
                    ++cx;
                    continue;
                }
                int32_t end = cx + 1;
                while (end < iColumns && row[end]) ++end;
                f(Rect(cx * kCellWidth, cy * kCellHeight, std::min(end * kCellWidth, iWidth),
                       std::min((cy + 1) * kCellHeight, iHeight)));
                cx = end;
            }
        }
    }

private:
    std::vector<uint8_t> iCells;  // one byte a cell, row by row
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    int32_t iColumns = 1;
    bool iAny = false;
};

}  // namespace OrvalisCore
