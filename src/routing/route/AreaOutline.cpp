#include "routing/route/AreaOutline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

// Directions of the boundary walk; the filled cells always lie on the right.
enum Direction : int32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

// Twice the signed area of a closed contour, anticlockwise positive.
int64_t DoubleArea(const std::vector<Point>& corners) {
    int64_t sum = 0;
    for (size_t i = 0, n = corners.size(); i < n; ++i) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % n];
        sum += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
    }
    return sum;
}

int64_t Cross(const Point2<int64_t>& u, const Point2<int64_t>& v) { return u.x * v.y - u.y * v.x; }

// A quotient rounded down, for a divisor above 0.
template <typename T>
T FloorDiv(T a, T b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A 128-bit n divided by d above 0, rounded down, and its remainder; in 64 bits where n
// fits, which spares the slow 128-bit division for all but lines of extreme length.
int64_t FloorDivWide(__int128 n, int64_t d, int64_t& remainder) {
    const int64_t q =
        n >= INT64_MIN && n <= INT64_MAX ? FloorDiv<int64_t>(int64_t(n), d) : int64_t(FloorDiv<__int128>(n, d));
    remainder = int64_t(n - __int128(q) * d);
    return q;
}

}  // namespace

void TAreaGrid::Reset(const Rect& bounds) {
    for (int32_t r = 0; r < iRows; ++r) {
        const TSpan span = iSpans[size_t(r)];
        if (span.first <= span.last) std::memset(&Cell(span.first, r), 0, size_t(span.last - span.first + 1));
    }
    iMinX = iMinY = 0;
    iCellSize = kMinCellSize;
    iCellShift = 10;
    iColumns = iRows = 0;
    iSpans.clear();
    if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) return;
    // Every cell a point of the bounds lies in, with room for its neighbours.
    int64_t firstColumn = 0, firstRow = 0, columns = 0, rows = 0;
    for (;; iCellSize *= 2, ++iCellShift) {
        firstColumn = (int64_t(bounds.minX) >> iCellShift) - 1;
        firstRow = (int64_t(bounds.minY) >> iCellShift) - 1;
        columns = (int64_t(bounds.maxX) >> iCellShift) + 2 - firstColumn;
        rows = (int64_t(bounds.maxY) >> iCellShift) + 2 - firstRow;
        if (columns <= kMaxCells && rows <= kMaxCells) break;
    }
    iMinX = firstColumn * iCellSize;
    iMinY = firstRow * iCellSize;
    iColumns = int32_t(columns);
    iRows = int32_t(rows);
    const size_t cells = size_t(iColumns) * size_t(iRows);
    if (iCells.size() < cells) iCells.resize(cells, 0);
    iSpans.resize(size_t(iRows));
}

void TAreaGrid::MarkColumn(int64_t column, int64_t first, int64_t last) {
    if (column > 0 && column < iColumns - 1 && first > 0 && last < iRows - 1) {
        // Inside the grid's edge, as all cells of lines within its bounds are.
        const int32_t c = int32_t(column);
        uint8_t* cell = &Cell(c, int32_t(first) - 1);
        *cell |= 1;
        Touch(int32_t(first) - 1, c, c);
        for (int32_t r = int32_t(first); r <= int32_t(last); ++r) {
            cell += iColumns;
            cell[-1] |= 1;
            cell[0] |= 1;
            cell[1] |= 1;
            Touch(r, c - 1, c + 1);
        }
        cell[iColumns] |= 1;
        Touch(int32_t(last) + 1, c, c);
        return;
    }
    for (int64_t r = std::max<int64_t>(first - 1, 0), end = std::min<int64_t>(last + 1, iRows - 1); r <= end; ++r) {
        // The column itself one row further each way; its neighbours left and right.
        const bool beside = r >= first && r <= last;
        const int64_t c0 = std::max<int64_t>(beside ? column - 1 : column, 0);
        const int64_t c1 = std::min<int64_t>(beside ? column + 1 : column, iColumns - 1);
        if (c0 > c1) continue;
        uint8_t* cell = &Cell(int32_t(c0), int32_t(r));
        for (int64_t c = c0; c <= c1; ++c) *cell++ |= 1;
        Touch(int32_t(r), int32_t(c0), int32_t(c1));
    }
}

