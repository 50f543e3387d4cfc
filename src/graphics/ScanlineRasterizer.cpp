#include "graphics/ScanlineRasterizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "geometry/Path.h"
#include "geometry/PathWalk.h"

namespace OrvalisCore {

namespace {

// Curves are drawn as 2^shift chords at equal steps of their parameter, enough that every
// chord lies within a sixteenth of a pixel (4 units) of the curve. Each halving of a curve
// quarters its second differences. A conic takes the least shift that brings the larger
// coordinate of its second difference start - 2 control + end to at most 16 (the curve then
// lies within 4 units of each chord, its control point within 12). A cubic takes the least
// that brings the length of its larger second difference to at most 5 (the curve then lies
// within 3/4 of that of each chord).
constexpr int64_t kConicFlatness = 16;
constexpr int64_t kCubicFlatness = 5;
// Curves of more chords than this are halved first, which keeps the chords' arithmetic
// within 64 bits for any int32 curve.
constexpr int32_t kMaxChordShift = 8;
// Arcs pending at once while halving: at most 17 halvings for any int32 curve.
constexpr int kMaxArcDepth = 32;

// The shift of a conic's chords, in quarter units, so that the chords agree with halving
// the curve in finer units.
inline int32_t ConicShift(const Point& start, const Point& control, const Point& end) {
    const int64_t ax = std::abs(int64_t(start.x) - 2 * int64_t(control.x) + end.x);
    const int64_t ay = std::abs(int64_t(start.y) - 2 * int64_t(control.y) + end.y);
    int64_t d = std::max(ax, ay) * 4;
    int32_t shift = 0;
    while (d > kConicFlatness * 4) {
        d >>= 2;
        ++shift;
    }
    return shift;
}

// The length of the second difference a - 2b + c, from above: the larger coordinate plus
// 107/256 of the smaller, rounded up.
inline int64_t DeviationEstimate(const Point& a, const Point& b, const Point& c) {
    const int64_t dx = std::abs(int64_t(a.x) + c.x - 2 * int64_t(b.x));
    const int64_t dy = std::abs(int64_t(a.y) + c.y - 2 * int64_t(b.y));
    return std::max(dx, dy) + ((std::min(dx, dy) * 107 + 255) >> 8);
}

inline int32_t CubicShift(const Point& start, const Point& control1, const Point& control2, const Point& end) {
    int64_t d = std::max(DeviationEstimate(start, control1, control2), DeviationEstimate(control1, control2, end));
    int32_t shift = 0;
    while (d > kCubicFlatness) {
        d >>= 2;
        ++shift;
    }
    return shift;
}

// Floor division by a positive divisor.
inline int32_t FloorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return q - (a % b < 0 ? 1 : 0);
}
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

}  // namespace

// The exact integer walk along a line: each step advances by lift, plus one when the
// remainder accumulated in mod (kept in -den .. -1) carries. Skip jumps k steps at once.
// Outside the unnamed namespace, since the rasterizer's member templates capture it.
template <class T>
struct TRasterLineWalk {
    T lift;
    T rem;
    T den;
    T mod;

    T Step() {
        T delta = lift;
        mod += rem;
        if (mod >= 0) {
            mod -= den;
            ++delta;
        }
        return delta;
    }
    T Skip(T k) {
        T m = mod + den + k * rem;  // 0 <= m; k * rem < 2^59 for int32 coordinates
        mod = m % den - den;
        return k * lift + m / den;
    }
};

void TScanlineRasterizer::Init(void* buffer, size_t bytes) {
    bytes = std::min<size_t>(bytes, size_t(1) << 30);
    iBuffer = buffer;
    iListCapacity = int32_t(bytes / sizeof(TCell));
    iGridCapacity = int32_t(bytes / sizeof(TGridCell));
    iBandSize = std::max(1, iListCapacity / 8);
    iCellCount = 0;
    iCleanCells = 0;
    iInvalid = true;
}

