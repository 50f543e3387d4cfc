#include "graphics/ScanlineRasterizer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "geometry/Path.h"
#include "geometry/PathWalk.h"

namespace OrvalisCore {

namespace {

// Curves are drawn straight once they lie within a sixteenth of a pixel of their chord:
// a conic when |start + end - 2 control| is at most 16 (the curve's deviation is a quarter
// of that), a cubic when its second differences are at most 5 long (the curve's deviation
// is at most three quarters of that). Both halve a curve as often as that takes, all
// pieces alike.
constexpr int64_t kConicFlatness = 16;
constexpr int64_t kCubicFlatness = 5;
// Arcs pending at once: conic levels stay below 18 for any int32 curve; cubic
// subdivision stops at this depth and draws what is left straight.
constexpr int kMaxArcDepth = 32;

// Floor division by a positive divisor.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    if (a >= INT32_MIN && a <= INT32_MAX && b <= INT32_MAX) {
        // The common case, where a 32-bit division is several times as fast.
        const int32_t q = int32_t(a) / int32_t(b);
        return q - (int32_t(a) % int32_t(b) < 0 ? 1 : 0);
    }
    const int64_t q = a / b;
    return q - (a % b < 0 ? 1 : 0);
}

// Cell sums wrap rather than overflow: a cell crossed by hundreds of thousands of edges
// gives a wrong pixel, never undefined behaviour.
inline void Accumulate(int32_t& sum, int64_t value) { sum = int32_t(uint32_t(sum) + uint32_t(value)); }

// The floor of the mean, free of overflow.
inline int32_t FloorMean(int32_t a, int32_t b) { return (a >> 1) + (b >> 1) + (a & b & 1); }
inline Point FloorMean(const Point& a, const Point& b) { return {FloorMean(a.x, b.x), FloorMean(a.y, b.y)}; }

// The length of the second difference a - 2b + c, from above: the larger coordinate plus
// 107/256 of the smaller, rounded up.
inline int64_t DeviationEstimate(const Point& a, const Point& b, const Point& c) {
    const int64_t dx = std::abs(int64_t(a.x) + c.x - 2 * int64_t(b.x));
    const int64_t dy = std::abs(int64_t(a.y) + c.y - 2 * int64_t(b.y));
    return std::max(dx, dy) + ((std::min(dx, dy) * 107 + 255) >> 8);
}

// The exact integer walk along a line: each step advances by lift, plus one when the
// remainder accumulated in mod (kept in -den .. -1) carries. Skip jumps k steps at once.
struct TLineWalk {
    int64_t lift;
    int64_t rem;
    int64_t den;
    int64_t mod;

    int64_t Step() {
        int64_t delta = lift;
        mod += rem;
        if (mod >= 0) {
            mod -= den;
            ++delta;
        }
        return delta;
    }
    int64_t Skip(int64_t k) {
        int64_t m = mod + den + k * rem;  // 0 <= m; k * rem < 2^59 for int32 coordinates
        mod = m % den - den;
        return k * lift + m / den;
    }
};

// The contour walk's steps on the rasterizer, closing every contour for filling.
struct TRasterSteps {
    TScanlineRasterizer& r;
    Point start;
    bool moved = false;

    void Move(const Point& p) {
        start = p;
        moved = true;
        r.MoveTo(p);
    }
    void Move(const OutlinePoint& p) { Move(p.ToPoint()); }
    void Line(const Point& p) { r.LineTo(p.x, p.y); }
    void Line(const OutlinePoint& p) { r.LineTo(p.x, p.y); }
    void Quadratic(const OutlinePoint& c, const OutlinePoint& e) { r.ConicTo(c.ToPoint(), e.ToPoint()); }
    void Cubic(const OutlinePoint& c1, const OutlinePoint& c2, const OutlinePoint& e) {
        r.CubicTo(c1.ToPoint(), c2.ToPoint(), e.ToPoint());
    }
};

}  // namespace

