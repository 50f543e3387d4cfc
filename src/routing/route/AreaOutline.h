#pragma once
// The outline of the area that a set of road lines covers: the reachable area (isochrone
// or isodistance polygon) of a router. The lines are drawn into a coarse occupancy grid,
// each cell thickened by its four neighbours; the boundaries of the filled cells are traced
// into contours of cell corners, which are then straightened and scaled back to map units.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/Path.h"

namespace OrvalisCore {

// A grid of at most kMaxCells by kMaxCells cells over a rectangle of map units. Bit 0 of a
// cell marks it filled; while tracing, bit 1 marks a traced left edge and bit 2 a traced
// right edge. Cell (c, r) covers x from minX + c * cellSize to minX + (c + 1) * cellSize,
// and y likewise; corner (c, r) is the lower-left corner of cell (c, r).
// Each row keeps the span of columns it has filled: tracing looks only there, and a grid
// set up again for other bounds clears only those spans, so that one grid (of up to a
// megabyte) serves many outlines, each costing what its lines cover.
class TAreaGrid {
public:
    static constexpr int32_t kMaxCells = 1024;
    static constexpr int32_t kMinCellSize = 1024;

    // A grid without cells; Reset gives it bounds.
    TAreaGrid() = default;
    // A grid over the bounds, its cell size the smallest power-of-two multiple of 1024 map
    // units that keeps both sides within kMaxCells; all cells empty. Bounds narrower or
    // lower than 1 give a grid without cells.
    explicit TAreaGrid(const Rect& bounds) { Reset(bounds); }
    // Empties the grid and sets it over other bounds, as the constructor does, keeping its
    // storage.
    void Reset(const Rect& bounds);

    bool IsEmpty() const { return iColumns == 0; }
    int32_t Columns() const { return iColumns; }
    int32_t Rows() const { return iRows; }
    int64_t CellSize() const { return iCellSize; }
    bool Filled(int32_t column, int32_t row) const {
        return column >= 0 && row >= 0 && column < iColumns && row < iRows && (Cell(column, row) & 1) != 0;
    }

    // Marks every cell the line from a to b passes, by Bresenham's walk over cells, each
    // with its four neighbours. Lines of zero length mark nothing.
    void MarkLine(const Point& a, const Point& b);
    // MarkLine for every line between successive points of every contour.
    void MarkLines(const MPath& lines);

    // The boundaries of the filled cells as closed contours of corners: outer boundaries
    // clockwise, holes anticlockwise (y up). Holes smaller than a hundredth of the grid are
    // left out, which fills them in. Sets the traced-edge marks; call once.
    std::vector<std::vector<Point>> TraceBoundaries();

    // A corner in map units, saturated at the int32 range.
    Point CornerToMapUnits(const Point& corner) const;

private:
    uint8_t& Cell(int32_t column, int32_t row) { return iCells[size_t(row) * size_t(iColumns) + size_t(column)]; }
    uint8_t Cell(int32_t column, int32_t row) const { return iCells[size_t(row) * size_t(iColumns) + size_t(column)]; }
    void Fill(int32_t column, int32_t row);
    // Widens the row's span of filled columns to take first to last.
    void Touch(int32_t row, int32_t first, int32_t last) {
        TSpan& span = iSpans[size_t(row)];
        span.first = std::min(span.first, first);
        span.last = std::max(span.last, last);
    }
    void TraceFrom(Point start, int32_t direction, std::vector<Point>& corners);

    // Columns first to last of a row may hold filled cells; none when first > last.
    struct TSpan {
        int32_t first = INT32_MAX;
        int32_t last = -1;
    };

    int64_t iMinX = 0;
    int64_t iMinY = 0;
    int64_t iCellSize = kMinCellSize;
    int32_t iColumns = 0;
    int32_t iRows = 0;
    // At least Columns() * Rows() cells, all empty outside the rows' spans.
    std::vector<uint8_t> iCells;
    std::vector<TSpan> iSpans;  // one a row
    std::vector<Point> iCorners;  // the contour being traced, its storage kept
};

// Straightens a closed staircase contour of corners: runs of corners that all lie within
// one corner (on either axis) of a line from the run's first corner are replaced by that
// line. Contours of fewer than 4 corners are left as they are. Coordinates must lie within
// +-2^30 (a grid's corners lie within 0 to 1024), so that cross products fit 64 bits.
void StraightenCornerContour(std::vector<Point>& corners);

// The outline of the area around the lines (map units): outer contours anticlockwise,
// holes clockwise, every contour closed. Empty when the lines' bounds are narrower or lower
// than 1 map unit.
Outline TraceAreaOutline(const MPath& lines);
// The same on a grid the caller keeps (reset first, left filled).
Outline TraceAreaOutline(const MPath& lines, TAreaGrid& grid);

}  // namespace OrvalisCore