void TScanlineRasterizer::Render(const MPath& path, MRaster& raster) {
    iRaster = &raster;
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
    // The common case of a small shape wholly inside the clip: one band holds every cell.
    iWhole = bands == 1 && minEx >= clip.minX && maxEx <= clip.maxX && minEy >= clip.minY && maxEy <= clip.maxY;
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

        if (iWhole && iDense && iTrackTouched)
            TraversePath<true>(path);
        else
            TraversePath<false>(path);

        if (iOverflowed) {
            // The lower half (smaller rows) is drawn first, then the upper.
            const int32_t middle = band.minEy + int32_t((uint32_t(band.maxEy) - uint32_t(band.minEy)) >> 1);
            if (middle == band.minEy || top + 1 >= kMaxBands) throw int(kOverflow);
            iWhole = false;
            iBands[top] = {middle, band.maxEy};
            iBands[++top] = {band.minEy, middle};
            continue;
        }
        if (iDense && iTrackTouched) {
            SweepTouchedGrid();
            iCleanCells = std::max<int32_t>(clean, iCellCount);
        } else if (iDense) {
            SweepGrid();
        } else {
            SweepList();
        }
        --top;
    }
}

// The path steps of one drawing: lines and the chords of curves become points, gathered in
// a buffer and handed to Walk a buffer at a time. Curves start at the last point given (the
// pen).
template <bool kInside>
class TScanlineRasterizer::TPathSteps {
public:
    explicit TPathSteps(TScanlineRasterizer& r) : iR(r), iPen(r.iX, r.iY) {}

    void Move(const Point& p) {
        Flush();
        iMove = true;
        iStart = iPen = p;
        iPoints[iCount++] = p;
    }
    void Line(const Point& p) {
        iPen = p;
        iPoints[iCount++] = p;
        if (iCount == kChunk) Flush();
    }
    void Conic(const Point& control, const Point& end);
    void Cubic(const Point& control1, const Point& control2, const Point& end);
    // The contour walk's steps; every contour is closed for filling.
    void Move(const OutlinePoint& p) { Move(p.ToPoint()); }
    void Line(const OutlinePoint& p) { Line(p.ToPoint()); }
    void Quadratic(const OutlinePoint& c, const OutlinePoint& e) { Conic(c.ToPoint(), e.ToPoint()); }
    void Cubic(const OutlinePoint& c1, const OutlinePoint& c2, const OutlinePoint& e) {
        Cubic(c1.ToPoint(), c2.ToPoint(), e.ToPoint());
    }
    void Close() { Line(iStart); }

    void Flush() {
        if (iCount > 0) iR.Walk<kInside>(iPoints, iCount, iMove, false);
        iCount = 0;
        iMove = false;
    }

private:
    // Room for the most chords of one curve.
    static constexpr int32_t kChunk = 1 << kMaxChordShift;

    void Curve(const Point* curve, int32_t degree, int32_t shift);
    void Chords(const Point* curve, int32_t degree, int32_t shift);
    bool Outside(const Point* points, int count, bool* inside) const {
        return !kInside && iR.OutsideBand(points, count, inside);
    }

    TScanlineRasterizer& iR;
    Point iPen;
    Point iStart;
    bool iMove = false;
    int32_t iCount = 0;
    Point iPoints[kChunk];
};

template <bool kInside>
void TScanlineRasterizer::TPathSteps<kInside>::Conic(const Point& control, const Point& end) {
    const Point curve[3] = {iPen, control, end};
    Curve(curve, 2, ConicShift(iPen, control, end));
}

template <bool kInside>
void TScanlineRasterizer::TPathSteps<kInside>::Cubic(const Point& control1, const Point& control2, const Point& end) {
    const Point curve[4] = {iPen, control1, control2, end};
    Curve(curve, 3, CubicShift(iPen, control1, control2, end));
}