void TScanlineRasterizer::Init(void* buffer, size_t bytes) {
    bytes = std::min<size_t>(bytes, size_t(1) << 30);
    iBuffer = buffer;
    iListCapacity = int32_t(bytes / sizeof(TCell));
    iGridCapacity = int32_t(bytes / sizeof(TGridCell));
    iBandSize = std::max(1, iListCapacity / 8);
    iCellCount = 0;
    iCleanCells = 0;
    iSpanCount = 0;
    iSpanY = -1;
    iInvalid = true;
}

void TScanlineRasterizer::Render(const MPath& path, MRaster& raster) {
    iRaster = &raster;
    iSpanCount = 0;
    iSpanY = -1;
    iBandSize = std::max(1, iListCapacity / 8);
    iArea = iCover = 0;
    iInvalid = true;
    iOverflowed = false;
    if (iListCapacity <= 0) return;

    Rect bounds = path.Bounds();
    if (bounds.minX > bounds.maxX || bounds.minY > bounds.maxY) return;  // no points
    // The cell box with a margin of one pixel on every side, then cut to the clip.
    int64_t minEx = (int64_t(bounds.minX) - 64) >> 6;
    int64_t minEy = (int64_t(bounds.minY) - 64) >> 6;
    int64_t maxEx = (int64_t(bounds.maxX) + 64) >> 6;
    int64_t maxEy = (int64_t(bounds.maxY) + 64) >> 6;
    const Rect& clip = *raster.ClipRect();
    if (clip.IsEmpty() || clip.minX >= maxEx || minEx >= clip.maxX || clip.minY >= maxEy || minEy >= clip.maxY) return;
    iMinEx = int32_t(std::max<int64_t>(minEx, clip.minX));
    iMaxEx = int32_t(std::min<int64_t>(maxEx, clip.maxX));
    const int32_t drawingMinEy = int32_t(std::max<int64_t>(minEy, clip.minY));
    const int32_t drawingMaxEy = int32_t(std::min<int64_t>(maxEy, clip.maxY));
    iWidth = iMaxEx - iMinEx + 1;

    const int32_t rows = drawingMaxEy - drawingMinEy;
    const int32_t bands = std::clamp(rows / iBandSize, 1, kMaxBands - 1);
    int32_t bandStart = drawingMinEy;
    for (int32_t n = 0; n < bands; ++n) {
        int32_t bandEnd = n == bands - 1 ? drawingMaxEy : std::min(bandStart + iBandSize, drawingMaxEy);
        iBands[0] = {bandStart, bandEnd};
        RenderBands(path);
        bandStart = bandEnd;
    }
}

void TScanlineRasterizer::RenderBands(const MPath& path) {
    int32_t top = 0;
    while (top >= 0) {
        const TBand band = iBands[top];
        iMinEy = band.minEy;
        iMaxEy = band.maxEy;
        iBoxMinX = int64_t(iMinEx) * 64;
        iBoxMaxX = int64_t(iMaxEx) * 64;
        iBoxMinY = int64_t(iMinEy) * 64;
        iBoxMaxY = int64_t(iMaxEy) * 64;
        iArea = iCover = 0;
        iInvalid = true;
        iOverflowed = false;
        const int64_t cells = int64_t(iMaxEy - iMinEy) * iWidth;
        iDense = cells <= iGridCapacity;
        // Until this band is swept without an exception the grid counts as unclean.
        const int32_t clean = iCleanCells;
        iCleanCells = 0;
        if (iDense) {
            iCellCount = int32_t(cells);
            iTrackTouched = cells <= kTouchedCells;
            if (cells > clean)
                std::memset(static_cast<TGridCell*>(iBuffer) + clean, 0, size_t(cells - clean) * sizeof(TGridCell));
            if (iTrackTouched) std::fill_n(iTouched, (cells + 63) / 64, 0);
        } else {
            iCellCount = 0;
            std::fill_n(iRowCount, std::min(iMaxEy - iMinEy, kRowSlots), 0);
        }

        TraversePath(path);
        RecordCell();

        if (iOverflowed) {
            // The lower half (smaller rows) is drawn first, then the upper.
            const int32_t middle = band.minEy + int32_t((uint32_t(band.maxEy) - uint32_t(band.minEy)) >> 1);
            if (middle == band.minEy || top + 1 >= kMaxBands) throw int(kOverflow);
            iBands[top] = {middle, band.maxEy};
            iBands[++top] = {band.minEy, middle};
            continue;
        }
        iSpanY = -1;
        if (iDense && iTrackTouched) {
            SweepTouchedGrid();
            FlushSpans();
            iCleanCells = std::max<int32_t>(clean, iCellCount);
        } else {
            if (iDense)
                SweepGrid();
            else
                SweepList();
            FlushSpans();
        }
        --top;
    }
}

