#pragma once
// The outline of the area that a set of road lines covers: the reachable area (isochrone
// or isodistance polygon) of a router. The lines are drawn into a coarse occupancy grid,
// each cell thickened by its four neighbours; the boundaries of the filled cells are traced
// into contours of cell corners, which are then straightened and scaled back to map units.
// Every point of every line lies inside the outline, and lines that hold more (a search
// with a larger limit) give an outline that holds the smaller one's filled cells: the grid
// is laid on multiples of its cell size with room for the thickening around the lines,
// and straightening only ever adds to the filled cells.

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
// and y likewise; corner (c, r) is the lower-left corner of cell (c, r). minX and minY are
// multiples of the cell size, so that grids over different bounds with the same cell size
// share their cells, and a cell of a larger power-of-two size holds whole smaller ones.
// Each row keeps the span of columns it has filled: tracing looks only there, and a grid
// set up again for other bounds clears only those spans, so that one grid (of up to a
// megabyte) serves many outlines, each costing what its lines cover.
class TAreaGrid {
public:
    static constexpr int32_t kMaxCells = 1024;
    static constexpr int32_t kMinCellSize = 1024;

    // A grid without cells; Reset gives it bounds.
    TAreaGrid() = default;
    // A grid over the bounds (maxX and maxY included), its cell size the smallest
    // power-of-two multiple of 1024 map units that keeps both sides within kMaxCells; all
    // cells empty. Every cell a point of the bounds lies in has its four neighbours inside
    // the grid, so that the filled cells never reach the grid's edge. Bounds whose maximum
    // lies below their minimum (those of no points) give a grid without cells.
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

    // Marks every cell that a point of the line from a to b lies in, each with its four
    // neighbours; a point on the edge between two cells lies in the right or upper one, as
    // the integer division of its coordinates gives. A line of zero length marks the cell
    // of its point. Cells outside the grid are left out.
    void MarkLine(const Point& a, const Point& b);
    // MarkLine for every line between successive points of every contour; a contour of
    // one point marks the cell of that point.
    void MarkLines(const MPath& lines);

    // The boundaries of the filled cells as closed contours of corners: outer boundaries
    // clockwise, holes anticlockwise (y up). Holes smaller than a hundredth of the grid are
    // filled in, together with the filled cells inside them, which then have no boundary of
    // their own. Sets the traced-edge marks and fills those holes; call once.
    std::vector<std::vector<Point>> TraceBoundaries();

    // A corner in map units, saturated at the int32 range.
    Point CornerToMapUnits(const Point& corner) const;

private:
    uint8_t& Cell(int32_t column, int32_t row) { return iCells[size_t(row) * size_t(iColumns) + size_t(column)]; }
    uint8_t Cell(int32_t column, int32_t row) const { return iCells[size_t(row) * size_t(iColumns) + size_t(column)]; }
    // Marks rows first to last of the column, with the cells above, below, left and right
    // of them; cells outside the grid are left out.
    void MarkColumn(int64_t column, int64_t first, int64_t last);
    // Widens the row's span of filled columns to take first to last.
    void Touch(int32_t row, int32_t first, int32_t last) {
        TSpan& span = iSpans[size_t(row)];
        span.first = std::min(span.first, first);
        span.last = std::max(span.last, last);
    }
    void TraceFrom(Point start, int32_t direction, std::vector<Point>& corners);
    // Fills the empty cells joined to the empty cell through sides (a hole of the filled
    // cells, and nothing else when the hole is closed).
    void FillEmptyRegion(int32_t column, int32_t row);

    // Columns first to last of a row may hold filled cells; none when first > last.
    struct TSpan {
        int32_t first = INT32_MAX;
        int32_t last = -1;
    };

    int64_t iMinX = 0;
    int64_t iMinY = 0;
    int64_t iCellSize = kMinCellSize;
    int32_t iCellShift = 10;  // the cell size is 2 to this power
    int32_t iColumns = 0;
    int32_t iRows = 0;
    // At least Columns() * Rows() cells, all empty outside the rows' spans.
    std::vector<uint8_t> iCells;
    std::vector<TSpan> iSpans;  // one a row
    std::vector<Point> iCorners;  // the contour being traced, its storage kept
};

// Straightens a closed staircase contour of corners traced with the filled cells on its
// right (as TraceBoundaries gives them): runs of corners are replaced by the line from the
// run's first corner to its last, when every corner between lies on that line or on its
// right and the line passes within one corner (on either axis) of it. The line thus only
// cuts across empty cells, never into filled ones: outer boundaries grow and holes shrink
// by less than a cell. Contours of fewer than 4 corners are left as they are. Coordinates
// must lie within +-2^30 (a grid's corners lie within 0 to 1024), so that cross products
// fit 64 bits.
void StraightenCornerContour(std::vector<Point>& corners);

// The outline of the area around the lines (map units): outer contours anticlockwise,
// holes clockwise, every contour closed. Empty only when no contour has a point.
Outline TraceAreaOutline(const MPath& lines);
// The same on a grid the caller keeps (reset first, left filled).
Outline TraceAreaOutline(const MPath& lines, TAreaGrid& grid);

}  // namespace OrvalisCore
