#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "EvenOddStripArea.h"
#include "geometry/Line.h"
#include "geometry/arrangement/PolygonArea.h"

using namespace OrvalisCore;

namespace {

// Random rings of 3 to 6 points on a grid of the given size, scaled: on a small grid many
// points and edges coincide, touch or run along one another.
Outline RandomRings(std::mt19937& random, int grid, int32_t scale) {
    Outline outline;
    const int rings = std::uniform_int_distribution<int>(1, 3)(random);
    for (int k = 0; k < rings; ++k) {
        Contour& ring = outline.AppendContour();
        const int points = std::uniform_int_distribution<int>(3, 6)(random);
        for (int i = 0; i < points; ++i) {
            const int32_t x = std::uniform_int_distribution<int32_t>(0, grid)(random);
            const int32_t y = std::uniform_int_distribution<int32_t>(0, grid)(random);
            ring.AppendPoint(OutlinePoint(x * scale, y * scale));
        }
        ring.SetClosed(true);
    }
    return outline;
}

// Whether two edges of the rings meet other than where one follows the other, pair by pair.
bool AnyPairMeets(const Outline& outline) {
    struct TEdge {
        Point a, b;
        size_t ring, index, count;
    };
    std::vector<TEdge> edges;
    for (size_t k = 0; k < outline.ContourCount(); ++k) {
        std::vector<Point> points;
        const ContourView c = outline.Contour(k);
        for (size_t i = 0; i < c.PointCount(); ++i)
            if (points.empty() || points.back() != c.Point(i).ToPoint()) points.push_back(c.Point(i).ToPoint());
        while (points.size() > 1 && points.back() == points.front()) points.pop_back();
        if (points.size() < 3) continue;
        for (size_t i = 0; i < points.size(); ++i)
            edges.push_back({points[i], points[(i + 1) % points.size()], k, i, points.size()});
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const TEdge& e = edges[i];
            const TEdge& f = edges[j];
            const bool fFollows = e.ring == f.ring && f.index == (e.index + 1) % e.count;
            const bool eFollows = e.ring == f.ring && e.index == (f.index + 1) % e.count;
            if (fFollows || eFollows) {
                const TEdge& before = fFollows ? e : f;
                const TEdge& after = fFollows ? f : e;
                const double dot = (double(before.b.x) - before.a.x) * (double(after.b.x) - after.a.x) +
                                   (double(before.b.y) - before.a.y) * (double(after.b.y) - after.a.y);
                if (TurnSign(before.a, before.b, after.b) == 0 && dot < 0) return true;
                continue;
            }
            if (SegmentsMeet(e.a, e.b, f.a, f.b)) return true;
        }
    }
    return false;
}

// Closed rings of the points given.
Outline ClosedRings(const std::vector<std::vector<Point>>& rings) {
    Outline outline;
    for (const std::vector<Point>& ring : rings) {
        Contour& contour = outline.AppendContour();
        for (const Point& p : ring) contour.AppendPoint(OutlinePoint(p));
        contour.SetClosed(true);
    }
    return outline;
}

double Perimeter(const Outline& outline) {
    double perimeter = 0;
    for (size_t k = 0; k < outline.ContourCount(); ++k) perimeter += outline.Contour(k).Length();
    return perimeter;
}

// Polygons for GEOS: each outer ring with its holes, gathered into one MultiPolygon.
class TGeosPolygons {
public:
    TGeosPolygons() : iGeos(GEOS_init_r()) {}
    ~TGeosPolygons() {
        for (GEOSGeometry* polygon : iPolygons) GEOSGeom_destroy_r(iGeos, polygon);
        GEOS_finish_r(iGeos);
    }
    TGeosPolygons(const TGeosPolygons&) = delete;
    TGeosPolygons& operator=(const TGeosPolygons&) = delete;

    void Add(const TAreaRings& rings) {
        for (const TAreaRing& ring : rings.rings) {
            if (!ring.outer) continue;
            std::vector<GEOSGeometry*> holes;
            for (const size_t hole : ring.holes) holes.push_back(LinearRing(rings.rings[hole].contour));
            iPolygons.push_back(
                GEOSGeom_createPolygon_r(iGeos, LinearRing(ring.contour), holes.data(), unsigned(holes.size())));
        }
    }
    // Whether the MultiPolygon of all is valid: no ring crossing itself or another, no two
    // polygons sharing an edge or overlapping.
    bool Valid() {
        GEOSGeometry* all =
            GEOSGeom_createCollection_r(iGeos, GEOS_MULTIPOLYGON, iPolygons.data(), unsigned(iPolygons.size()));
        iPolygons.clear();  // now the collection's
        const bool valid = GEOSisValid_r(iGeos, all) == 1;
        GEOSGeom_destroy_r(iGeos, all);
        return valid;
    }

private:
    GEOSGeometry* LinearRing(const ContourView& c) {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(iGeos, unsigned(c.PointCount() + 1), 2);
        for (size_t i = 0; i <= c.PointCount(); ++i) {
            const OutlinePoint p = c.Point(i % c.PointCount());
            GEOSCoordSeq_setXY_r(iGeos, sequence, unsigned(i), p.x, p.y);
        }
        return GEOSGeom_createLinearRing_r(iGeos, sequence);
    }

    GEOSContextHandle_t iGeos;
    std::vector<GEOSGeometry*> iPolygons;
};