void TScanlineRasterizer::TraversePath(const MPath& path) {
    TRasterSteps steps{*this, Point(), false};
    for (size_t i = 0, n = path.ContourCount(); i < n && !iOverflowed; ++i) {
        ContourView c = path.Contour(i);
        steps.moved = false;
        if (const OutlinePoint* points = c.OutlinePoints())
            WalkOutlinePoints(points, c.PointCount(), false, steps);
        else if (const Point* plain = c.Points())
            WalkPoints(plain, c.PointCount(), false, steps);
        if (steps.moved) LineTo(steps.start.x, steps.start.y);
    }
}

inline void TScanlineRasterizer::RecordCell() {
    if (iInvalid || (iArea == 0 && iCover == 0)) return;
    if (iDense) {
        const int32_t index = (iEy - iMinEy) * iWidth + (iEx - iMinEx) + 1;
        TGridCell& g = static_cast<TGridCell*>(iBuffer)[index];
        Accumulate(g.cover, iCover);
        Accumulate(g.area, iArea);
        if (iTrackTouched) iTouched[index >> 6] |= uint64_t(1) << (index & 63);
    } else if (iCellCount < iListCapacity) {
        const int32_t row = iEy - iMinEy;
        static_cast<TCell*>(iBuffer)[iCellCount++] = {iEx - iMinEx, row, iCover, iArea};
        if (row < kRowSlots) ++iRowCount[row];
    } else {
        iOverflowed = true;
    }
}

inline void TScanlineRasterizer::SetCell(int32_t ex, int32_t ey) {
    const bool valid = ey >= iMinEy && ey < iMaxEy && ex < iMaxEx;
    if (valid) {
        if (ex < iMinEx) ex = iMinEx - 1;  // every cell left of the clip shares one column
        if (!iInvalid && ex == iEx && ey == iEy) return;
    }
    RecordCell();
    iArea = iCover = 0;
    iEx = ex;
    iEy = ey;
    iInvalid = !valid;
}

void TScanlineRasterizer::MoveTo(const Point& p) {
    RecordCell();
    iArea = iCover = 0;
    iInvalid = true;
    SetCell(p.x >> 6, p.y >> 6);
    iX = p.x;
    iY = p.y;
    iLastEy = p.y & ~63;
}

// One row's piece of a line, from (x1, y1) to (x2, y2) with y1 and y2 within the row
// (0..64). The current cell is the one holding (x1, row).
inline void TScanlineRasterizer::ScanlineStep(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t ex2 = x2 >> 6;
    if (y1 == y2 || ey < iMinEy || ey >= iMaxEy) {
        // Nothing to add, or every cell touched is outside the band.
        SetCell(ex2, ey);
        return;
    }
    if ((x1 >> 6) == ex2) {
        Accumulate(iArea, ((x1 & 63) + (x2 & 63)) * (y2 - y1));
        Accumulate(iCover, y2 - y1);
        return;
    }
    ScanlineCells(ey, x1, y1, x2, y2);
}

