#include "graphics/ScanlineRasterizer.h"

#include <algorithm>
#include <cstring>

#include "geometry/Path.h"
#include "geometry/PathWalk.h"

namespace OrvalisCore {

namespace {

// Curves are drawn straight once they lie within a sixteenth of a pixel of their chord:
// a conic when |start + end - 2 control| is at most 16 (the curve's deviation is a quarter
// of that), a cubic when both control points lie within 4 units of the chord (the curve's
// deviation is at most three quarters of that).
constexpr int64_t kConicFlatness = 16;
constexpr int64_t kCubicFlatness = 4;
// Arcs pending at once: conic levels stay below 18 for any int32 curve; cubic
// subdivision stops at this depth and draws what is left straight.
constexpr int kMaxArcDepth = 32;

// Floor division by a positive divisor.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return q - (a % b < 0 ? 1 : 0);
}

// Cell sums wrap rather than overflow: a cell crossed by hundreds of thousands of edges
// gives a wrong pixel, never undefined behaviour.
inline void Accumulate(int32_t& sum, int64_t value) { sum = int32_t(uint32_t(sum) + uint32_t(value)); }

// The floor of the mean, free of overflow.
inline int32_t FloorMean(int32_t a, int32_t b) { return (a >> 1) + (b >> 1) + (a & b & 1); }
inline Point FloorMean(const Point& a, const Point& b) { return {FloorMean(a.x, b.x), FloorMean(a.y, b.y)}; }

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
    iDrawingMinY = int64_t(drawingMinEy) * 64;
    iDrawingMaxY = int64_t(drawingMaxEy) * 64;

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
        iArea = iCover = 0;
        iInvalid = true;
        iOverflowed = false;
        const int64_t cells = int64_t(iMaxEy - iMinEy) * iWidth;
        iDense = cells <= iGridCapacity;
        if (iDense) {
            iCellCount = int32_t(cells);
            std::memset(iBuffer, 0, size_t(cells) * sizeof(TGridCell));
        } else {
            iCellCount = 0;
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
        if (iDense)
            SweepGrid();
        else
            SweepList();
        FlushSpans();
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
        TGridCell& g = static_cast<TGridCell*>(iBuffer)[(iEy - iMinEy) * iWidth + (iEx - iMinEx) + 1];
        Accumulate(g.cover, iCover);
        Accumulate(g.area, iArea);
    } else if (iCellCount < iListCapacity) {
        static_cast<TCell*>(iBuffer)[iCellCount++] = {iEx - iMinEx, iEy - iMinEy, iCover, iArea};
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
void TScanlineRasterizer::ScanlineStep(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t ex1 = x1 >> 6;
    const int32_t ex2 = x2 >> 6;
    if (y1 == y2 || ey < iMinEy || ey >= iMaxEy) {
        // Nothing to add, or every cell touched is outside the band.
        SetCell(ex2, ey);
        return;
    }
    const int32_t fx1 = x1 & 63;
    const int32_t fx2 = x2 & 63;
    const int32_t height = y2 - y1;
    if (ex1 == ex2) {
        Accumulate(iArea, (fx1 + fx2) * height);
        Accumulate(iCover, height);
        return;
    }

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

void TScanlineRasterizer::ConicTo(const Point& control, const Point& end) {
    const Point start(iX, iY);
    const int64_t ddx = std::abs(int64_t(start.x) + end.x - 2 * int64_t(control.x));
    const int64_t ddy = std::abs(int64_t(start.y) + end.y - 2 * int64_t(control.y));
    int64_t d = std::max(ddx, ddy) + ((std::min(ddx, ddy) * 107 + 255) >> 8);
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
    while (top >= 0 && !iOverflowed) {
        const int32_t minY = std::min({arc[0].y, arc[1].y, arc[2].y});
        const int32_t maxY = std::max({arc[0].y, arc[1].y, arc[2].y});
        if (levels[top] < 2 || top >= kMaxArcDepth || minY >= iDrawingMaxY || maxY < iDrawingMinY) {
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
    Point stack[3 * kMaxArcDepth + 4];
    Point* arc = stack;
    arc[0] = end;
    arc[1] = control2;
    arc[2] = control1;
    arc[3] = Point(iX, iY);
    int32_t depth = 0;
    while (depth >= 0 && !iOverflowed) {
        const Point& e = arc[0];
        const Point& s = arc[3];
        const int32_t minY = std::min({arc[0].y, arc[1].y, arc[2].y, arc[3].y});
        const int32_t maxY = std::max({arc[0].y, arc[1].y, arc[2].y, arc[3].y});
        bool split = false;
        if (depth < kMaxArcDepth && minY < iDrawingMaxY && maxY >= iDrawingMinY) {
            const int64_t dx = int64_t(s.x) - e.x;
            const int64_t dy = int64_t(s.y) - e.y;
            const int64_t adx = std::abs(dx);
            const int64_t ady = std::abs(dy);
            // An underestimate of 256 times the chord's length.
            const int64_t length = 236 * std::max(adx, ady) + 97 * std::min(adx, ady);
            if (length >= 0x800000) {
                split = true;
            } else {
                const int64_t limit = (length >> 8) * kCubicFlatness;
                for (int i = 1; i <= 2 && !split; ++i) {
                    const int64_t qx = int64_t(arc[i].x) - e.x;
                    const int64_t qy = int64_t(arc[i].y) - e.y;
                    // Too far from the chord, or its projection outside the chord.
                    split = std::abs(qx * dy - qy * dx) > limit || qx * dx + qy * dy < 0 ||
                            (dx - qx) * dx + (dy - qy) * dy < 0;
                }
            }
        }
        if (!split) {
            LineTo(e);
            --depth;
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
        ++depth;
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

// Walks one row's cells, sorted by column (-1: left of the clip), keeping the cover of
// everything to their left.
template <class Cells>
void TScanlineRasterizer::SweepRow(int32_t y, Cells cells) {
    const int32_t end = iWidth - 1;  // columns 0 .. end - 1 lie in the clip
    int64_t cover = 0;
    int32_t x = 0, cellCover = 0, cellArea = 0;
    bool more = cells.Next(x, cellCover, cellArea);
    while (more) {
        cover += cellCover;
        int64_t area = cellArea;
        int32_t nextX = 0, nextCover = 0, nextArea = 0;
        while ((more = cells.Next(nextX, nextCover, nextArea)) && nextX == x) {
            cover += nextCover;
            area += nextArea;
        }
        if (area != 0 && x >= 0) {
            EmitRun(x, y, cover * 128 - area, 1);
            ++x;
        }
        if (x < 0) x = 0;
        if (more) {
            if (nextX > x) EmitRun(x, y, cover * 128, nextX - x);
        } else if (cover != 0) {
            EmitRun(x, y, cover * 128, end - x);
        }
        x = nextX;
        cellCover = nextCover;
        cellArea = nextArea;
    }
}

// The cells of one row in column order, from the sorted list or the dense grid.
struct TScanlineRasterizer::TListRow {
    const TCell* cell;
    const TCell* end;
    bool Next(int32_t& x, int32_t& cover, int32_t& area) {
        if (cell == end) return false;
        x = cell->x;
        cover = cell->cover;
        area = cell->area;
        ++cell;
        return true;
    }
};

struct TScanlineRasterizer::TGridRow {
    const TGridCell* cell;
    int32_t column;  // of cell, counting the column left of the clip as 0
    int32_t end;
    bool Next(int32_t& x, int32_t& cover, int32_t& area) {
        for (; column < end; ++column, ++cell) {
            if ((cell->cover | cell->area) != 0) {
                x = column - 1;
                cover = cell->cover;
                area = cell->area;
                ++column;
                ++cell;
                return true;
            }
        }
        return false;
    }
};

void TScanlineRasterizer::SweepList() {
    TCell* cells = static_cast<TCell*>(iBuffer);
    TCell* end = cells + iCellCount;
    std::sort(cells, end, [](const TCell& a, const TCell& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    for (TCell* row = cells; row != end;) {
        TCell* next = row;
        while (next != end && next->y == row->y) ++next;
        SweepRow(row->y, TListRow{row, next});
        row = next;
    }
}

void TScanlineRasterizer::SweepGrid() {
    const TGridCell* grid = static_cast<const TGridCell*>(iBuffer);
    for (int32_t y = 0, rows = iMaxEy - iMinEy; y < rows; ++y)
        SweepRow(y, TGridRow{grid + size_t(y) * iWidth, 0, iWidth});
}

}  // namespace OrvalisCore
