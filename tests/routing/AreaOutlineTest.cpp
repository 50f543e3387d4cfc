// The outline of the area around road lines, and the names and corners of terrain tiles.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "geometry/Path.h"
#include "routing/route/AreaOutline.h"
#include "routing/route/TerrainTiles.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

void AddLine(Outline& lines, std::initializer_list<Point> points) {
    Contour& contour = lines.AppendContour();
    for (const Point& p : points) contour.AppendPoint(ToOutlinePoint(p));
}

int64_t DoubleArea(const std::vector<Point>& corners) {
    int64_t sum = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % corners.size()];
        sum += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
    }
    return sum;
}

// A closed ring of roads around a square of side cells (1024 map units each) whose lower
// left corner lies at (x, y) cells.
void AddRing(Outline& lines, int32_t x, int32_t y, int32_t side) {
    const int32_t s = 1024;
    AddLine(lines, {{x * s, y * s}, {(x + side) * s, y * s}, {(x + side) * s, (y + side) * s}, {x * s, (y + side) * s},
                    {x * s, y * s}});
}

// The filled cells of the grid as squares of corner units, those next to each other in a
// row joined into one rectangle (Clipper's union of many squares takes quadratic time).
Outline CellSquares(const TAreaGrid& grid) {
    Outline squares;
    for (int32_t r = 0; r < grid.Rows(); ++r)
        for (int32_t c = 0; c < grid.Columns(); ++c) {
            if (!grid.Filled(c, r)) continue;
            int32_t end = c + 1;
            while (grid.Filled(end, r)) ++end;
            Contour& run = squares.AppendContour();
            for (const Point& p : {Point(c, r), Point(end, r), Point(end, r + 1), Point(c, r + 1)})
                run.AppendPoint(ToOutlinePoint(p));
            run.SetClosed(true);
            c = end;
        }
    return squares;
}

}  // namespace

// Lines without width or height, and a single point, still have an area around them: the
// grid leaves room beyond the lines' bounds for the cells around them. Only lines without
// points have none.
TEST(AreaOutline, LinesWithoutExtentStillHaveAnArea) {
    struct Case {
        const char* name;
        std::vector<Point> line;
    };
    // A point on a cell's corner lies in four cells, all of which are filled.
    for (const Case& c : {Case{"horizontal", {{0, 5000}, {90000, 5000}}}, Case{"vertical", {{7, -4000}, {7, 80000}}},
                          Case{"point", {{7, 7}, {7, 7}}}, Case{"negative", {{-3000, -2048}, {-2049, -2048}}},
                          Case{"point on a corner", {{2048, -1024}, {2048, -1024}}},
                          Case{"ends on corners", {{2048, 1024}, {9 * 1024, 1024}}}}) {
        SCOPED_TRACE(c.name);
        Outline lines;
        Contour& contour = lines.AppendContour();
        for (const Point& p : c.line) contour.AppendPoint(ToOutlinePoint(p));
        const Outline outline = TraceAreaOutline(lines);
        ASSERT_EQ(outline.ContourCount(), 1u);
        for (const Point& p : c.line) EXPECT_TRUE(outline.Contains(p.x, p.y));
        // At most the line's cells with their neighbours and what straightening adds.
        const Rect bounds = outline.Bounds();
        EXPECT_GE(bounds.minX, contour.Bounds().minX - 3 * 1024);
        EXPECT_LE(bounds.maxX, contour.Bounds().maxX + 3 * 1024);
        EXPECT_GE(bounds.minY, contour.Bounds().minY - 3 * 1024);
        EXPECT_LE(bounds.maxY, contour.Bounds().maxY + 3 * 1024);
    }
    Outline empty, noPoints;
    noPoints.AppendContour();
    EXPECT_EQ(TraceAreaOutline(empty).ContourCount(), 0u);
    EXPECT_EQ(TraceAreaOutline(noPoints).ContourCount(), 0u);
}