// GEOS's validity check of the rings as a MultiPolygon of each outer ring with its holes.
bool GeosValid(const TAreaRings& rings) {
    TGeosPolygons polygons;
    polygons.Add(rings);
    return polygons.Valid();
}

}  // namespace

TEST(PolygonArea, RingsMeetAsAnyPairOfEdgesDoes) {
    // Rings on a grid of 7 x 7 points: edges touching, crossing, along one another, rings
    // through one point twice, turning back, and apart.
    std::mt19937 random(20261217);
    int meeting = 0;
    for (int n = 0; n < 4000; ++n) {
        const Outline rings = RandomRings(random, 6, 1);
        const bool expected = AnyPairMeets(rings);
        meeting += expected;
        ASSERT_EQ(RingsMeet(rings), expected) << n;
    }
    // Both answers are well represented.
    EXPECT_GT(meeting, 400);
    EXPECT_LT(meeting, 3600);
    // Single rings of a few points at the ends of the int32 range, where the edges' lengths
    // take 33 bits and their products 66.
    const int32_t ends[] = {INT32_MIN, -1, 0, INT32_MAX};
    for (int n = 0; n < 1000; ++n) {
        Outline ring;
        Contour& contour = ring.AppendContour();
        const int points = std::uniform_int_distribution<int>(3, 6)(random);
        for (int i = 0; i < points; ++i) {
            const int32_t x = ends[std::uniform_int_distribution<int>(0, 3)(random)];
            const int32_t y = ends[std::uniform_int_distribution<int>(0, 3)(random)];
            contour.AppendPoint(OutlinePoint(x, y));
        }
        contour.SetClosed(true);
        ASSERT_EQ(RingsMeet(ring), AnyPairMeets(ring)) << "extremes " << n;
    }
}

namespace {

// Adds a Polygon of one ring, its points scaled, noting where it starts.
void AddOneRingPolygon(Outline& outline, std::vector<size_t>& starts, const std::vector<Point>& ring,
                       int32_t scale = 1) {
    starts.push_back(outline.ContourCount());
    Contour& contour = outline.AppendContour();
    for (const Point& p : ring) contour.AppendPoint(OutlinePoint(p.x * scale, p.y * scale));
    contour.SetClosed(true);
}

// GEOS's validity check of polygons given as an outline: each anticlockwise ring followed by
// its holes (clockwise), as UnitePolygons leaves them.
bool GeosValidOutline(const Outline& outline) {
    TAreaRings rings;
    for (size_t k = 0; k < outline.ContourCount(); ++k) {
        const ContourView c = outline.Contour(k);
        const bool outer = c.Area() > 0;
        rings.rings.push_back({c, c.Area(), outer, {}});
        if (!outer) {
            size_t shell = rings.rings.size() - 1;
            while (shell > 0 && !rings.rings[shell].outer) --shell;
            rings.rings[shell].holes.push_back(rings.rings.size() - 1);
        }
    }
    return !rings.rings.empty() && rings.rings.front().outer && GeosValid(rings);
}

// The Polygons (of the outline given, polygon k from starts[k]) whose rings come first in
// what UnitePolygons left, each as given and in order, before the `made` rings of the union.
std::vector<char> KeptPolygons(const Outline& given, const std::vector<size_t>& starts, const Outline& result,
                               size_t made) {
    const size_t count = starts.size();
    const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : given.ContourCount(); };
    const size_t keptRings = result.ContourCount() - made;
    std::vector<char> kept(count, 0);
    size_t at = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t rings = endOf(k) - starts[k];
        if (at + rings > keptRings) continue;
        bool same = true;
        for (size_t i = 0; i < rings && same; ++i) {
            const ContourView a = result.Contour(at + i), b = given.Contour(starts[k] + i);
            same = a.PointCount() == b.PointCount();
            for (size_t j = 0; j < a.PointCount() && same; ++j) same = a.Point(j) == b.Point(j);
        }
        if (!same) continue;
        kept[k] = 1;
        at += rings;
    }
    return at == keptRings ? kept : std::vector<char>();
}

// GEOS's validity of what UnitePolygons left, as a whole: the Polygons kept (each the
// even-odd area of its own rings, which then meet nothing; one whose own rings meet is kept
// as written where it meets nothing else, and left out here) and the union's rings.
bool GeosValidWhole(const Outline& given, const std::vector<size_t>& starts, const std::vector<char>& kept,
                    const Outline& result, size_t made) {
    const size_t count = starts.size();
    const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : given.ContourCount(); };
    TGeosPolygons polygons;
    std::vector<Outline> own;
    own.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        if (!kept[k]) continue;
        own.emplace_back();
        for (size_t i = starts[k]; i < endOf(k); ++i) own.back().Contours().push_back(Contour(given.Contour(i)));
        if (RingsMeet(own.back())) continue;
        polygons.Add(EvenOddAreaRings(own.back()));
    }
    TAreaRings united;
    for (size_t k = result.ContourCount() - made; k < result.ContourCount(); ++k) {
        const ContourView c = result.Contour(k);
        const bool outer = c.Area() > 0;
        united.rings.push_back({c, c.Area(), outer, {}});
        if (!outer) {
            if (united.rings.size() == 1) return false;
            size_t shell = united.rings.size() - 1;
            while (shell > 0 && !united.rings[shell].outer) --shell;
            united.rings[shell].holes.push_back(united.rings.size() - 1);
        }
    }
    polygons.Add(united);
    return polygons.Valid();
}