// The curve of the given degree (2 or 3) through curve[0] (the pen) .. curve[degree] (its
// end) as 2^shift chords. A curve that adds nothing to the band, or only cover left of the
// clip, is drawn straight.
template <bool kInside>
void TScanlineRasterizer::TPathSteps<kInside>::Curve(const Point* curve, int32_t degree, int32_t shift) {
    bool inside = kInside;
    if (shift == 0 || Outside(curve, degree + 1, &inside)) {
        Line(curve[degree]);
        return;
    }
    if (shift <= kMaxChordShift) {
        Chords(curve, degree, shift);
        return;
    }
    // A curve of too many chords is halved first (so are its halves outside the band).
    // Arcs are stored end first, adjacent arcs sharing a point, so that a split leaves the
    // half nearer the start on top.
    Point stack[3 * kMaxArcDepth + 4];
    int32_t shifts[kMaxArcDepth + 1];
    Point* arc = stack;
    for (int32_t i = 0; i <= degree; ++i) arc[i] = curve[degree - i];
    int32_t top = 0;
    shifts[0] = shift;
    while (top >= 0) {
        const bool outside = !inside && Outside(arc, degree + 1, nullptr);
        if (shifts[top] <= kMaxChordShift || top >= kMaxArcDepth || outside) {
            if (outside || shifts[top] > kMaxChordShift) {
                Line(arc[0]);
            } else {
                const Point piece[4] = {arc[degree], arc[degree - 1], arc[degree - 2], arc[0]};
                Chords(piece, degree, shifts[top]);
            }
            --top;
            arc -= degree;
            continue;
        }
        if (degree == 2) {
            arc[4] = arc[2];
            arc[3] = FloorMean(arc[2], arc[1]);
            arc[1] = FloorMean(arc[1], arc[0]);
            arc[2] = FloorMean(arc[3], arc[1]);
        } else {
            arc[6] = arc[3];
            const Point a = FloorMean(arc[3], arc[2]);
            const Point b = FloorMean(arc[2], arc[1]);
            const Point c = FloorMean(arc[1], arc[0]);
            arc[5] = a;
            arc[1] = c;
            arc[4] = FloorMean(a, b);
            arc[2] = FloorMean(b, c);
            arc[3] = FloorMean(arc[4], arc[2]);
        }
        shifts[top + 1] = shifts[top] = shifts[top] - 1;
        ++top;
        arc += degree;
    }
}

// The curve's points at 2^shift equal steps of its parameter, by forward differences in
// exact integers scaled by 2^(degree shift), relative to the start and each rounded to the
// nearest 26.6 point; the last is the end itself.
template <bool kInside>
void TScanlineRasterizer::TPathSteps<kInside>::Chords(const Point* curve, int32_t degree, int32_t shift) {
    const Point start = curve[0];
    const Point end = curve[degree];
    // The curve is start + a t^3 + b t^2 + c t (a = 0 for a conic); d1, d2 and d3 are the
    // forward differences at t = 0 scaled by n^3 (n^2 for a conic).
    const int64_t x1 = int64_t(curve[1].x) - start.x, y1 = int64_t(curve[1].y) - start.y;
    const int64_t x2 = int64_t(curve[2].x) - start.x, y2 = int64_t(curve[2].y) - start.y;
    const int32_t n = 1 << shift;
    int32_t bits;
    int64_t d1x, d1y, d2x, d2y, d3x, d3y;
    if (degree == 2) {
        // b = x2 - 2 x1, c = 2 x1.
        bits = 2 * shift;
        d1x = (x2 - 2 * x1) + 2 * x1 * n;
        d1y = (y2 - 2 * y1) + 2 * y1 * n;
        d2x = 2 * (x2 - 2 * x1);
        d2y = 2 * (y2 - 2 * y1);
        d3x = d3y = 0;
    } else {
        // a = x3 - 3 x2 + 3 x1, b = 3 x2 - 6 x1, c = 3 x1.
        const int64_t x3 = int64_t(end.x) - start.x, y3 = int64_t(end.y) - start.y;
        const int64_t ax = x3 - 3 * x2 + 3 * x1, ay = y3 - 3 * y2 + 3 * y1;
        const int64_t bx = 3 * x2 - 6 * x1, by = 3 * y2 - 6 * y1;
        bits = 3 * shift;
        d1x = ax + (bx + 3 * x1 * n) * n;
        d1y = ay + (by + 3 * y1 * n) * n;
        d2x = 6 * ax + 2 * bx * n;
        d2y = 6 * ay + 2 * by * n;
        d3x = 6 * ax;
        d3y = 6 * ay;
    }
    if (iCount + n > kChunk) Flush();
    Point* out = iPoints + iCount;
    int64_t px = int64_t(1) << (bits - 1);  // the offset from the start, scaled, plus a half for rounding
    int64_t py = px;
    for (int32_t i = n - 1; i > 0; --i) {
        px += d1x;
        py += d1y;
        d1x += d2x;
        d1y += d2y;
        d2x += d3x;
        d2y += d3y;
        *out++ = Point(int32_t(start.x + (px >> bits)), int32_t(start.y + (py >> bits)));
    }
    *out = end;
    iCount += n;
    iPen = end;
    if (iCount == kChunk) Flush();
}