// A short line inside one cell, among lines that make the grid larger, fills that cell and
// its four neighbours: a plus traced as one clockwise contour of 12 corners.
TEST(AreaOutline, LoneCellTracesAPlus) {
    Outline lines;
    AddLine(lines, {{0, 0}, {1, 1}});                          // the grid's lower-left corner
    AddLine(lines, {{20 * 1024, 20 * 1024}, {20 * 1024 + 1, 20 * 1024 + 1}});  // the upper-right corner
    AddLine(lines, {{10 * 1024 + 5, 10 * 1024 + 5}, {10 * 1024 + 100, 10 * 1024 + 300}});  // one cell
    // The grid starts a cell below the lines' bounds (on a multiple of its cell size), so
    // that the cells around them fit: the line's cell is column and row 11.
    TAreaGrid grid(lines.Bounds());
    ASSERT_EQ(grid.Columns(), 23);
    ASSERT_EQ(grid.Rows(), 23);
    EXPECT_EQ(grid.CornerToMapUnits(Point(0, 0)), Point(-1024, -1024));
    grid.MarkLine(Point(10 * 1024 + 5, 10 * 1024 + 5), Point(10 * 1024 + 100, 10 * 1024 + 300));
    const auto contours = grid.TraceBoundaries();
    ASSERT_EQ(contours.size(), 1u);
    const std::vector<Point> plus = {{11, 10}, {11, 11}, {10, 11}, {10, 12}, {11, 12}, {11, 13},
                                     {12, 13}, {12, 12}, {13, 12}, {13, 11}, {12, 11}, {12, 10}};
    EXPECT_EQ(contours[0], plus);
    EXPECT_EQ(DoubleArea(contours[0]), -10);  // five cells, clockwise

    // The whole operation: anticlockwise and closed in map units, the plus whole, its cell
    // and its arms: straightening cuts across the empty cells between the arms only.
    const Outline outline = TraceAreaOutline(lines);
    ASSERT_EQ(outline.ContourCount(), 3u);  // the plus and the two corner lines' parts
    for (size_t i = 0; i < outline.ContourCount(); ++i) {
        const ContourView c = outline.Contour(i);
        EXPECT_TRUE(c.Closed());
        EXPECT_EQ(c.Orientation(), 2);
    }
    for (const PointFP cell : {PointFP(10.5, 10.5), PointFP(9.5, 10.5), PointFP(11.5, 10.5), PointFP(10.5, 9.5),
                               PointFP(10.5, 11.5), PointFP(9.05, 10.05), PointFP(10.05, 11.95)})
        EXPECT_TRUE(outline.Contains(cell.x * 1024, cell.y * 1024)) << cell.x << " " << cell.y;
}

