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

}  // namespace

void TAreaGrid::Reset(const Rect& bounds) {
    for (int32_t r = 0; r < iRows; ++r) {
        const TSpan span = iSpans[size_t(r)];
        if (span.first <= span.last) std::memset(&Cell(span.first, r), 0, size_t(span.last - span.first + 1));
    }
    iMinX = iMinY = 0;
    iCellSize = kMinCellSize;
    iColumns = iRows = 0;
    iSpans.clear();
    const int64_t width = bounds.Width();
    const int64_t height = bounds.Height();
    if (width < 1 || height < 1) return;
    while ((width + iCellSize) / iCellSize > kMaxCells || (height + iCellSize) / iCellSize > kMaxCells) iCellSize *= 2;
    iMinX = bounds.minX;
    iMinY = bounds.minY;
    iColumns = int32_t((width + iCellSize) / iCellSize);
    iRows = int32_t((height + iCellSize) / iCellSize);
    const size_t cells = size_t(iColumns) * size_t(iRows);
    if (iCells.size() < cells) iCells.resize(cells, 0);
    iSpans.resize(size_t(iRows));
}

void TAreaGrid::Fill(int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= iColumns || row >= iRows) return;
    Cell(column, row) |= 1;
    Touch(row, column, column);
}

void TAreaGrid::MarkLine(const Point& a, const Point& b) {
    if (IsEmpty() || a == b) return;
    // Points outside the grid are held one cell beyond its edge, which bounds the walk.
    auto column = [&](int32_t x) { return int32_t(std::clamp<int64_t>((x - iMinX) / iCellSize, -1, iColumns)); };
    auto row = [&](int32_t y) { return int32_t(std::clamp<int64_t>((y - iMinY) / iCellSize, -1, iRows)); };
    int32_t c = column(a.x), r = row(a.y);
    const int32_t c1 = column(b.x), r1 = row(b.y);
    const int32_t sx = c < c1 ? 1 : -1, sy = r < r1 ? 1 : -1;
    const int32_t dx = std::abs(c1 - c), dy = std::abs(r1 - r);
    int32_t error = dx - dy;
    for (;;) {
        if (c > 0 && r > 0 && c < iColumns - 1 && r < iRows - 1) {
            uint8_t* cell = &Cell(c, r);
            cell[0] |= 1;
            cell[-1] |= 1;
            cell[1] |= 1;
            cell[-iColumns] |= 1;
            cell[iColumns] |= 1;
            Touch(r, c - 1, c + 1);
            Touch(r - 1, c, c);
            Touch(r + 1, c, c);
        } else {
            Fill(c, r);
            Fill(c - 1, r);
            Fill(c + 1, r);
            Fill(c, r - 1);
            Fill(c, r + 1);
        }
        if (c == c1 && r == r1) break;
        const int32_t e2 = 2 * error;
        if (e2 > -dy) {
            error -= dy;
            c += sx;
        }
        if (e2 < dx) {
            error += dx;
            r += sy;
        }
    }
}

void TAreaGrid::MarkLines(const MPath& lines) {
    for (size_t i = 0, n = lines.ContourCount(); i < n; ++i) {
        const ContourView contour = lines.Contour(i);
        const size_t count = contour.PointCount();
        if (count < 2) continue;
        OutlinePoint previous = contour.Point(0);
        for (size_t j = 1; j < count; ++j) {
            const OutlinePoint p = contour.Point(j);
            MarkLine(Point(previous.x, previous.y), Point(p.x, p.y));
            previous = p;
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
    auto keep = [&] {
        // Outer boundaries run clockwise (negative area); holes run anticlockwise and stay
        // only when they cover at least a hundredth of the grid.
        const int64_t doubleArea = DoubleArea(corners);
        if (-doubleArea >= 2 || doubleArea * 100 >= 2 * cellCount) contours.push_back(corners);
    };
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
                if (!(row[c] & 2)) {
                    TraceFrom(Point(c, r), Up, corners);
                    keep();
                }
            } else if (!(row[c - 1] & 4)) {
                TraceFrom(Point(c, r + 1), Down, corners);
                keep();
            }
            previousFilled = !previousFilled;
        }
    }
    return contours;
}

Point TAreaGrid::CornerToMapUnits(const Point& corner) const {
    return Point(SaturateInt32(iCellSize * corner.x + iMinX), SaturateInt32(iCellSize * corner.y + iMinY));
}

void StraightenCornerContour(std::vector<Point>& corners) {
    const size_t n = corners.size();
    if (n < 4) return;
    std::vector<Point> out;
    size_t p = 0;
    while (n - p >= 3) {
        const Point2<int64_t> origin(corners[p].x, corners[p].y);
        // The cone of directions from p that pass through the square of half-size 1 around
        // every corner seen so far: R its anticlockwise edge, L its clockwise edge.
        bool cone = false;
        Point2<int64_t> right, left;
        size_t stop = n;
        for (size_t q = p + 1; q < n; ++q) {
            const Point2<int64_t> d = Point2<int64_t>(corners[q].x, corners[q].y) - origin;
            if (cone && (Cross(right, d) > 0 || Cross(left, d) < 0)) {
                stop = q;
                break;
            }
            // A square that holds or touches p allows every direction.
            if (std::abs(d.x) <= 1 && std::abs(d.y) <= 1) continue;
            // The square's corners of the most anticlockwise and most clockwise direction.
            Point2<int64_t> r, l;
            if (d.x >= 0 && d.y > 0) {
                r = {d.x - 1, d.y + 1};
                l = {d.x + 1, d.y - 1};
            } else if (d.x > 0) {  // d.y <= 0
                r = {d.x + 1, d.y + 1};
                l = {d.x - 1, d.y - 1};
            } else if (d.y < 0) {  // d.x <= 0
                r = {d.x + 1, d.y - 1};
                l = {d.x - 1, d.y + 1};
            } else {  // d.x < 0, d.y >= 0
                r = {d.x - 1, d.y - 1};
                l = {d.x + 1, d.y + 1};
            }
            if (!cone) {
                right = r;
                left = l;
                cone = true;
            } else {
                if (Cross(right, r) < 0) right = r;
                if (Cross(left, l) > 0) left = l;
            }
        }
        out.push_back(corners[p]);
        out.push_back(corners[stop - 1]);
        p = stop;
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
    grid.Reset(lines.Bounds());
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