// Walks the path into the path steps.
template <bool kInside>
void TScanlineRasterizer::TraversePath(const MPath& path) {
    TPathSteps<kInside> steps(*this);
    for (size_t i = 0, n = path.ContourCount(); i < n && !iOverflowed; ++i) {
        ContourView c = path.Contour(i);
        const OutlinePoint* points = c.OutlinePoints();
        const Point* plain = points ? nullptr : c.Points();
        if (c.PointCount() < 2 || (!points && !plain)) continue;
        if (points)
            WalkOutlinePoints(points, c.PointCount(), false, steps);
        else
            WalkPoints(plain, c.PointCount(), false, steps);
        steps.Close();
    }
    steps.Flush();
    Walk<kInside>(nullptr, 0, false, true);
}

// The cell walk from the current point through count points. With move, the first point
// is a move to it: the walk starts afresh there. With finish, the current cell is recorded
// at the end.
template <bool kInside>
void TScanlineRasterizer::Walk(const Point* points, int32_t count, bool move, bool finish) {
    int32_t i = 0;
    if (move && count > 0) {
        MoveCell<kInside>(points[0]);
        i = 1;
    }
    for (; i < count; ++i) Line<kInside>(points[i].x, points[i].y);
    if (finish) RecordCell<kInside>();
}