void TAreaGrid::MarkLine(const Point& a, const Point& b) {
    if (IsEmpty()) return;
    // Grid coordinates (map units from the grid's lower-left corner), from left to right.
    int64_t x0 = a.x - iMinX, y0 = a.y - iMinY, x1 = b.x - iMinX, y1 = b.y - iMinY;
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // The cell size is a power of two: cells of coordinates by shifts, rounding down.
    const int64_t s = iCellSize;
    const int32_t shift = iCellShift;
    const int64_t firstColumn = std::max<int64_t>(x0 >> shift, 0);
    const int64_t lastColumn = std::min<int64_t>(x1 >> shift, iColumns - 1);
    if (firstColumn > lastColumn) return;
    const int64_t floor0 = y0 >> shift, floor1 = y1 >> shift;
    // An end on a cell's corner lies in the cell above and right of it, whose neighbours
    // are filled; where the line does not pass into the fourth cell around the corner,
    // that one is filled too (without neighbours: a line through the corner fills it), so
    // that the end lies inside the filled cells, not on their boundary.
    for (const auto& [x, y] : {std::pair(x0, y0), std::pair(x1, y1)}) {
        const int64_t c = x >> shift, r = y >> shift;
        if (x == c * s && y == r * s && c >= 1 && r >= 1 && c <= iColumns && r <= iRows) {
            Cell(int32_t(c - 1), int32_t(r - 1)) |= 1;
            Touch(int32_t(r - 1), int32_t(c - 1), int32_t(c - 1));
        }
    }
    if (y0 == y1) {
        for (int64_t c = firstColumn; c <= lastColumn; ++c) MarkColumn(c, floor0, floor0);
        return;
    }
    if (x0 == x1) {
        MarkColumn(firstColumn, std::min(floor0, floor1), std::max(floor0, floor1));
        return;
    }
    // Column by column, left to right. Within a column the line runs from its height at
    // the column's left edge (or at its start) up to, not including, its height at the
    // column's right edge, which belongs to the next column; the last column ends at y1.
    // The height at a vertical edge X is y0 + (X - x0) * dy / dx; in rows it is
    // floor(y0 / s) + n / d with n = (y0 mod s) * dx + (X - x0) * dy and d = dx * s, kept
    // as a whole part q and a remainder 0 <= r < d from edge to edge, each edge adding
    // s * dy = step * d + stepRemainder. All of these fit 64 bits; only the first n, for
    // a line from far outside the grid, needs 128.
    const int64_t dx = x1 - x0, dy = y1 - y0, d = dx * s;
    const int64_t row0 = y0 - floor0 * s;
    int64_t floorLeft = floor0;  // the row of the column's first point
    if (firstColumn * s > x0) {
        int64_t remainder = 0;
        floorLeft = floor0 + FloorDivWide(__int128(row0) * dx + __int128(firstColumn * s - x0) * dy, d, remainder);
    }
    int64_t q = 0, r = 0;  // the height at the right edge of column c
    if ((firstColumn + 1) * s <= x1)
        q = floor0 + FloorDivWide(__int128(row0) * dx + __int128((firstColumn + 1) * s - x0) * dy, d, r);
    const int64_t step = FloorDiv(dy, dx), stepRemainder = (dy - step * dx) << shift;
    for (int64_t c = firstColumn; c <= lastColumn; ++c) {
        if ((c + 1) * s > x1) {
            MarkColumn(c, std::min(floorLeft, floor1), std::max(floorLeft, floor1));
            break;
        }
        // Rising, the line stays below the right edge's height: a height on a row's lower
        // edge leaves that row out. Falling, it stays above it.
        if (dy > 0)
            MarkColumn(c, floorLeft, q + (r != 0) - 1);
        else
            MarkColumn(c, q, floorLeft);
        floorLeft = q;
        q += step;
        r += stepRemainder;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
}

void TAreaGrid::MarkLines(const MPath& lines) {
    for (size_t i = 0, n = lines.ContourCount(); i < n; ++i) {
        const ContourView contour = lines.Contour(i);
        const size_t count = contour.PointCount();
        if (count == 0) continue;
        OutlinePoint previous = contour.Point(0);
        if (count == 1) MarkLine(Point(previous.x, previous.y), Point(previous.x, previous.y));
        for (size_t j = 1; j < count; ++j) {
            const OutlinePoint p = contour.Point(j);
            MarkLine(Point(previous.x, previous.y), Point(p.x, p.y));
            previous = p;
        }
    }
}

void TAreaGrid::FillEmptyRegion(int32_t column, int32_t row) {
    // Run by run: each run of empty cells is filled whole, and the empty cells beside it in
    // the rows above and below start further runs.
    std::vector<Point>& stack = iCorners;  // the hole's corners are no longer needed
    stack.clear();
    stack.emplace_back(column, row);
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        if (Cell(p.x, p.y) & 1) continue;
        int32_t first = p.x, last = p.x;
        while (first > 0 && !(Cell(first - 1, p.y) & 1)) --first;
        while (last + 1 < iColumns && !(Cell(last + 1, p.y) & 1)) ++last;
        for (int32_t c = first; c <= last; ++c) Cell(c, p.y) |= 1;
        Touch(p.y, first, last);
        for (const int32_t r : {p.y - 1, p.y + 1}) {
            if (r < 0 || r >= iRows) continue;
            for (int32_t c = first; c <= last; ++c)
                if (!(Cell(c, r) & 1) && (c == first || (Cell(c - 1, r) & 1))) stack.emplace_back(c, r);
        }
    }
}