std::string Describe(const Outline& outline) {
    std::string text;
    for (size_t k = 0; k < outline.ContourCount(); ++k) {
        text += "\n ring:";
        const ContourView c = outline.Contour(k);
        for (size_t i = 0; i < c.PointCount(); ++i)
            text += " " + std::to_string(c.Point(i).x) + "," + std::to_string(c.Point(i).y);
    }
    return text;
}

}  // namespace

TEST(PolygonArea, EvenOddAreaRingsAreValidPolygonsOfTheEvenOddArea) {
    // Random rings on a grid 1 to 1,024 units apart: on the finest, most crossings round onto
    // other edges' squares. GEOS finds the polygons valid as a whole, and their area is the
    // even-odd area (measured strip by strip) within the rounding: each boundary edge moves by
    // at most half a unit in x and in y (under 0.71 across). Rings that meet nothing come back
    // as given.
    for (const int32_t scale : {1, 2, 16, 1024}) {
        std::mt19937 random(20261218 + scale);
        int made = 0;
        for (int n = 0; n < 1000; ++n) {
            const Outline rings = RandomRings(random, 8, scale);
            const TAreaRings result = EvenOddAreaRings(rings);
            ASSERT_TRUE(GeosValid(result)) << scale << " " << n << Describe(rings);
            double area = 0;
            for (const TAreaRing& ring : result.rings) {
                EXPECT_GE(ring.contour.PointCount(), 3u) << n;
                area += (ring.outer ? 1 : -1) * std::abs(ring.area);
                // Each hole belongs to one outer ring.
                for (const size_t hole : ring.holes) EXPECT_FALSE(result.rings[hole].outer) << n;
            }
            const double expected = OrvalisTest::EvenOddStripArea(rings);
            EXPECT_NEAR(area, expected, 0.71 * Perimeter(rings) + 1e-6 * expected)
                << scale << " " << n << Describe(rings);
            if (!RingsMeet(rings)) {
                EXPECT_TRUE(result.madePoints.empty()) << n;
            } else {
                ++made;
            }
        }
        EXPECT_GT(made, 300) << scale;
    }
}

TEST(PolygonArea, RingsTouchingAtAPointArePolygonsOfTheirOwn) {
    // Triangles touching at a corner, and a ring passing through one of its own points
    // (a figure of eight): each filled part is a polygon of its own, touching the other at
    // the point; a ring that touches itself from inside leaves a hole touching its outer ring.
    // Where a triangle's edge passes through the corner of the unit square round the other's
    // point (3, 1), which that square holds, the edge is bent through the point, and the two
    // become one polygon sharing the bent piece.
    const struct {
        std::vector<std::vector<Point>> rings;
        size_t outers, holes;
    } cases[] = {
        {{{{0, 0}, {6, 0}, {0, 6}}, {{6, 0}, {12, 0}, {6, 2}}}, 2, 0},
        {{{{0, 0}, {3, 0}, {0, 3}}, {{3, 0}, {6, 0}, {3, 1}}}, 1, 0},
        {{{{0, 0}, {4, 0}, {4, 4}, {8, 4}, {8, 8}, {4, 8}, {4, 4}, {0, 4}}}, 2, 0},
        {{{{0, 0}, {8, 0}, {8, 8}, {0, 8}}, {{0, 0}, {4, 2}, {2, 4}}}, 1, 1},
        {{{{0, 0}, {4, 0}, {2, 4}, {6, 4}, {4, 0}, {8, 0}, {8, 8}, {0, 8}}}, 1, 1},
    };
    for (const auto& c : cases) {
        const Outline outline = ClosedRings(c.rings);
        const TAreaRings result = EvenOddAreaRings(outline);
        EXPECT_TRUE(GeosValid(result)) << Describe(outline);
        size_t outers = 0, holes = 0;
        for (const TAreaRing& ring : result.rings) (ring.outer ? outers : holes) += 1;
        EXPECT_EQ(outers, c.outers) << Describe(outline) << [&] {
            Outline made;
            for (const TAreaRing& ring : result.rings) made.Contours().push_back(Contour(ring.contour));
            return Describe(made);
        }();
        EXPECT_EQ(holes, c.holes) << Describe(outline);
    }
}

TEST(PolygonArea, UnionOfRandomPolygonsIsTheirUnion) {
    // Two to four Polygons of one to three random rings each, on grids 1 to 1,024 units
    // apart, each filled alone by the even-odd rule: where they meet, their rings are the
    // union's, valid for GEOS with the Polygons kept, of the union's area within the
    // rounding; elsewhere they stay.
    for (const int32_t scale : {1, 16, 1024}) {
        std::mt19937 random(20261219 + scale);
        int united = 0;
        for (int n = 0; n < 600; ++n) {
            Outline outline;
            std::vector<size_t> starts;
            const int polygons = std::uniform_int_distribution<int>(2, 4)(random);
            for (int k = 0; k < polygons; ++k) {
                starts.push_back(outline.ContourCount());
                Outline rings = RandomRings(random, 8, scale);
                for (Contour& ring : rings.Contours()) outline.Contours().push_back(std::move(ring));
            }
            const double expected = OrvalisTest::UnionStripArea(outline, starts);
            const double perimeter = Perimeter(outline);
            const Outline given = outline;
            const size_t made = UnitePolygons(outline, starts);
            // Kept as given where nothing is united: the even-odd area of all rings is the
            // union. Otherwise the Polygons kept and the union's rings are valid as a whole,
            // and fill the union's area (rounded twice: each Polygon alone, then the union).
            const double evenOdd = OrvalisTest::EvenOddStripArea(outline);
            EXPECT_NEAR(evenOdd, expected, 1.42 * perimeter + 1e-6 * expected)
                << scale << " " << n << Describe(given) << "\n->" << Describe(outline);
            united += made != 0;
            const std::vector<char> kept = KeptPolygons(given, starts, outline, made);
            ASSERT_FALSE(kept.empty()) << scale << " " << n << Describe(given) << "\n->" << Describe(outline);
            ASSERT_TRUE(GeosValidWhole(given, starts, kept, outline, made))
                << scale << " " << n << Describe(given) << "\n->" << Describe(outline);
        }
        EXPECT_GT(united, 200) << scale;
    }
}

