#include <gtest/gtest.h>
#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "../support/ClipperEvenOddArea.h"
#include "geometry/Line.h"
#include "geometry/PolygonArea.h"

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
                const double dot = double(before.b.x - before.a.x) * (after.b.x - after.a.x) +
                                   double(before.b.y - before.a.y) * (after.b.y - after.a.y);
                if (TurnSign(before.a, before.b, after.b) == 0 && dot < 0) return true;
                continue;
            }
            if (SegmentsMeet(e.a, e.b, f.a, f.b)) return true;
        }
    }
    return false;
}

// GEOS's validity check of the rings as a MultiPolygon of each outer ring with its holes.
bool GeosValid(const TAreaRings& rings) {
    GEOSContextHandle_t geos = GEOS_init_r();
    const auto linearRing = [&](const ContourView& c) {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(geos, unsigned(c.PointCount() + 1), 2);
        for (size_t i = 0; i <= c.PointCount(); ++i) {
            const OutlinePoint p = c.Point(i % c.PointCount());
            GEOSCoordSeq_setXY_r(geos, sequence, unsigned(i), p.x, p.y);
        }
        return GEOSGeom_createLinearRing_r(geos, sequence);
    };
    std::vector<GEOSGeometry*> polygons;
    for (const TAreaRing& ring : rings.rings) {
        if (!ring.outer) continue;
        std::vector<GEOSGeometry*> holes;
        for (const size_t hole : ring.holes) holes.push_back(linearRing(rings.rings[hole].contour));
        polygons.push_back(
            GEOSGeom_createPolygon_r(geos, linearRing(ring.contour), holes.data(), unsigned(holes.size())));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(geos, GEOS_MULTIPOLYGON, polygons.data(), unsigned(polygons.size()));
    const bool valid = GEOSisValid_r(geos, all) == 1;
    GEOSGeom_destroy_r(geos, all);
    GEOS_finish_r(geos);
    return valid;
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
}

TEST(PolygonArea, EvenOddAreaRingsAreValidPolygonsOfTheEvenOddArea) {
    // Random rings, scaled so that crossings rounded to the unit grid move the area by
    // little: GEOS finds the polygons valid, and their area is Clipper's even-odd area
    // within half a unit along every edge; rings that meet nothing come back as given.
    std::mt19937 random(20261218);
    int made = 0;
    for (int n = 0; n < 1500; ++n) {
        const Outline rings = RandomRings(random, 8, 1024);
        const TAreaRings result = EvenOddAreaRings(rings);
        ASSERT_TRUE(GeosValid(result)) << n;
        double area = 0, perimeter = 0;
        for (const TAreaRing& ring : result.rings) {
            EXPECT_GE(ring.contour.PointCount(), 3u) << n;
            area += (ring.outer ? 1 : -1) * std::abs(ring.area);
            // Each hole belongs to one outer ring.
            for (const size_t hole : ring.holes) EXPECT_FALSE(result.rings[hole].outer) << n;
        }
        for (size_t k = 0; k < rings.ContourCount(); ++k) perimeter += rings.Contour(k).Length();
        EXPECT_NEAR(area, std::abs(OrvalisTest::ClipperEvenOddArea(rings)), perimeter / 2 + 1) << n;
        if (!RingsMeet(rings)) {
            EXPECT_TRUE(result.made.empty()) << n;
        } else {
            ++made;
        }
    }
    EXPECT_GT(made, 300);
}

TEST(PolygonArea, UnionOfACombGivenTwiceIsTheComb) {
    // A comb given twice as two Polygons: their union is the comb, one ring of its points.
    // With few teeth Clipper unites them; with many, Clipper's sweep would walk all teeth at
    // each tooth, and GEOS unites them.
    for (const int32_t teeth : {40, 2500}) {
        Contour comb;
        comb.AppendPoint(OutlinePoint(0, -10));
        comb.AppendPoint(OutlinePoint(teeth * 20, -10));
        for (int32_t k = teeth; k-- > 0;) {
            for (const Point p : {Point(k * 20 + 10, 0), Point(k * 20 + 10, 1000), Point(k * 20, 1000), Point(k * 20, 0)})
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