void TAreaGrid::TraceFrom(Point start, int32_t direction, std::vector<Point>& corners) {
    corners.clear();
    corners.push_back(start);
    Point at = start;
    int32_t previousDirection = -1;
    // Every step crosses one cell edge; the walk is a cycle through the boundary's edges,
    // so it cannot take more steps than there are edges.
    const size_t stepLimit = 4 * size_t(iColumns) * size_t(iRows) + 4;
    for (size_t step = 0; step < stepLimit; ++step) {
        switch (direction) {
            case Up:
                Cell(at.x, at.y) |= 2;
                ++at.y;
                break;
            case Right:
                ++at.x;
                break;
            case Down:
                --at.y;
                Cell(at.x - 1, at.y) |= 4;
                break;
            default:
                --at.x;
                break;
        }
        if (at == start) return;
        if (direction == previousDirection)
            corners.back() = at;
        else if (!(corners.back() == at))
            corners.push_back(at);
        previousDirection = direction;

        const bool belowLeft = Filled(at.x - 1, at.y - 1), belowRight = Filled(at.x, at.y - 1);
        const bool aboveLeft = Filled(at.x - 1, at.y), aboveRight = Filled(at.x, at.y);
        switch (direction) {
            case Up:
                direction = aboveLeft ? Left : aboveRight ? Up : Right;
                break;
            case Right:
                direction = aboveRight ? Up : belowRight ? Right : Down;
                break;
            case Down:
                direction = belowRight ? Right : belowLeft ? Down : Left;
                break;
            default:
                direction = belowLeft ? Down : aboveLeft ? Left : Up;
                break;
        }
    }
}

std::vector<std::vector<Point>> TAreaGrid::TraceBoundaries() {
    std::vector<std::vector<Point>> contours;
    const int64_t cellCount = int64_t(iColumns) * iRows;
    std::vector<Point>& corners = iCorners;
    constexpr uint64_t kFillBits = 0x0101010101010101;
    for (int32_t r = 0; r < iRows; ++r) {
        // Outside its span a row is empty: the row turns filled at or after the span's
        // first column and empty again at the latest just after its last.
        const TSpan span = iSpans[size_t(r)];
        if (span.first > span.last) continue;
        const int32_t end = std::min(span.last + 2, iColumns);
        const uint8_t* row = &Cell(0, r);
        bool previousFilled = false;
        for (int32_t c = span.first;; ++c) {
            // Only where a row turns from empty to filled or back may a boundary start:
            // runs of cells like the previous one are skipped, eight at a time.
            const uint64_t same = previousFilled ? kFillBits : 0;
            for (uint64_t cells; c + 8 <= end; c += 8) {
                std::memcpy(&cells, row + c, 8);
                if ((cells & kFillBits) != same) break;
            }
            while (c < end && ((row[c] & 1) != 0) == previousFilled) ++c;
            if (c >= end) break;
            if (!previousFilled) {
                // Outer boundaries run clockwise and hold at least one cell.
                if (!(row[c] & 2)) {
                    TraceFrom(Point(c, r), Up, corners);
                    contours.push_back(corners);
                }
            } else if (!(row[c - 1] & 4)) {
                // Holes run anticlockwise and stay when they cover at least a hundredth of
                // the grid. A smaller one is filled in, with whatever lies inside it, which
                // then has no boundary of its own; the row goes on filled.
                TraceFrom(Point(c, r + 1), Down, corners);
                if (DoubleArea(corners) * 100 < 2 * cellCount) {
                    FillEmptyRegion(c, r);
                    continue;
                }
                contours.push_back(corners);
            }
            previousFilled = !previousFilled;
        }
    }
    return contours;
}

Point TAreaGrid::CornerToMapUnits(const Point& corner) const {
    return Point(SaturateInt32(iCellSize * corner.x + iMinX), SaturateInt32(iCellSize * corner.y + iMinY));
}