// A ring of roads around more than a hundredth of the grid leaves a hole; a ring around
// less is filled in. A ring of side n cells marks a band three cells wide, leaving (n - 3)
// squared cells inside; the grid of 43 x 43 cells (a cell of room on either side) needs
// 18.49 of them.
TEST(AreaOutline, LargeRingsKeepTheirHoles) {
    struct Case {
        int32_t side;
        int64_t hole;  // cells; 0 when filled in
    };
    for (const Case& c : {Case{20, 289}, Case{8, 25}, Case{7, 0}, Case{4, 0}, Case{3, 0}}) {
        SCOPED_TRACE(c.side);
        Outline lines;
        AddRing(lines, 10, 10, c.side);
        TAreaGrid grid(Rect(0, 0, 40 * 1024, 40 * 1024));
        ASSERT_EQ(grid.Columns() * grid.Rows(), 43 * 43);
        grid.MarkLines(lines);
        const auto contours = grid.TraceBoundaries();
        ASSERT_EQ(contours.size(), c.hole ? 2u : 1u);
        // The band's outer square lacks three of its corner cells: the ring starts and ends
        // on the corner of a cell, which fills the fourth cell around that corner too.
        EXPECT_EQ(DoubleArea(contours[0]), -2 * (int64_t(c.side + 3) * (c.side + 3) - 3));
        if (c.hole) {
            EXPECT_EQ(DoubleArea(contours[1]), 2 * c.hole);
        }
    }

    // A road inside a ring too small to keep its hole is filled in with the hole: it has
    // no contour of its own, which would make it a hole in the filled-in area.
    Outline island;
    AddRing(island, 10, 10, 7);
    AddLine(island, {{13 * 1024 + 500, 13 * 1024 + 500}, {13 * 1024 + 600, 13 * 1024 + 600}});
    AddLine(island, {{0, 0}, {40 * 1024, 40 * 1024}});  // far corners, so that the grid is 43 x 43
    const Outline filledIn = TraceAreaOutline(island);
    EXPECT_TRUE(filledIn.Contains(13 * 1024 + 550, 13 * 1024 + 550));
    EXPECT_TRUE(filledIn.Contains(12 * 1024, 15 * 1024));

    // In map units the outer contour runs anticlockwise and the hole clockwise, around the
    // ring's middle.
    Outline ring;
    AddRing(ring, 0, 0, 20);
    const Outline outline = TraceAreaOutline(ring);
    ASSERT_EQ(outline.ContourCount(), 2u);
    EXPECT_EQ(outline.Contour(0).Orientation(), 2);
    EXPECT_EQ(outline.Contour(1).Orientation(), 1);
    EXPECT_FALSE(outline.Contains(10 * 1024, 10 * 1024));
    EXPECT_TRUE(outline.Contains(512, 10 * 1024));
}

// The traced boundaries cover the same area as Clipper's union of the filled cells, with
// the holes below a hundredth of the grid filled in.
TEST(AreaOutline, TracedBoundariesCoverTheUnionOfCells) {
    std::mt19937 random(38);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        Outline lines;
        std::uniform_int_distribution<int32_t> coordinate(-100'000, 100'000);
        const int count = 5 + round * 4;
        for (int i = 0; i < count; ++i) {
            // Drawn one at a time: the order in which arguments are evaluated differs
            // between compilers, and the test must see the same roads under every one.
            const int32_t x = coordinate(random);
            Point p(x, coordinate(random));
            Contour& road = lines.AppendContour();
            road.AppendPoint(ToOutlinePoint(p));
            for (int k = 0; k < 3; ++k) {
                std::uniform_int_distribution<int32_t> step(-40'000, 40'000);
                const int32_t dx = step(random);
                p = Point(p.x + dx, p.y + step(random));
                road.AppendPoint(ToOutlinePoint(p));
            }
        }
        TAreaGrid grid(lines.Bounds());
        ASSERT_LE(grid.Columns(), 1024);
        ASSERT_LE(grid.Rows(), 1024);
        grid.MarkLines(lines);
        const Outline united = CellSquares(grid).Clip(ClipOperation::Union, Outline());
        const auto traced = grid.TraceBoundaries();

        // The traced region holds every filled cell, and adds to them only holes below a
        // hundredth of the grid.
        Outline tracedOutline;
        int64_t doubleArea = 0;
        for (const auto& corners : traced) {
            Contour& contour = tracedOutline.AppendContour();
            for (const Point& p : corners) contour.AppendPoint(ToOutlinePoint(p));
            contour.SetClosed(true);
            doubleArea -= DoubleArea(corners);
        }
        const double cells = double(grid.Columns()) * grid.Rows();
        EXPECT_DOUBLE_EQ(tracedOutline.Clip(ClipOperation::Intersection, united).Area(), united.Area());
        const Outline added = tracedOutline.Clip(ClipOperation::Difference, united);
        EXPECT_DOUBLE_EQ(added.Area() + united.Area(), double(doubleArea) / 2);
        for (size_t i = 0; i < added.ContourCount(); ++i) EXPECT_LT(std::abs(added.Contour(i).Area()), cells / 100);
        if (round == 5) {
            EXPECT_GT(added.ContourCount(), 0u);  // some hole was filled in
        }

        // Straightening only adds to the traced region, along the boundary: less than half a
        // cell for each cell of the boundary's length.
        Outline straightened;
        double perimeter = 0;
        for (std::vector<Point> corners : traced) {
            for (size_t i = 0; i < corners.size(); ++i) {
                const Point& a = corners[i];
                const Point& b = corners[(i + 1) % corners.size()];
                perimeter += std::abs(a.x - b.x) + std::abs(a.y - b.y);
            }
            StraightenCornerContour(corners);
            Contour& contour = straightened.AppendContour();
            for (const Point& p : corners) contour.AppendPoint(ToOutlinePoint(p));
            contour.SetClosed(true);
        }
        EXPECT_EQ(tracedOutline.Clip(ClipOperation::Difference, straightened).Area(), 0);
        const double changed = std::abs(straightened.Clip(ClipOperation::ExclusiveOr, tracedOutline).Area());
        EXPECT_LT(changed, 0.5 * perimeter);
    }
}