TEST(PolygonArea, PolygonsApartFromTheOthersKeepTheirRings) {
    // Three to six Polygons of one to three random rings each, each in one of four cells of
    // 8 x 8 units (two side by side, two apart), so that some lie apart from all others, some
    // share a cell and cross, touch or lie in one another, and some meet along the side of a
    // cell; in half the cases a frame round a hole and a Polygon in the hole besides. The
    // rings of the Polygons kept come first, each as given and in order, then the union's,
    // valid for GEOS as a whole; the even-odd area of all is the union's within the rounding,
    // so that no Polygon kept overlaps another. A Polygon whose bounds come within two units
    // of no other's is kept, and so are the frame and the Polygon in its hole, which add
    // nothing to one another.
    const int32_t cellX[] = {0, 8, 20, 30};
    for (const int32_t scale : {1, 1024}) {
        std::mt19937 random(20261220 + scale);
        int united = 0, keptBeside = 0;
        for (int n = 0; n < 600; ++n) {
            Outline outline;
            std::vector<size_t> starts;
            const int polygons = std::uniform_int_distribution<int>(3, 6)(random);
            for (int k = 0; k < polygons; ++k) {
                starts.push_back(outline.ContourCount());
                const int32_t x = cellX[std::uniform_int_distribution<int>(0, 3)(random)];
                Outline rings = RandomRings(random, 8, 1);
                for (Contour& ring : rings.Contours()) {
                    Contour& placed = outline.AppendContour();
                    for (size_t i = 0; i < ring.PointCount(); ++i)
                        placed.AppendPoint(OutlinePoint((ring.Point(i).x + x) * scale, ring.Point(i).y * scale));
                    placed.SetClosed(true);
                }
            }
            const bool frame = std::uniform_int_distribution<int>(0, 1)(random) == 1;
            if (frame) {
                const auto square = [&](int32_t lo, int32_t hi, bool clockwise) {
                    Contour& ring = outline.AppendContour();
                    std::vector<Point> corners{{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
                    if (clockwise) std::reverse(corners.begin(), corners.end());
                    for (const Point& p : corners) ring.AppendPoint(OutlinePoint((p.x + 50) * scale, p.y * scale));
                    ring.SetClosed(true);
                };
                starts.push_back(outline.ContourCount());
                square(0, 8, false);
                square(2, 6, true);
                starts.push_back(outline.ContourCount());
                square(3, 5, false);
            }
            const Outline given = outline;
            const size_t count = starts.size();
            const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : given.ContourCount(); };
            const double expected = OrvalisTest::UnionStripArea(given, starts);
            const double perimeter = Perimeter(given);
            const size_t made = UnitePolygons(outline, starts);
            united += made != 0;

            // The Polygons kept come first, each as given and in order; with the union's
            // rings they are valid as a whole.
            const std::vector<char> kept = KeptPolygons(given, starts, outline, made);
            ASSERT_FALSE(kept.empty()) << scale << " " << n << Describe(given) << "\n->" << Describe(outline);
            ASSERT_TRUE(GeosValidWhole(given, starts, kept, outline, made))
                << scale << " " << n << Describe(given) << "\n->" << Describe(outline);
            EXPECT_NEAR(OrvalisTest::EvenOddStripArea(outline), expected, 1.42 * perimeter + 1e-6 * expected)
                << scale << " " << n << Describe(given) << "\n->" << Describe(outline);

            // Bounds that come within a unit of no other Polygon's, grown by a unit each:
            // such a Polygon is beyond the reach of anything rounded.
            std::vector<Rect> bounds(count, Rect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN));
            for (size_t k = 0; k < count; ++k)
                for (size_t i = starts[k]; i < endOf(k); ++i)
                    for (size_t j = 0; j < given.Contour(i).PointCount(); ++j)
                        bounds[k].Combine(given.Contour(i).Point(j).ToPoint());
            for (size_t k = 0; k < count; ++k) {
                bool apart = true;
                for (size_t j = 0; j < count; ++j) {
                    const Rect &a = bounds[k], &b = bounds[j];
                    if (j != k && a.minX <= b.maxX + 2 && b.minX <= a.maxX + 2 && a.minY <= b.maxY + 2 &&
                        b.minY <= a.maxY + 2)
                        apart = false;
                }
                if (apart) {
                    EXPECT_TRUE(kept[k]) << scale << " " << n << " " << k << Describe(given);
                }
            }
            if (frame) {
                EXPECT_TRUE(kept[count - 2] && kept[count - 1]) << scale << " " << n << Describe(given);
            }
            keptBeside += made != 0 && std::count(kept.begin(), kept.end(), 1) > 0;
        }
        EXPECT_GT(united, 200) << scale;
        EXPECT_GT(keptBeside, 100) << scale;
    }
}