// A scanline step across cells.
void TScanlineRasterizer::ScanlineCells(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t ex1 = x1 >> 6;
    const int32_t ex2 = x2 >> 6;
    const int32_t fx1 = x1 & 63;
    const int32_t fx2 = x2 & 63;
    const int32_t height = y2 - y1;

    int64_t dx = int64_t(x2) - x1;
    int64_t p;
    int32_t first, incr;
    if (dx > 0) {
        p = int64_t(64 - fx1) * height;
        first = 64;
        incr = 1;
    } else {
        p = int64_t(fx1) * height;
        first = 0;
        incr = -1;
        dx = -dx;
    }
    int64_t delta = FloorDiv(p, dx);
    TLineWalk walk{0, 0, dx, p - delta * dx};
    Accumulate(iArea, (fx1 + first) * delta);
    Accumulate(iCover, delta);
    y1 += int32_t(delta);
    ex1 += incr;
    SetCell(ex1, ey);

    if (ex1 != ex2) {
        const int64_t whole = int64_t(64) * height;
        walk.lift = FloorDiv(whole, dx);
        walk.rem = whole - walk.lift * dx;
        walk.mod -= dx;
        // Cells left of the clip share one column and cells right of it are dropped, so
        // runs of them are crossed in one jump: the cover they carry is what counts.
        const auto skipTo = [&](int32_t target) {
            int64_t d = walk.Skip(incr > 0 ? int64_t(target) - ex1 : int64_t(ex1) - target);
            Accumulate(iArea, 64 * d);
            Accumulate(iCover, d);
            y1 += int32_t(d);
            ex1 = target;
            SetCell(ex1, ey);
        };
        int32_t inner;  // the normal walk runs up to this column
        if (incr > 0) {
            if (ex1 < iMinEx - 1) skipTo(std::min(ex2, iMinEx - 1));
            inner = std::max(ex1, std::min(ex2, iMaxEx));
        } else {
            if (ex1 > iMaxEx) skipTo(std::max(ex2, iMaxEx));
            inner = std::min(ex1, std::max(ex2, iMinEx - 1));
        }
        while (ex1 != inner) {
            delta = walk.Step();
            Accumulate(iArea, 64 * delta);
            Accumulate(iCover, delta);
            y1 += int32_t(delta);
            ex1 += incr;
            SetCell(ex1, ey);
        }
        if (ex1 != ex2) skipTo(ex2);
    }
    delta = y2 - y1;
    Accumulate(iArea, (fx2 + 64 - first) * delta);
    Accumulate(iCover, delta);
}

