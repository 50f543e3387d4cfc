#pragma once
// The anti-aliased scanline rasterizer: every fill reaches pixels through it. A path in
// 26.6 fixed point becomes, scanline by scanline, spans of pixels with an 8-bit coverage
// (exact area coverage, non-zero winding), handed to an MRaster. It works in horizontal
// bands over one fixed buffer of cells, so drawing never allocates: a band whose
// rectangle of cells fits the buffer accumulates into a dense grid, any other into a list
// of cells that is sorted before the sweep; a list that overflows splits its band in two.
// A small path wholly inside the clip (a glyph) is drawn in one dense band whose cells
// need no tests. Curves become chords at equal steps of their parameter, a conic as many as
// FreeType's gray rasterizer takes, so that glyphs come out as FreeType draws them.

#include <cstddef>
#include <cstdint>

#include "base/Point.h"
#include "graphics/Raster.h"

namespace OrvalisCore {

class MPath;

class TScanlineRasterizer {
public:
    // Thrown (as a plain int) when a band of one row still holds more cells than the list.
    static constexpr int32_t kOverflow = 0x47520003;
    static constexpr int32_t kMaxSpans = 32;
    static constexpr int32_t kMaxBands = 40;

    TScanlineRasterizer() = default;
    TScanlineRasterizer(void* buffer, size_t bytes) { Init(buffer, bytes); }
    TScanlineRasterizer(const TScanlineRasterizer&) = delete;
    TScanlineRasterizer& operator=(const TScanlineRasterizer&) = delete;

    // Works in the buffer (16-byte aligned, at least 16 bytes) from now on: 65536 bytes
    // hold 4096 listed or 8192 dense cells and give bands of 512 rows.
    void Init(void* buffer, size_t bytes);

    // Fills the path (26.6) into the raster. Every contour is closed for filling. Throws
    // kOverflow when a single scanline has more cells than the list holds; spans handed
    // over before that stay drawn.
    void Render(const MPath& path, MRaster& raster);

    // The path steps, in 26.6, into the band being drawn (Render walks paths itself).
    void MoveTo(const Point& p);
    void LineTo(int32_t toX, int32_t toY);
    void LineTo(const Point& p) { LineTo(p.x, p.y); }
    void ConicTo(const Point& control, const Point& end);
    void CubicTo(const Point& control1, const Point& control2, const Point& end);

    int32_t ListCapacity() const { return iListCapacity; }
    int32_t GridCapacity() const { return iGridCapacity; }
    int32_t BandSize() const { return iBandSize; }

private:
    struct TCell {  // list form; the dense grid keeps cover and area only
        int32_t x;
        int32_t y;
        int32_t cover;
        int32_t area;
    };
    struct TGridCell {
        int32_t cover;
        int32_t area;
    };
    struct TBand {
        int32_t minEy;
        int32_t maxEy;
    };

    void RenderBands(const MPath& path);
    // With kInside the band's dense grid holds every cell of the path: nothing is tested.
    template <bool kInside>
    class TPathSteps;
    template <bool kInside>
    void TraversePath(const MPath& path);
    template <bool kInside>
    void Walk(const Point* points, int32_t count, bool move, bool finish);
    bool OutsideBand(const Point* points, int count, bool* inside) const;
    template <bool kInside>
    void MoveCell(const Point& p);
    template <bool kInside>
    void Line(int32_t toX, int32_t toY);
    template <bool kInside>
    void ScanlineStep(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    template <bool kInside>
    struct TColumnCrossing;
    template <bool kInside>
    void ScanlineCells(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    template <bool kInside>
    void SetCell(int32_t ex, int32_t ey);
    template <bool kInside>
    void RecordCell();
    template <bool kInside>
    void Add(int64_t area, int64_t cover);
    void SweepList();
    TCell* SortListByRow(int32_t rows);
    void SweepGrid();
    void SweepTouchedGrid();
    class TSweep;

    // The buffer and what it holds.
    void* iBuffer = nullptr;
    int32_t iListCapacity = 0;
    int32_t iGridCapacity = 0;
    int32_t iCellCount = 0;  // cells listed, or the size of the dense grid
    bool iDense = false;
    bool iOverflowed = false;  // a cell was lost: the band must be split
    bool iWhole = false;       // one band and no clipping: every cell of the path is in the box

    // The cell box of the current band (columns min ex - 1 .. max ex - 1).
    int32_t iMinEx = 0;
    int32_t iMaxEx = 0;
    int32_t iWidth = 0;
    int32_t iMinEy = 0;
    int32_t iMaxEy = 0;
    // The band's cells in 26.6 (x from the clip's left edge).
    int64_t iBoxMinX = 0;
    int64_t iBoxMinY = 0;
    int64_t iBoxMaxX = 0;
    int64_t iBoxMaxY = 0;

    // The current cell and point.
    // Area and cover are kept apart: a compiler that tests the two with one 64-bit load
    // just after two 32-bit stores stalls on every cell.
    int32_t iArea = 0;
    int32_t iEx = 0;
    int32_t iCover = 0;
    int32_t iEy = 0;
    bool iInvalid = true;
    int32_t iX = 0;
    int32_t iY = 0;
    int32_t iLastEy = 0;
    TGridCell* iCell = nullptr;  // the current cell of a walk that adds into the grid directly

    MRaster* iRaster = nullptr;
    TRasterSpan iSpans[kMaxSpans];

    int32_t iBandSize = 0;
    TBand iBands[kMaxBands];

    // Dense cells recorded since the band began, one bit each, for grids of up to
    // kTouchedCells: the sweep visits only these and leaves them zero again, so the next
    // dense band need not clear the grid (iCleanCells leading cells are known to be zero).
    static constexpr int32_t kTouchedCells = 8192;
    bool iTrackTouched = false;
    int32_t iCleanCells = 0;
    uint64_t iTouched[kTouchedCells / 64] = {};

    // Listed cells per row of a band of up to kRowSlots rows, which the sweep sorts by
    // moving each cell into its row; taller bands are sorted as a whole.
    static constexpr int32_t kRowSlots = 1024;
    int32_t iRowCount[kRowSlots] = {};
    int32_t iRowStart[kRowSlots + 1] = {};
    int32_t iRowNext[kRowSlots] = {};
};

}  // namespace OrvalisCore