TEST(PolygonArea, UnionFillsWhatCopiesAndNestedPolygonsFill) {
    // Two Polygons, each 1,001 copies of one bow tie (even-odd: the bow tie), unite to the
    // bow tie's two triangles; 200 concentric squares as Polygons unite to the largest.
    Outline ties;
    std::vector<size_t> starts;
    for (int k = 0; k < 2; ++k) {
        starts.push_back(ties.ContourCount());
        for (int i = 0; i < 1001; ++i) {
            Contour& ring = ties.AppendContour();
            for (const Point p : {Point(0, 0), Point(1000, 1000), Point(1000, 0), Point(0, 1000)})
                ring.AppendPoint(OutlinePoint(p));
            ring.SetClosed(true);
        }
    }
    ASSERT_TRUE(UnitePolygons(ties, starts));
    ASSERT_TRUE(GeosValidOutline(ties)) << Describe(ties);
    double area = 0;
    for (size_t k = 0; k < ties.ContourCount(); ++k) area += ties.Contour(k).Area();
    EXPECT_EQ(ties.ContourCount(), 2u);
    EXPECT_DOUBLE_EQ(area, 500000);

    Outline squares;
    starts.clear();
    for (int32_t i = 200; i > 0; --i) {
        starts.push_back(squares.ContourCount());
        Contour& ring = squares.AppendContour();
        for (const Point p : {Point(-i, -i), Point(i, -i), Point(i, i), Point(-i, i)})
            ring.AppendPoint(OutlinePoint(p));
        ring.SetClosed(true);
    }
    ASSERT_TRUE(UnitePolygons(squares, starts));
    ASSERT_EQ(squares.ContourCount(), 1u);
    EXPECT_DOUBLE_EQ(squares.Contour(0).Area(), 400.0 * 400.0);
}

TEST(PolygonArea, PolygonsOverlappingAreUnitedWhateverTheirAreasRoundTo) {
    // Two triangles on a grid of a few units whose edges cross near grid points: rounding the
    // crossings changes the union's area by just what the two overlap, so that it comes out
    // as the sum of theirs. They overlap all the same (a face of the arrangement lies in
    // both), and are united: kept as they are, the even-odd rule would leave their overlap
    // empty.
    const std::vector<std::vector<std::vector<Point>>> cases = {
        {{{2, 0}, {2, 2}, {4, 0}, {2, 0}}, {{4, 1}, {1, 0}, {4, 3}}},
        {{{3, 2}, {4, 1}, {4, 4}, {0, 2}}, {{3, 2}, {3, 4}, {4, 1}, {3, 0}, {4, 0}}},
    };
    for (const auto& polygons : cases) {
        Outline outline;
        std::vector<size_t> starts;
        for (const std::vector<Point>& ring : polygons) AddOneRingPolygon(outline, starts, ring);
        const std::string given = Describe(outline);
        EXPECT_GT(UnitePolygons(outline, starts), 0u) << given;
        EXPECT_TRUE(GeosValidOutline(outline)) << given << "\n->" << Describe(outline);
    }
}

TEST(PolygonArea, PolygonsNestedBesideOneTakenOutAboveThemAreUnited) {
    // An arch whose right leg reaches down into a box, two squares in the box right of the
    // leg, and a square crossing the arch's left leg below the box's top: the arch is taken
    // out of the sweep there, above the squares' lowest points but below where it crosses
    // the box. The ring left of the first square's lowest point is the arch's, whose own
    // lowest point lies outside the box, and the second square's lowest point sees the first
    // square; both squares lie in the box all the same, overlap it, and are united with it.
    const std::vector<std::vector<Point>> polygons = {
        {{0, 0}, {10, 0}, {10, 70}, {50, 70}, {50, 10}, {60, 10}, {60, 80}, {0, 80}},
        {{40, 5}, {100, 5}, {100, 50}, {40, 50}},
        {{5, 25}, {15, 25}, {15, 35}, {5, 35}},
        {{70, 20}, {80, 20}, {80, 30}, {70, 30}},
        {{85, 22}, {95, 22}, {95, 40}, {85, 40}},
    };
    Outline outline;
    std::vector<size_t> starts;
    for (const std::vector<Point>& ring : polygons) AddOneRingPolygon(outline, starts, ring);
    const Outline given = outline;
    const double expected = OrvalisTest::UnionStripArea(given, starts);
    EXPECT_GT(UnitePolygons(outline, starts), 0u);
    EXPECT_NEAR(OrvalisTest::EvenOddStripArea(outline), expected, 1e-6 * expected)
        << Describe(given) << "\n->" << Describe(outline);
}