void TScanlineRasterizer::LineTo(int32_t toX, int32_t toY) {
    if (iOverflowed) return;
    const int32_t x = iX;
    const int32_t y = iY;
    if (toX == x && toY == y) return;
    int32_t ey1 = iLastEy >> 6;
    const int32_t ey2 = toY >> 6;
    const int32_t fy1 = y - iLastEy;
    const int32_t fy2 = toY & 63;
    iX = toX;
    iY = toY;
    iLastEy = toY & ~63;

    if (std::min(ey1, ey2) >= iMaxEy || std::max(ey1, ey2) < iMinEy) return;
    if (ey1 == ey2) {
        ScanlineStep(ey1, x, fy1, toX, fy2);
        return;
    }

    int64_t dx = int64_t(toX) - x;
    int64_t dy = int64_t(toY) - y;
    int64_t p;
    int32_t first, incr;
    if (dy > 0) {
        p = (64 - fy1) * dx;
        first = 64;
        incr = 1;
    } else {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    int64_t delta = FloorDiv(p, dy);
    TLineWalk walk{0, 0, dy, p - delta * dy};
    int32_t x1 = int32_t(x + delta);
    ScanlineStep(ey1, x, fy1, x1, first);
    ey1 += incr;
    SetCell(x1 >> 6, ey1);

    if (ey1 != ey2) {
        const int64_t whole = 64 * dx;
        walk.lift = FloorDiv(whole, dy);
        walk.rem = whole - walk.lift * dy;
        walk.mod -= dy;
        while (ey1 != ey2) {
            if (ey1 < iMinEy || ey1 >= iMaxEy) {
                if (incr > 0 ? ey1 >= iMaxEy : ey1 < iMinEy) {
                    // Past the band: the rest of the line adds nothing.
                    SetCell(toX >> 6, ey2);
                    return;
                }
                // Rows before the band add nothing either: jump to the band's edge.
                const int32_t target = incr > 0 ? std::min(ey2, iMinEy) : std::max(ey2, iMaxEy - 1);
                x1 = int32_t(x1 + walk.Skip(incr > 0 ? int64_t(target) - ey1 : int64_t(ey1) - target));
                ey1 = target;
                SetCell(x1 >> 6, ey1);
                continue;
            }
            const int32_t x2 = int32_t(x1 + walk.Step());
            ScanlineStep(ey1, x1, 64 - first, x2, first);
            x1 = x2;
            ey1 += incr;
            SetCell(x1 >> 6, ey1);
        }
    }
    ScanlineStep(ey1, x1, 64 - first, toX, fy2);
}

// Points wholly above, below or right of the band's cells add nothing, and wholly left of
// the clip they add cover that depends only on where they start and end: a curve there is
// drawn straight.
// With inside set, whether they all lie inside the band's cells instead: then so do the
// pieces of a curve they hold, which need no test.
bool TScanlineRasterizer::OutsideBand(const Point* points, int count, bool* inside) const {
    int32_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    if (inside) *inside = minY >= iBoxMinY && maxY < iBoxMaxY && minX >= iBoxMinX && maxX < iBoxMaxX;
    return minY >= iBoxMaxY || maxY < iBoxMinY || minX >= iBoxMaxX || maxX < iBoxMinX;
}

void TScanlineRasterizer::ConicTo(const Point& control, const Point& end) {
    const Point start(iX, iY);
    int64_t d = DeviationEstimate(start, control, end);
    if (d <= kConicFlatness) {
        LineTo(end);
        return;
    }
    int32_t level = 1;
    while (d > kConicFlatness) {
        d >>= 2;
        ++level;
    }

    // Arcs are stored end first, so that a split leaves the half nearer the start on top.
    Point stack[2 * kMaxArcDepth + 3];
    int32_t levels[kMaxArcDepth + 1];
    Point* arc = stack;
    arc[0] = end;
    arc[1] = control;
    arc[2] = start;
    int32_t top = 0;
    levels[0] = level;
    bool inside = false;
    if (OutsideBand(arc, 3, &inside)) levels[0] = 1;
    while (top >= 0 && !iOverflowed) {
        if (levels[top] < 2 || top >= kMaxArcDepth || (!inside && OutsideBand(arc, 3, nullptr))) {
            LineTo(arc[0]);
            --top;
            arc -= 2;
            continue;
        }
        arc[4] = arc[2];
        arc[3] = FloorMean(arc[2], arc[1]);
        arc[1] = FloorMean(arc[1], arc[0]);
        arc[2] = FloorMean(arc[3], arc[1]);
        levels[top + 1] = levels[top] = levels[top] - 1;
        ++top;
        arc += 2;
    }
}

void TScanlineRasterizer::CubicTo(const Point& control1, const Point& control2, const Point& end) {
    const Point start(iX, iY);
    // The curve lies within 3/4 of the length of its larger second difference of its chord,
    // and each halving quarters the second differences: that gives the halvings needed.
    const int64_t d =
        std::max(DeviationEstimate(start, control1, control2), DeviationEstimate(control1, control2, end));
    int32_t level = 0;
    for (int64_t rest = d; rest > kCubicFlatness; rest >>= 2) ++level;
    if (level == 0) {
        LineTo(end);
        return;
    }

    // Arcs are stored end first, as for conics.
    Point stack[3 * kMaxArcDepth + 4];
    int32_t levels[kMaxArcDepth + 1];
    Point* arc = stack;
    arc[0] = end;
    arc[1] = control2;
    arc[2] = control1;
    arc[3] = start;
    int32_t top = 0;
    levels[0] = level;
    bool inside = false;
    if (OutsideBand(arc, 4, &inside)) levels[0] = 0;
    while (top >= 0 && !iOverflowed) {
        if (levels[top] == 0 || top >= kMaxArcDepth || (!inside && OutsideBand(arc, 4, nullptr))) {
            LineTo(arc[0]);
            --top;
            arc -= 3;
            continue;
        }
        arc[6] = arc[3];
        const Point a = FloorMean(arc[3], arc[2]);
        const Point b = FloorMean(arc[2], arc[1]);
        const Point c = FloorMean(arc[1], arc[0]);
        arc[5] = a;
        arc[1] = c;
        arc[4] = FloorMean(a, b);
        arc[2] = FloorMean(b, c);
        arc[3] = FloorMean(arc[4], arc[2]);
        levels[top + 1] = levels[top] = levels[top] - 1;
        ++top;
        arc += 3;
    }
}

// Pixel coverage of an area value: exact area in 1/8192 of a pixel, folded by the
// non-zero rule and clamped.
inline void TScanlineRasterizer::EmitRun(int32_t x, int32_t y, int64_t area, int32_t length) {
    int64_t coverage = area >> 5;
    if (coverage < 0) coverage = -coverage;
    if (coverage > 255) coverage = 255;
    if (coverage == 0 || length <= 0) return;
    x += iMinEx;
    y += iMinEy;
    if (iSpanCount > 0 && y == iSpanY) {
        TRasterSpan& last = iSpans[iSpanCount - 1];
        if (last.x + last.length == x && last.coverage == coverage) {
            last.length += length;
            return;
        }
    }
    if (y != iSpanY || iSpanCount == kMaxSpans) {
        FlushSpans();
        iSpanY = y;
    }
    iSpans[iSpanCount++] = {x, length, int32_t(coverage)};
}

void TScanlineRasterizer::FlushSpans() {
    if (iSpanCount > 0) iRaster->DrawSpans(iSpanY, iSpanCount, iSpans);
    iSpanCount = 0;
}

// The sweep walks each row's cells in column order (-1: left of the clip), keeping the
// cover of everything to their left: a cell with area gives its own pixel, the cover runs
// on to the next cell, or to the clip's right edge after the row's last.
inline void TScanlineRasterizer::SweepCell(int32_t x, int32_t y, int64_t cover, int64_t area, int32_t nextX) {
    if (area != 0 && x >= 0) {
        EmitRun(x, y, cover * 128 - area, 1);
        ++x;
    }
    if (x < 0) x = 0;
    if (cover != 0 && nextX > x) EmitRun(x, y, cover * 128, nextX - x);
}

namespace {

// Whether four dense cells from c on are all empty.
template <class Cell>
inline bool FourEmpty(const Cell* c) {
    return (c[0].cover | c[0].area | c[1].cover | c[1].area | c[2].cover | c[2].area | c[3].cover | c[3].area) == 0;
}

}  // namespace

void TScanlineRasterizer::SweepGrid() {
    const TGridCell* grid = static_cast<const TGridCell*>(iBuffer);
    const int32_t width = iWidth;
    const auto skipEmpty = [width](const TGridCell* row, int32_t column) {
        while (column + 4 <= width && FourEmpty(row + column)) column += 4;
        while (column < width && (row[column].cover | row[column].area) == 0) ++column;
        return column;
    };
    for (int32_t y = 0, rows = iMaxEy - iMinEy; y < rows; ++y) {
        const TGridCell* row = grid + size_t(y) * size_t(width);
        int64_t cover = 0;
        for (int32_t column = skipEmpty(row, 0); column < width;) {
            cover += row[column].cover;
            const int32_t next = skipEmpty(row, column + 1);
            // Grid column c holds pixel column c - 1; the row ends at column width - 1.
            SweepCell(column - 1, y, cover, row[column].area, next - 1);
            column = next;
        }
    }
}

// The first touched cell from index on, or limit.
inline int32_t TScanlineRasterizer::NextTouched(int32_t index, int32_t limit) const {
    if (index >= limit) return limit;
    int32_t word = index >> 6;
    uint64_t bits = iTouched[word] & (~uint64_t(0) << (index & 63));
    while (bits == 0) {
        if (++word << 6 >= limit) return limit;
        bits = iTouched[word];
    }
    return std::min(limit, (word << 6) + int32_t(std::countr_zero(bits)));
}

// The dense sweep over the touched cells only, zeroing each.
void TScanlineRasterizer::SweepTouchedGrid() {
    TGridCell* grid = static_cast<TGridCell*>(iBuffer);
    const int32_t width = iWidth;
    for (int32_t y = 0, rows = iMaxEy - iMinEy; y < rows; ++y) {
        const int32_t rowStart = y * width;
        const int32_t rowEnd = rowStart + width;
        int64_t cover = 0;
        for (int32_t i = NextTouched(rowStart, rowEnd); i < rowEnd;) {
            TGridCell& cell = grid[i];
            cover += cell.cover;
            const int64_t area = cell.area;
            cell = {0, 0};
            const int32_t next = NextTouched(i + 1, rowEnd);
            SweepCell(i - rowStart - 1, y, cover, area, next - rowStart - 1);
            i = next;
        }
    }
}

void TScanlineRasterizer::SweepList() {
    TCell* cells = static_cast<TCell*>(iBuffer);
    const int32_t rows = iMaxEy - iMinEy;
    if (rows <= kRowSlots) {
        cells = SortListByRow(rows);
    } else {
        std::sort(cells, cells + iCellCount,
                  [](const TCell& a, const TCell& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    }
    const int32_t end = iWidth - 1;
    for (TCell *c = cells, *last = cells + iCellCount; c != last;) {
        const int32_t y = c->y;
        int64_t cover = 0;
        while (c != last && c->y == y) {
            const int32_t x = c->x;
            int64_t area = 0;
            for (; c != last && c->y == y && c->x == x; ++c) {
                cover += c->cover;
                area += c->area;
            }
            SweepCell(x, y, cover, area, c != last && c->y == y ? c->x : end);
        }
    }
}

// Cells are appended in the order the path meets them. They are distributed into rows,
// into the free end of the buffer when they fill at most half of it, else in place (each
// cell goes straight to its row's next free slot); then each row is sorted by x: rows
// hold few cells, mostly in order. Returns where the sorted cells lie.
TScanlineRasterizer::TCell* TScanlineRasterizer::SortListByRow(int32_t rows) {
    TCell* cells = static_cast<TCell*>(iBuffer);
    int32_t* start = iRowStart;
    int32_t* next = iRowNext;
    int32_t sum = 0;
    for (int32_t r = 0; r < rows; ++r) {
        start[r] = next[r] = sum;
        sum += iRowCount[r];
    }
    start[rows] = sum;
    if (iCellCount <= iListCapacity / 2) {
        TCell* sorted = cells + (iListCapacity - iCellCount);
        for (const TCell *c = cells, *last = cells + iCellCount; c != last; ++c) sorted[next[c->y]++] = *c;
        cells = sorted;
    } else {
        for (int32_t r = 0; r < rows; ++r) {
            while (next[r] < start[r + 1]) {
                TCell c = cells[next[r]];
                while (c.y != r) std::swap(c, cells[next[c.y]++]);
                cells[next[r]++] = c;
            }
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        TCell* first = cells + start[r];
        TCell* last = cells + start[r + 1];
        if (last - first > 24) {
            std::sort(first, last, [](const TCell& a, const TCell& b) { return a.x < b.x; });
            continue;
        }
        for (TCell* i = first + 1; i < last; ++i) {
            const TCell c = *i;
            TCell* j = i;
            for (; j > first && j[-1].x > c.x; --j) *j = j[-1];
            *j = c;
        }
    }
    return cells;
}

}  // namespace OrvalisCore