// Every point of a line lies in a marked cell: that cell and its four neighbours are
// filled. A part of a line fills no cell that the whole line leaves empty, also on the
// grid of the part's own bounds, whose cells are those of the whole line's grid or (when
// that one needed larger cells) lie inside them: what a search records within a limit
// gives no area beyond what it records within a larger one. The lines run from a in whole
// steps u, so that the points a + j u lie exactly on them.
TEST(AreaOutline, PartsOfLinesFillWithinTheWholeLines) {
    std::mt19937 random(106);
    TAreaGrid grid, partGrid;  // kept, as large grids are costly to set up
    int finerParts = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        // Short and long steps, some along an axis, some far from the origin.
        const int32_t reach = round % 3 == 0 ? 400 : round % 3 == 1 ? 5000 : 3'000'000;
        std::uniform_int_distribution<int32_t> component(-reach, reach), origin(-20'000'000, 20'000'000);
        const int32_t ux = component(random);
        Point u(ux, component(random));
        if (round % 7 == 0) u.x = 0;
        if (round % 7 == 1) u.y = 0;
        if (u == Point(0, 0)) u = Point(1, 2);
        const int32_t steps = std::uniform_int_distribution<int32_t>(1, 40)(random);
        const int32_t part = std::uniform_int_distribution<int32_t>(0, steps)(random);
        const int32_t ax = round % 2 ? origin(random) : 0;
        const Point a(ax, round % 2 ? origin(random) : 0);
        const Point b(a.x + steps * u.x, a.y + steps * u.y), m(a.x + part * u.x, a.y + part * u.y);
        Outline whole;
        AddLine(whole, {a, b});
        grid.Reset(whole.Bounds());
        grid.MarkLine(a, b);
        auto cellOf = [&](const TAreaGrid& g, int64_t x, int64_t y) {
            const Point origin0 = g.CornerToMapUnits(Point(0, 0));
            return Point(int32_t((x - origin0.x) / g.CellSize()), int32_t((y - origin0.y) / g.CellSize()));
        };
        for (int32_t j = 0; j <= steps; ++j) {
            const Point c = cellOf(grid, int64_t(a.x) + int64_t(j) * u.x, int64_t(a.y) + int64_t(j) * u.y);
            for (const Point& n :
                 {c, Point(c.x - 1, c.y), Point(c.x + 1, c.y), Point(c.x, c.y - 1), Point(c.x, c.y + 1)})
                ASSERT_TRUE(grid.Filled(n.x, n.y)) << "point " << j << " cell " << n.x << " " << n.y;
        }
        for (const bool ownBounds : {false, true}) {
            Outline piece;
            AddLine(piece, {a, m});
            partGrid.Reset(ownBounds ? piece.Bounds() : whole.Bounds());
            partGrid.MarkLine(a, m);
            ASSERT_LE(partGrid.CellSize(), grid.CellSize());
            finerParts += partGrid.CellSize() < grid.CellSize();
            // The filled cells lie within a cell of the part, so each row is searched only
            // where the part passes within two cells of it.
            const double size = double(partGrid.CellSize());
            for (int32_t r = 0; r < partGrid.Rows(); ++r) {
                const double low = partGrid.CornerToMapUnits(Point(0, r)).y - 2 * size, high = low + 5 * size;
                double t0 = 0, t1 = 1;
                if (a.y == m.y) {
                    if (a.y < low || a.y > high) continue;
                } else {
                    t0 = (low - a.y) / double(m.y - a.y);
                    t1 = (high - a.y) / double(m.y - a.y);
                    if (t0 > t1) std::swap(t0, t1);
                    t0 = std::max(t0, 0.0);
                    t1 = std::min(t1, 1.0);
                    if (t0 > t1) continue;
                }
                const double x0 = a.x + t0 * (m.x - a.x), x1 = a.x + t1 * (m.x - a.x);
                const double left = partGrid.CornerToMapUnits(Point(0, 0)).x;
                const int32_t c0 = std::max(int32_t(std::floor((std::min(x0, x1) - left) / size)) - 2, 0);
                const int32_t c1 =
                    std::min(int32_t(std::floor((std::max(x0, x1) - left) / size)) + 2, partGrid.Columns() - 1);
                for (int32_t c = c0; c <= c1; ++c) {
                    if (!partGrid.Filled(c, r)) continue;
                    const Point corner = partGrid.CornerToMapUnits(Point(c, r));
                    const Point in = cellOf(grid, corner.x, corner.y);
                    ASSERT_TRUE(grid.Filled(in.x, in.y)) << ownBounds << " cell " << c << " " << r;
                }
            }
        }
    }
    EXPECT_GT(finerParts, 10);
}