TEST(PolygonArea, UnionOfArchesBowTiesAndTouchingTrianglesIsTheirUnion) {
    // Three to ten one-ring Polygons on a grid of 30 units: rectangles, arches (whose legs
    // reach down into what lies below them), small bow ties (which the sweep takes out with
    // what they cross) and pairs of triangles joined at their lowest point, each given either
    // way round. The even-odd area of what comes out is the union's.
    constexpr int32_t kScale = 1024;
    std::mt19937 random(20261218);
    const auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int n = 0; n < 3000; ++n) {
        Outline outline;
        std::vector<size_t> starts;
        const int polygons = draw(3, 10);
        for (int k = 0; k < polygons; ++k) {
            const int kind = draw(0, 3);
            const int x = draw(0, 30);
            const int y = draw(0, 30);
            const int a = draw(kind == 1 ? 3 : 1, kind == 3 ? 4 : 15);
            const int b = draw(kind == 1 ? 3 : 1, kind == 3 ? 4 : 15);
            const int left = draw(1, std::max(1, b - 1));
            const int right = draw(1, std::max(1, b - 1));
            std::vector<Point> ring;
            if (kind == 0) {
                ring = {{x, y}, {x + a, y}, {x + a, y + b}, {x, y + b}};
            } else if (kind == 1) {
                ring = {{x, y + b - left},          {x + 1, y + b - left},  {x + 1, y + b - 1}, {x + a - 1, y + b - 1},
                        {x + a - 1, y + b - right}, {x + a, y + b - right}, {x + a, y + b},     {x, y + b}};
            } else if (kind == 2) {
                ring = {{x, y}, {x + left, y + left}, {x + left, y}, {x, y + left}};
            } else {
                ring = {{x, y}, {x - a, y + b + 1}, {x - a - 1, y + b}, {x, y}, {x + a + 1, y + b}, {x + a, y + b + 1}};
            }
            if (draw(0, 1) == 1) std::reverse(ring.begin(), ring.end());
            AddOneRingPolygon(outline, starts, ring, kScale);
        }
        const Outline given = outline;
        const double expected = OrvalisTest::UnionStripArea(given, starts);
        UnitePolygons(outline, starts);
        ASSERT_NEAR(OrvalisTest::EvenOddStripArea(outline), expected, 0.71 * Perimeter(given) + 1e-6 * expected)
            << n << Describe(given) << "\n->" << Describe(outline);
    }
}

TEST(PolygonArea, RingTouchingItselfAtItsLowestPointInAnotherPolygonIsUnited) {
    // A ring of two triangles joined at their lowest corner (it passes that point twice,
    // starting with the inner sides), inside a square of another Polygon: the ring lies in
    // the square, not in itself, and the two are united.
    const std::vector<std::vector<Point>> polygons = {
        {{-10, -10}, {30, -10}, {30, 30}, {-10, 30}},
        {{10, 0}, {4, 12}, {0, 10}, {10, 0}, {20, 10}, {16, 12}},
    };
    Outline outline;
    std::vector<size_t> starts;
    for (const std::vector<Point>& ring : polygons) AddOneRingPolygon(outline, starts, ring);
    const Outline given = outline;
    EXPECT_GT(UnitePolygons(outline, starts), 0u);
    EXPECT_DOUBLE_EQ(OrvalisTest::EvenOddStripArea(outline), 40.0 * 40.0)
        << Describe(given) << "\n->" << Describe(outline);
}

TEST(PolygonArea, UnionOfACombGivenTwiceIsTheComb) {
    // A comb given twice as two Polygons: their union is the comb, one ring of its points.
    for (const int32_t teeth : {40, 2500}) {
        Contour comb;
        comb.AppendPoint(OutlinePoint(0, -10));
        comb.AppendPoint(OutlinePoint(teeth * 20, -10));
        for (int32_t k = teeth; k-- > 0;) {
            for (const Point p :
                 {Point(k * 20 + 10, 0), Point(k * 20 + 10, 1000), Point(k * 20, 1000), Point(k * 20, 0)})
                comb.AppendPoint(OutlinePoint(p));
        }
        comb.SetClosed(true);
        Outline outline;
        outline.Contours().push_back(comb);
        outline.Contours().push_back(comb);
        ASSERT_TRUE(UnitePolygons(outline, {0, 1})) << teeth;
        ASSERT_EQ(outline.ContourCount(), 1u) << teeth;
        EXPECT_DOUBLE_EQ(outline.Contour(0).Area(), comb.Area()) << teeth;
        // Every point but (0, 0), which lies on a line and may be dropped.
        EXPECT_GE(outline.Contour(0).PointCount(), comb.PointCount() - 1) << teeth;
    }
}

namespace {

// Polygons of one ring each, as an outline and where each starts.
struct TOneRingPolygons {
    Outline outline;
    std::vector<size_t> starts;
};
TOneRingPolygons OneRingPolygons(const std::vector<std::vector<Point>>& rings) {
    TOneRingPolygons polygons;
    for (const std::vector<Point>& ring : rings) AddOneRingPolygon(polygons.outline, polygons.starts, ring);
    return polygons;
}

}  // namespace