// The current cell goes into the grid or the list. With kInside the walk adds into the
// grid directly: nothing is pending.
template <bool kInside>
inline void TScanlineRasterizer::RecordCell() {
    if (kInside || iInvalid || (iArea == 0 && iCover == 0)) return;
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

// Makes (ex, ey) the current cell. Cells outside the band or right of the clip are invalid
// (what they gather is dropped); every cell left of the clip shares one column. With
// kInside the cell lies in the band's grid, whose touched cells are tracked: it is marked
// touched and added into from now on, which spares keeping a current cell apart and testing
// whether it changed (a cell marked but left empty adds nothing to the sweep).
template <bool kInside>
inline void TScanlineRasterizer::SetCell(int32_t ex, int32_t ey) {
    if (kInside) {
        const int32_t index = (ey - iMinEy) * iWidth + (ex - iMinEx) + 1;
        iCell = static_cast<TGridCell*>(iBuffer) + index;
        iTouched[index >> 6] |= uint64_t(1) << (index & 63);
        return;
    }
    const bool valid = ey >= iMinEy && ey < iMaxEy && ex < iMaxEx;
    if (valid && ex < iMinEx) ex = iMinEx - 1;
    if (valid && !iInvalid && ex == iEx && ey == iEy) return;
    RecordCell<kInside>();
    iArea = iCover = 0;
    iEx = ex;
    iEy = ey;
    iInvalid = !valid;
}

template <bool kInside>
inline void TScanlineRasterizer::MoveCell(const Point& p) {
    RecordCell<kInside>();
    iArea = iCover = 0;
    iInvalid = true;
    SetCell<kInside>(p.x >> 6, p.y >> 6);
    iX = p.x;
    iY = p.y;
    iLastEy = p.y & ~63;
}

template <bool kInside>
inline void TScanlineRasterizer::Add(int64_t area, int64_t cover) {
    int32_t& cellArea = kInside ? iCell->area : iArea;
    int32_t& cellCover = kInside ? iCell->cover : iCover;
    Accumulate(cellArea, area);
    Accumulate(cellCover, cover);
}

// A row's piece of a line from x1 to x2 (26.6, in different columns) rising by height: its
// direction (first is the x in the cell where it leaves it, 64 going right, 0 going left),
// its width dx and the height delta it rises up to the first column boundary, floored, with
// the remainder mod of that division. With kInside every coordinate lies in a box of at
// most 8192 pixels: 32 bits suffice.
template <bool kInside>
struct TScanlineRasterizer::TColumnCrossing {
    using T = std::conditional_t<kInside, int32_t, int64_t>;
    static_assert(int64_t(kTouchedCells) * 64 * 64 < INT32_MAX, "64 times a width in 26.6 fits 32 bits");

    TColumnCrossing(int32_t x1, int32_t x2, int32_t height) {
        const bool right = x2 > x1;
        first = right ? 64 : 0;
        incr = right ? 1 : -1;
        dx = right ? T(x2) - x1 : T(x1) - x2;
        const T p = T(right ? 64 - (x1 & 63) : x1 & 63) * height;
        delta = FloorDiv(p, dx);
        mod = p - delta * dx;
    }

    int32_t first;
    int32_t incr;
    T dx;
    T delta;
    T mod;
};

// One row's piece of a line, from (x1, y1) to (x2, y2) with y1 and y2 within the row
// (0..64). The current cell is the one holding (x1, row). The common pieces, within a cell
// or across one column boundary, are drawn here.
template <bool kInside>
inline void TScanlineRasterizer::ScanlineStep(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t ex1 = x1 >> 6;
    const int32_t ex2 = x2 >> 6;
    if (y1 == y2 || (!kInside && (ey < iMinEy || ey >= iMaxEy))) {
        // Nothing to add, or every cell touched is outside the band.
        SetCell<kInside>(ex2, ey);
        return;
    }
    if (ex1 == ex2) {
        Add<kInside>(((x1 & 63) + (x2 & 63)) * (y2 - y1), y2 - y1);
        return;
    }
    if (ex2 - ex1 != 1 && ex1 - ex2 != 1) {
        ScanlineCells<kInside>(ey, x1, y1, x2, y2);
        return;
    }
    const TColumnCrossing<kInside> c(x1, x2, y2 - y1);
    Add<kInside>(((x1 & 63) + c.first) * c.delta, c.delta);
    SetCell<kInside>(ex2, ey);
    const int32_t rest = y2 - y1 - int32_t(c.delta);
    Add<kInside>(((x2 & 63) + 64 - c.first) * rest, rest);
}

// A scanline step across several column boundaries.
template <bool kInside>
void TScanlineRasterizer::ScanlineCells(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    using T = typename TColumnCrossing<kInside>::T;
    int32_t ex1 = x1 >> 6;
    const int32_t ex2 = x2 >> 6;
    const int32_t height = y2 - y1;
    const TColumnCrossing<kInside> c(x1, x2, height);
    const int32_t incr = c.incr;
    Add<kInside>(((x1 & 63) + c.first) * c.delta, c.delta);
    y1 += int32_t(c.delta);
    ex1 += incr;
    SetCell<kInside>(ex1, ey);

    const T whole = T(64) * height;
    const T lift = FloorDiv(whole, c.dx);
    TRasterLineWalk<T> walk{lift, whole - lift * c.dx, c.dx, c.mod - c.dx};
    // Cells left of the clip share one column and cells right of it are dropped, so runs of
    // them are crossed in one jump: the cover they carry is what counts.
    const auto skipTo = [&](int32_t target) {
        const T d = walk.Skip(incr > 0 ? T(target) - ex1 : T(ex1) - target);
        Add<kInside>(64 * d, d);
        y1 += int32_t(d);
        ex1 = target;
        SetCell<kInside>(ex1, ey);
    };
    int32_t inner = ex2;  // the normal walk runs up to this column
    if (!kInside) {
        if (incr > 0) {
            if (ex1 < iMinEx - 1) skipTo(std::min(ex2, iMinEx - 1));
            inner = std::max(ex1, std::min(ex2, iMaxEx));
        } else {
            if (ex1 > iMaxEx) skipTo(std::max(ex2, iMaxEx));
            inner = std::min(ex1, std::max(ex2, iMinEx - 1));
        }
    }
    while (ex1 != inner) {
        const T delta = walk.Step();
        Add<kInside>(64 * delta, delta);
        y1 += int32_t(delta);
        ex1 += incr;
        SetCell<kInside>(ex1, ey);
    }
    if (!kInside && ex1 != ex2) skipTo(ex2);
    const int32_t rest = y2 - y1;
    Add<kInside>(((x2 & 63) + 64 - c.first) * rest, rest);
}

template <bool kInside>
[[gnu::always_inline]] inline void TScanlineRasterizer::Line(int32_t toX, int32_t toY) {
    if (!kInside && iOverflowed) return;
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

    if (!kInside && (std::min(ey1, ey2) >= iMaxEy || std::max(ey1, ey2) < iMinEy)) return;
    if (ey1 == ey2) {
        ScanlineStep<kInside>(ey1, x, fy1, toX, fy2);
        return;
    }

    using T = std::conditional_t<kInside, int32_t, int64_t>;
    T dx = T(toX) - x;
    T dy = T(toY) - y;
    T p;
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
    const T delta = FloorDiv(p, dy);
    TRasterLineWalk<T> walk{0, 0, dy, p - delta * dy};
    int32_t x1 = int32_t(x + delta);
    ScanlineStep<kInside>(ey1, x, fy1, x1, first);
    ey1 += incr;
    SetCell<kInside>(x1 >> 6, ey1);

    if (ey1 != ey2) {
        const T whole = 64 * dx;
        walk.lift = FloorDiv(whole, dy);
        walk.rem = whole - walk.lift * dy;
        walk.mod -= dy;
        while (ey1 != ey2) {
            if (!kInside && (ey1 < iMinEy || ey1 >= iMaxEy)) {
                if (incr > 0 ? ey1 >= iMaxEy : ey1 < iMinEy) {
                    // Past the band: the rest of the line adds nothing.
                    SetCell<kInside>(toX >> 6, ey2);
                    return;
                }
                // Rows before the band add nothing either: jump to the band's edge.
                const int32_t target = incr > 0 ? std::min(ey2, iMinEy) : std::max(ey2, iMaxEy - 1);
                x1 = int32_t(x1 + walk.Skip(incr > 0 ? T(target) - ey1 : T(ey1) - target));
                ey1 = target;
                SetCell<kInside>(x1 >> 6, ey1);
                continue;
            }
            const int32_t x2 = int32_t(x1 + walk.Step());
            ScanlineStep<kInside>(ey1, x1, 64 - first, x2, first);
            x1 = x2;
            ey1 += incr;
            SetCell<kInside>(x1 >> 6, ey1);
        }
    }
    ScanlineStep<kInside>(ey1, x1, 64 - first, toX, fy2);
}

void TScanlineRasterizer::MoveTo(const Point& p) { Walk<false>(&p, 1, true, false); }
void TScanlineRasterizer::LineTo(int32_t toX, int32_t toY) {
    const Point p(toX, toY);
    Walk<false>(&p, 1, false, false);
}
void TScanlineRasterizer::ConicTo(const Point& control, const Point& end) {
    TPathSteps<false> steps(*this);
    steps.Conic(control, end);
    steps.Flush();
}
void TScanlineRasterizer::CubicTo(const Point& control1, const Point& control2, const Point& end) {
    TPathSteps<false> steps(*this);
    steps.Cubic(control1, control2, end);
    steps.Flush();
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

namespace {

// Pixel coverage of an area value: exact area in 1/8192 of a pixel, folded by the
// non-zero rule and clamped.
inline int32_t Coverage(int64_t value) {
    const int64_t c = value >> 5;
    return int32_t(std::min<int64_t>(c < 0 ? -c : c, 255));
}

}  // namespace

// The sweep: the band's cells arrive row by row (rows without cells may be left out), each
// row's in column order (column -1: left of the clip), each cell once. The cover of everything to a cell's left runs on
// to it; a cell with area gives its own pixel. Spans are merged where they meet with equal coverage and handed over a
// row, or 32 spans, at a time.
class TScanlineRasterizer::TSweep {
public:
    explicit TSweep(TScanlineRasterizer& r)
        : iRaster(*r.iRaster), iSpans(r.iSpans), iMinEx(r.iMinEx), iMinEy(r.iMinEy), iEnd(r.iWidth - 1) {}

    // Ends the row swept, if any, and starts row y.
    void Row(int32_t y) {
        Finish();
        iY = y;
        iCover = 0;
        iX = 0;
        iOut = iSpans;
        iLastCoverage = -1;
    }
    // The next cell of the row.
    void Cell(int32_t column, int32_t cover, int32_t area) {
        CoverRun(column);
        iCover += cover;
        if (column >= 0) {
            iX = column;
            if (area != 0) {
                const int32_t coverage = Coverage(iCover * 128 - area);
                if (coverage != 0) Emit(column, 1, coverage);
                ++iX;
            }
        }
    }
    // Ends the row swept, if any.
    void Finish() {
        if (iY < 0) return;
        CoverRun(iEnd);
        if (iOut != iSpans) iRaster.DrawSpans(iY + iMinEy, int32_t(iOut - iSpans), iSpans);
    }

private:
    // Between cells the coverage is that of the cover alone, never 0 when it is not.
    void CoverRun(int32_t to) {
        if (iCover != 0 && to > iX) Emit(iX, to - iX, int32_t(std::min<int64_t>(std::abs(iCover) * 4, 255)));
    }
    void Emit(int32_t from, int32_t length, int32_t coverage) {
        if (coverage == iLastCoverage && from == iLastEnd) {
            iOut[-1].length += length;
            iLastEnd += length;
            return;
        }
        if (iOut == iSpans + kMaxSpans) {
            iRaster.DrawSpans(iY + iMinEy, kMaxSpans, iSpans);
            iOut = iSpans;
        }
        *iOut++ = {from + iMinEx, length, coverage};
        iLastEnd = from + length;
        iLastCoverage = coverage;
    }

    MRaster& iRaster;
    TRasterSpan* const iSpans;
    const int32_t iMinEx;
    const int32_t iMinEy;
    const int32_t iEnd;  // the row ends at grid column width - 1
    int32_t iY = -1;     // the row swept
    int64_t iCover = 0;
    int32_t iX = 0;  // the first column the spans have not passed
    TRasterSpan* iOut = nullptr;
    int32_t iLastEnd = 0;  // where the last span ends, and its coverage (-1: no span yet)
    int32_t iLastCoverage = -1;
};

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
    TSweep sweep(*this);
    for (int32_t y = 0, rows = iMaxEy - iMinEy; y < rows; ++y) {
        const TGridCell* row = grid + size_t(y) * size_t(width);
        sweep.Row(y);
        for (int32_t column = 0;; ++column) {
            while (column + 4 <= width && FourEmpty(row + column)) column += 4;
            while (column < width && (row[column].cover | row[column].area) == 0) ++column;
            if (column >= width) break;
            // Grid column c holds pixel column c - 1.
            sweep.Cell(column - 1, row[column].cover, row[column].area);
        }
    }
    sweep.Finish();
}

// The dense sweep over the touched cells only, in index order, zeroing each.
void TScanlineRasterizer::SweepTouchedGrid() {
    TGridCell* const grid = static_cast<TGridCell*>(iBuffer);
    const int32_t width = iWidth;
    TSweep sweep(*this);
    int32_t y = -1;
    int32_t rowStart = -width;
    int32_t rowEnd = 0;
    for (int32_t word = 0, words = (iCellCount + 63) / 64; word < words; ++word) {
        for (uint64_t bits = iTouched[word]; bits != 0; bits &= bits - 1) {
            const int32_t index = (word << 6) + int32_t(std::countr_zero(bits));
            if (index >= rowEnd) {
                do {
                    ++y;
                    rowStart = rowEnd;
                    rowEnd += width;
                } while (index >= rowEnd);
                sweep.Row(y);
            }
            TGridCell& cell = grid[index];
            sweep.Cell(index - rowStart - 1, cell.cover, cell.area);
            cell = {0, 0};
        }
    }
    sweep.Finish();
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
    TSweep sweep(*this);
    for (const TCell *c = cells, *last = cells + iCellCount; c != last;) {
        const int32_t y = c->y;
        if (c == cells || c[-1].y != y) sweep.Row(y);
        // Cells of one place are summed.
        const int32_t x = c->x;
        int32_t cover = 0, area = 0;
        for (; c != last && c->y == y && c->x == x; ++c) {
            Accumulate(cover, c->cover);
            Accumulate(area, c->area);
        }
        sweep.Cell(x, cover, area);
    }
    sweep.Finish();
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