// A grid kept and set up again for other bounds (wider, narrower, more or fewer rows)
// traces each set of lines exactly as a new grid does: nothing the earlier lines filled
// or marked while tracing is left behind.
TEST(AreaOutline, KeptGridTracesLikeANewOne) {
    std::mt19937 random(7);
    TAreaGrid kept;
    for (const int32_t spread : {400'000, 30'000, 2'000'000, 5'000, 400'000, 60'000}) {
        SCOPED_TRACE(spread);
        Outline lines;
        std::uniform_int_distribution<int32_t> coordinate(-spread, spread);
        for (int i = 0; i < 12; ++i) {
            const int32_t x = coordinate(random);
            const int32_t y = coordinate(random) / 3;  // wider than high: the rows change
            const int32_t x1 = coordinate(random);
            AddLine(lines, {{x, y}, {x1, coordinate(random) / 3}});
        }
        AddRing(lines, spread / 2048, 0, 30);
        TAreaGrid fresh;
        const Outline expected = TraceAreaOutline(lines, fresh);
        const Outline traced = TraceAreaOutline(lines, kept);
        ASSERT_GT(expected.ContourCount(), 0u);
        ASSERT_EQ(traced.ContourCount(), expected.ContourCount());
        for (size_t i = 0; i < expected.ContourCount(); ++i) {
            ASSERT_EQ(traced.Contour(i).PointCount(), expected.Contour(i).PointCount());
            for (size_t j = 0; j < expected.Contour(i).PointCount(); ++j) {
                EXPECT_EQ(traced.Contour(i).Point(j).x, expected.Contour(i).Point(j).x);
                EXPECT_EQ(traced.Contour(i).Point(j).y, expected.Contour(i).Point(j).y);
            }
        }
        // The thread's own grid, kept between calls, gives the same.
        EXPECT_EQ(TraceAreaOutline(lines).PointCount(), expected.PointCount());
    }
}

// Straightening keeps corners of the traced contour only, and never cuts into the filled
// cells (on the right of the contour): its lines pass through the outer corners of a
// staircase and across the empty cells between a plus's arms.
TEST(AreaOutline, StraighteningKeepsTheShape) {
    struct Case {
        const char* name;
        std::vector<Point> corners;
        std::vector<Point> expected;
    };
    const std::vector<Case> cases = {
        // A rectangle has no staircase to straighten.
        {"rectangle", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
        {"triangle", {{0, 0}, {0, 10}, {10, 0}}, {{0, 0}, {0, 10}, {10, 0}}},
        // A staircase of unit steps becomes the line along its outer corners.
        {"staircase",
         {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}, {4, 0}},
         {{0, 0}, {0, 1}, {3, 4}, {4, 4}, {4, 0}}},
        {"plus",
         {{10, 9}, {10, 10}, {9, 10}, {9, 11}, {10, 11}, {10, 12}, {11, 12}, {11, 11}, {12, 11}, {12, 10}, {11, 10},
          {11, 9}},
         {{10, 9}, {9, 10}, {9, 11}, {10, 12}, {11, 12}, {12, 11}, {12, 10}, {11, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> corners = c.corners;
        StraightenCornerContour(corners);
        EXPECT_EQ(corners, c.expected);
    }
}

TEST(AreaOutline, GridStaysWithin1024CellsOverTheWholeRange) {
    Outline lines;
    AddLine(lines, {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}});
    AddLine(lines, {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}});
    // Cells of 2^22 map units would need 1024 columns and one more on either side.
    TAreaGrid grid(lines.Bounds());
    EXPECT_EQ(grid.CellSize(), int64_t(1) << 23);
    EXPECT_EQ(grid.Columns(), 514);
    EXPECT_EQ(grid.Rows(), 514);
    const Outline outline = TraceAreaOutline(lines);
    ASSERT_GE(outline.ContourCount(), 1u);
    const Rect bounds = outline.Bounds();
    EXPECT_EQ(bounds.minX, INT32_MIN);
    EXPECT_EQ(bounds.maxX, INT32_MAX);  // corners beyond the range are held at its edge

    // One cell more than 1024 (1022 for the lines and one on either side) doubles the
    // cell size.
    TAreaGrid wide(Rect(0, 0, 1022 * 1024, 10));
    EXPECT_EQ(wide.CellSize(), 2048);
    EXPECT_EQ(wide.Columns(), 514);
    TAreaGrid exact(Rect(0, 0, 1021 * 1024 + 1023, 10));
    EXPECT_EQ(exact.CellSize(), 1024);
    EXPECT_EQ(exact.Columns(), 1024);
    EXPECT_EQ(exact.Rows(), 3);
}

TEST(TerrainTiles, NamesAndCorners) {
    struct NameCase {
        int32_t lon, lat, size;
        const char* name;
    };
    for (const NameCase& c : {NameCase{-1, 51, 1, "N51W001"}, NameCase{130, -12, 5, "S12E130_5x5"},
                              NameCase{0, 0, 0, "N00E000"}, NameCase{-180, -90, 2, "S90W180_2x2"},
                              NameCase{INT32_MIN, INT32_MIN, 1, "S2147483648W2147483648"}})
        EXPECT_EQ(TerrainTileName(c.lon, c.lat, c.size), c.name);

    struct CornerCase {
        double lon, lat;
        int32_t size;
        Point corner;
    };
    for (const CornerCase& c : {CornerCase{-0.5, 51.5, 1, {-1, 51}}, CornerCase{13.4, 52.5, 5, {10, 50}},
                                CornerCase{-180, -90, 1, {-180, -90}}, CornerCase{-0.0001, -0.0001, 1, {-1, -1}},
                                CornerCase{179.99, 89.99, 7, {177, 85}}}) {
        SCOPED_TRACE(c.lon);
        EXPECT_EQ(TerrainTileCorner(c.lon, c.lat, c.size), c.corner);
    }
    EXPECT_EQ(CodeOf([] { TerrainTileCorner(1, 1, 0); }), 15u);
    EXPECT_EQ(CodeOf([] { TerrainTileCorner(NAN, 1, 1); }), 15u);
    EXPECT_EQ(CodeOf([] { TerrainTileCorner(1, INFINITY, 1); }), 15u);
    EXPECT_EQ(CodeOf([] { TerrainTileCorner(1e300, 1, 1); }), 15u);
}