TEST(PolygonArea, PolygonsThatMeetAreOneAreaAndThoseKeptLieBeyondTheRoundingsReach) {
    // Each case: Polygons of one ring, which of them come back as given, and how many rings
    // the union has. Polygons that share an edge or overlap, however thinly, are one area
    // whose outline is the union's; so are those touching at a point. A Polygon within half a
    // unit of a united one (in x and in y) joins it, where the rounding could carry the
    // union's rings onto it; one further off keeps its ring. What is left is valid as a whole.
    const struct {
        const char* name;
        std::vector<std::vector<Point>> rings;
        std::vector<char> kept;
        size_t unionRings;
    } cases[] = {
        {"side by side", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{2, 0}, {4, 0}, {4, 2}, {2, 2}}}, {0, 0}, 1},
        {"sharing part of an edge", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{4, 1}, {6, 1}, {6, 3}, {4, 3}}}, {0, 0}, 1},
        {"touching at a corner", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}}, {0, 0}, 2},
        // A crosses B; D touches A only at (7, 0). Kept, D would share an edge with A's edge
        // rounded through B's square (7, 2).
        {"rounded onto one touching",
         {{{6, 3}, {7, 0}, {0, 0}}, {{7, 2}, {0, 2}, {0, 3}}, {{0, 2}, {1, 2}, {0, 0}}, {{7, 0}, {8, 0}, {7, 1}}},
         {0, 0, 0, 0},
         0},
        // Two boxes overlapping, and a triangle whose corner (5, 1) lies half a unit above the
        // lower box's slanted edge: it joins; one two units above keeps its ring.
        {"within reach",
         {{{0, 0}, {10, 1}, {10, -4}, {0, -4}}, {{2, -6}, {8, -6}, {8, -2}, {2, -2}}, {{5, 1}, {6, 3}, {4, 3}}},
         {0, 0, 0},
         0},
        // A triangle whose highest point (0, 0) lies half a unit below a long edge of a group
        // that starts later in the same row (it never lies beside the triangle on the
        // sweep's line): the edge is rounded through (0, 0), where the group's edges cross,
        // and the triangle joins the group.
        {"reached in its row",
         {{{-1, -10}, {1, -10}, {0, 0}}, {{-10, 1}, {10, 0}, {0, 10}}, {{-5, 2}, {2, 0}, {-5, 10}}},
         {0, 0, 0},
         0},
        {"beyond reach",
         {{{0, 0}, {10, 1}, {10, -4}, {0, -4}}, {{2, -6}, {8, -6}, {8, -2}, {2, -2}}, {{5, 3}, {6, 5}, {4, 5}}},
         {0, 0, 1},
         1},
        // Two boxes from one point of a square's lower edge, running along it, a square in the
        // boxes and one in the first square beside them, touching nothing, far from its
        // edges: one area. A triangle apart keeps its ring; a square in a box further on is
        // another area.
        {"running along one line, with what lies in them",
         {{{0, 0}, {40, 0}, {40, 40}, {0, 40}},
          {{2, 0}, {8, 0}, {8, 8}, {2, 8}},
          {{2, 0}, {10, 0}, {10, 6}, {2, 6}},
          {{4, 3}, {5, 3}, {5, 4}, {4, 4}},
          {{20, 20}, {21, 20}, {21, 21}, {20, 21}},
          {{50, 0}, {53, 0}, {50, 3}},
          {{60, 0}, {80, 0}, {80, 20}, {60, 20}},
          {{65, 5}, {66, 5}, {66, 6}, {65, 6}}},
         {0, 0, 0, 0, 0, 1, 0, 0},
         2},
    };
    for (const auto& c : cases) {
        TOneRingPolygons polygons = OneRingPolygons(c.rings);
        const Outline given = polygons.outline;
        const double expected = OrvalisTest::UnionStripArea(given, polygons.starts);
        const size_t made = UnitePolygons(polygons.outline, polygons.starts);
        const std::vector<char> kept = KeptPolygons(given, polygons.starts, polygons.outline, made);
        const std::string shown = std::string(c.name) + Describe(given) + "\n->" + Describe(polygons.outline);
        EXPECT_EQ(kept, c.kept) << shown;
        if (c.unionRings != 0) {
            EXPECT_EQ(made, c.unionRings) << shown;
        }
        EXPECT_GT(made, 0u) << shown;
        EXPECT_TRUE(GeosValidWhole(given, polygons.starts, kept, polygons.outline, made)) << shown;
        EXPECT_NEAR(OrvalisTest::EvenOddStripArea(polygons.outline), expected, 0.71 * Perimeter(given)) << shown;
    }
}