namespace {

// The directions a straightened line from a corner may take: the intersection of
// half-planes through the origin, each given by a direction n and holding the directions
// v with cross(n, v) >= 0 (n itself, and what lies up to a half-turn anticlockwise of it).
// Once bounded, the cone runs anticlockwise from `low` to `high`, at most a half-turn.
class TDirectionCone {
public:
    bool Empty() const { return iEmpty; }
    bool Contains(const Point2<int64_t>& v) const {
        if (iEmpty) return false;
        if (iAll) return true;
        if (Cross(iLow, v) < 0 || Cross(v, iHigh) < 0) return false;
        // A cone of one direction (low and high alike) holds that direction, not its opposite.
        return Cross(iLow, iHigh) != 0 || iLow.x * iHigh.x + iLow.y * iHigh.y < 0 || iLow.x * v.x + iLow.y * v.y > 0;
    }
    void Restrict(const Point2<int64_t>& n) {
        if (iEmpty) return;
        if (iAll) {
            iAll = false;
            iLow = n;
            iHigh = Point2<int64_t>(-n.x, -n.y);
            return;
        }
        const bool lowIn = Cross(n, iLow) >= 0, highIn = Cross(n, iHigh) >= 0;
        if (lowIn && highIn) {
            // A half-turn cone whose opposite half-plane this is keeps only a line: no cone.
            if (Cross(iLow, iHigh) == 0 && iLow.x * iHigh.x + iLow.y * iHigh.y < 0 && Cross(n, iLow) == 0 &&
                n.x * iLow.x + n.y * iLow.y < 0)
                iEmpty = true;
        } else if (lowIn) {
            iHigh = Point2<int64_t>(-n.x, -n.y);  // turning anticlockwise from low, the half-plane ends at -n
        } else if (highIn) {
            iLow = n;  // and begins at n
        } else {
            iEmpty = true;
        }
    }

private:
    bool iAll = true;
    bool iEmpty = false;
    Point2<int64_t> iLow, iHigh;
};

}  // namespace

void StraightenCornerContour(std::vector<Point>& corners) {
    const size_t n = corners.size();
    if (n < 4) return;
    std::vector<Point> out;
    size_t p = 0;
    while (n - p >= 3) {
        const Point2<int64_t> origin(corners[p].x, corners[p].y);
        // The line from p may end at a corner q while the corners between lie on it or on
        // its right (the filled side) and within the square of half-size 1 around each.
        TDirectionCone cone;
        size_t end = p + 1;
        for (size_t q = p + 1; q < n; ++q) {
            const Point2<int64_t> d = Point2<int64_t>(corners[q].x, corners[q].y) - origin;
            // Back at p (where the boundary touches itself): a line would cut off what lies
            // between.
            if (d.x == 0 && d.y == 0) break;
            if (cone.Contains(d)) end = q;
            // q on the right of the line or on it.
            cone.Restrict(d);
            // The line through q's square, which holds every direction when it holds or
            // touches p: at most as far anticlockwise as its most anticlockwise corner.
            if (std::abs(d.x) > 1 || std::abs(d.y) > 1) {
                Point2<int64_t> most = d + Point2<int64_t>(-1, -1);
                for (const Point2<int64_t> offset :
                     {Point2<int64_t>(1, -1), Point2<int64_t>(1, 1), Point2<int64_t>(-1, 1)}) {
                    const Point2<int64_t> corner = d + offset;
                    if (Cross(most, corner) > 0) most = corner;
                }
                cone.Restrict(Point2<int64_t>(-most.x, -most.y));
            }
            if (cone.Empty()) break;
        }
        out.push_back(corners[p]);
        p = end;
    }
    // The corners after the last run, which are too few to start one, close the contour.
    out.insert(out.end(), corners.begin() + ptrdiff_t(p), corners.end());
    corners = std::move(out);
}

Outline TraceAreaOutline(const MPath& lines) {
    // One grid a thread, kept: a megabyte allocated and zeroed per outline costs more than
    // tracing a small area, and a reset clears only what the last outline filled.
    thread_local TAreaGrid grid;
    return TraceAreaOutline(lines, grid);
}

Outline TraceAreaOutline(const MPath& lines, TAreaGrid& grid) {
    Outline outline;
    // The bounds of no points are not a rectangle (those of no contours are all zero).
    grid.Reset(lines.PointCount() ? lines.Bounds() : Rect(0, 0, -1, -1));
    if (grid.IsEmpty()) return outline;
    grid.MarkLines(lines);
    for (std::vector<Point>& corners : grid.TraceBoundaries()) {
        StraightenCornerContour(corners);
        Contour& contour = outline.AppendContour();
        for (auto it = corners.rbegin(); it != corners.rend(); ++it)
            contour.AppendPoint(ToOutlinePoint(grid.CornerToMapUnits(*it)));
        contour.SetClosed(true);
    }
    return outline;
}

}  // namespace OrvalisCore