TEST(PolygonArea, UnionOfBundlesBoxesAndTouchingPolygonsIsValidAsAWhole) {
    // Two to six one-ring Polygons on a grid 1 to 8 units apart: boxes, triangles, thin
    // bundles of triangles from one corner and pairs touching at a point, so that Polygons
    // overlap by slivers, run along one another, touch and pass near one another's corners.
    // What comes out is valid for GEOS as a whole and fills the union.
    std::mt19937 random(20261221);
    const auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int united = 0, keptBeside = 0;
    for (const int32_t step : {1, 2, 4, 8}) {
        for (int n = 0; n < 1500; ++n) {
            std::vector<std::vector<Point>> rings;
            const int count = draw(2, 6);
            for (int k = 0; k < count; ++k) {
                const int32_t x = draw(0, 8) * step, y = draw(0, 8) * step;
                const int32_t a = draw(1, 4) * step, b = draw(1, 4) * step;
                switch (draw(0, 3)) {
                    case 0:
                        rings.push_back({{x, y}, {x + a, y}, {x + a, y + b}, {x, y + b}});
                        break;
                    case 1:
                        rings.push_back({{x, y}, {x + a, y + draw(-1, 1) * step}, {x + draw(0, 2) * step, y + b}});
                        break;
                    case 2:
                        // A thin triangle from a corner of the last Polygon.
                        if (!rings.empty()) {
                            const Point corner = rings.back()[size_t(draw(0, int(rings.back().size()) - 1))];
                            rings.push_back(
                                {corner, {corner.x + 4 * a, corner.y + b}, {corner.x + 4 * a, corner.y + b + 1}});
                        }
                        break;
                    default:
                        rings.push_back({{x, y}, {x + a, y + b}, {x, y + b}});
                        rings.push_back({{x + a, y + b}, {x + 2 * a, y + b}, {x + 2 * a, y + 2 * b}});
                        break;
                }
            }
            if (rings.empty()) continue;
            if (draw(0, 1) == 1) std::reverse(rings.back().begin(), rings.back().end());
            TOneRingPolygons polygons = OneRingPolygons(rings);
            const Outline given = polygons.outline;
            const double expected = OrvalisTest::UnionStripArea(given, polygons.starts);
            const size_t made = UnitePolygons(polygons.outline, polygons.starts);
            const std::string shown =
                std::to_string(step) + " " + std::to_string(n) + Describe(given) + "\n->" + Describe(polygons.outline);
            ASSERT_NEAR(OrvalisTest::EvenOddStripArea(polygons.outline), expected,
                        0.71 * Perimeter(given) + 1e-6 * expected)
                << shown;
            const std::vector<char> kept = KeptPolygons(given, polygons.starts, polygons.outline, made);
            ASSERT_FALSE(kept.empty()) << shown;
            united += made != 0;
            keptBeside += made != 0 && std::count(kept.begin(), kept.end(), 1) > 0;
            ASSERT_TRUE(GeosValidWhole(given, polygons.starts, kept, polygons.outline, made)) << shown;
        }
    }
    EXPECT_GT(united, 3000);
    EXPECT_GT(keptBeside, 500);
}

TEST(PolygonArea, EvenOddAreaKeepsTheRingsThatMeetNothingWhateverElseTheObjectHolds) {
    // Each case: rings, and for each whether it comes back with its own points. Only the
    // rings that meet (a bow tie crossing itself, two squares overlapping) and those within
    // half a unit of them go through the arrangement; a thin triangle, islands, a frame round
    // them and an island in a bow tie's lobe keep their points, and the whole is valid.
    const std::vector<Point> bowTie = {{1000, 0}, {1010, 10}, {1010, 0}, {1000, 10}};
    const struct {
        const char* name;
        std::vector<std::vector<Point>> rings;
        std::vector<char> kept;
    } cases[] = {
        {"thin triangle", {{{0, 0}, {100, 1}, {99, 1}}, bowTie}, {1, 0}},
        {"islands in a frame",
         {{{-10, -10}, {50, -10}, {50, 50}, {-10, 50}},
          {{-5, -5}, {-5, 45}, {45, 45}, {45, -5}},
          {{0, 0}, {5, 0}, {5, 5}, {0, 5}},
          {{10, 0}, {15, 0}, {15, 5}},
          {{20, 20}, {30, 20}, {30, 30}, {20, 30}},
          {{25, 25}, {35, 25}, {35, 35}, {25, 35}}},
         {1, 1, 1, 1, 0, 0}},
        {"island in a lobe",
         {{{0, 0}, {40, 40}, {40, 0}, {0, 40}}, {{30, 15}, {36, 15}, {36, 20}, {30, 20}}, {{0, 50}, {5, 50}, {5, 55}}},
         {0, 1, 1}},
        {"within reach",
         {{{0, 0}, {10, 1}, {10, -4}, {0, -4}}, {{2, -6}, {8, -6}, {8, -2}, {2, -2}}, {{5, 1}, {6, 3}, {4, 3}}},
         {0, 0, 0}},
        // Three triangles from one corner, their bases and sides along one another; an island
        // in the largest alone, touching nothing, and one apart keep their points.
        {"on one base line",
         {{{0, 0}, {20, 0}, {10, 10}},
          {{0, 0}, {40, 0}, {20, 20}},
          {{0, 0}, {60, 0}, {30, 30}},
          {{45, 3}, {47, 3}, {47, 5}, {45, 5}},
          {{100, 0}, {105, 0}, {100, 5}}},
         {0, 0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const Outline outline = ClosedRings(c.rings);
        const TAreaRings result = EvenOddAreaRings(outline);
        std::vector<char> kept(c.rings.size(), 0);
        for (size_t k = 0; k < c.rings.size(); ++k) {
            for (const TAreaRing& ring : result.rings) {
                bool same = ring.contour.PointCount() == c.rings[k].size();
                for (size_t i = 0; i < c.rings[k].size() && same; ++i)
                    same = ring.contour.Point(i).ToPoint() == c.rings[k][i];
                kept[k] = kept[k] || same;
            }
        }
        Outline made;
        for (const TAreaRing& ring : result.rings) made.Contours().push_back(Contour(ring.contour));
        const std::string shown = std::string(c.name) + Describe(outline) + "\n->" + Describe(made);
        EXPECT_EQ(kept, c.kept) << shown;
        EXPECT_TRUE(GeosValid(result)) << shown;
        double area = 0;
        for (const TAreaRing& ring : result.rings) area += (ring.outer ? 1 : -1) * std::abs(ring.area);
        EXPECT_NEAR(area, OrvalisTest::EvenOddStripArea(outline), 0.71 * Perimeter(outline)) << shown;
    }
}
