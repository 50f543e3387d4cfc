#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory_resource>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CountingMemoryResource.h"
#include "SnapRoundingReference.h"
#include "geometry/Line.h"
#include "geometry/arrangement/SnapRounding.h"

using namespace OrvalisCore;
using OrvalisTest::RoundedArrangementFault;

namespace {

// Random segments between points of a small grid: crossings, touches, segments along one
// another and through one another's ends abound.
std::vector<TSnapSegment> RandomSegments(std::mt19937& random, int count, int32_t grid, int32_t scale) {
    std::vector<TSnapSegment> segments;
    std::uniform_int_distribution<int32_t> coordinate(0, grid);
    for (int i = 0; i < count; ++i) {
        TSnapSegment s;
        s.a.x = coordinate(random) * scale;
        s.a.y = coordinate(random) * scale;
        s.b.x = coordinate(random) * scale;
        s.b.y = coordinate(random) * scale;
        segments.push_back(s);
    }
    return segments;
}

std::string Dump(const std::vector<TSnapSegment>& segments) {
    std::string text;
    for (const TSnapSegment& s : segments)
        text += " (" + std::to_string(s.a.x) + "," + std::to_string(s.a.y) + ")-(" + std::to_string(s.b.x) + "," +
                std::to_string(s.b.y) + ")";
    return text;
}

// Checks the rounded arrangement against brute force.
void ExpectRoundedArrangement(const std::vector<TSnapSegment>& segments, const std::vector<int32_t>& weights,
                              const std::string& label) {
    EXPECT_EQ(RoundedArrangementFault(segments, weights, SnapRound(segments, weights)), "") << label << Dump(segments);
}

// A weight for each segment from -2 to 2 (0 too: such a segment adds nothing, but its ends
// and crossings make squares hot).
std::vector<int32_t> RandomWeights(std::mt19937& random, size_t count) {
    std::uniform_int_distribution<int32_t> weight(-2, 2);
    std::vector<int32_t> weights;
    for (size_t i = 0; i < count; ++i) weights.push_back(weight(random));
    return weights;
}

// Segments that pass many hot squares: many long segments beside a row, column or diagonal
// of ends of other segments, or running along one another; n of them.
std::vector<TSnapSegment> PassingFamily(int kind, int32_t n) {
    std::vector<TSnapSegment> s;
    switch (kind) {
        case 0:  // a zigzag ring of long edges between two rows one unit apart
            for (int32_t j = 0; j < n; ++j) {
                const Point a(-j, 0), b(2 * n - j, 1), c(-j - 1, 0);
                s.push_back({a, b});
                s.push_back({b, c});
            }
            break;
        case 1:  // the same between two columns
            for (int32_t j = 0; j < n; ++j) {
                const Point a(0, -j), b(1, 2 * n - j), c(0, -j - 1);
                s.push_back({a, b});
                s.push_back({b, c});
            }
            break;
        case 2:  // a line retraced back and forth, and its copy
            for (int32_t j = 0; j < n; ++j) {
                s.push_back({Point(j, 0), Point(n - j, 0)});
                s.push_back({Point(n - j, 0), Point(j + 1, 0)});
            }
            break;
        case 3:  // the same along a diagonal
            for (int32_t j = 0; j < n; ++j) {
                s.push_back({Point(j, j), Point(n - j, n - j)});
                s.push_back({Point(n - j, n - j), Point(j + 1, j + 1)});
            }
            break;
        case 4:  // long, nearly level parallel edges passing a row of short edges' ends
            for (int32_t j = 0; j < n; ++j) {
                s.push_back({Point(3 * j, 0), Point(3 * j + 1, 0)});
                s.push_back({Point(-10 * n + j, -1), Point(10 * n + j, 1)});
            }
            break;
        case 5:  // steep parallel edges leaning left, passing a column of short upright edges
            for (int32_t j = 0; j < n; ++j) {
                s.push_back({Point(0, 2 * j), Point(0, 2 * j + 1)});
                s.push_back({Point(0, -n - j), Point(-1, 3 * n - j)});
            }
            break;
        default:  // parallel edges from a diagonal of points, each passing the next n, either way round
            for (int32_t j = 0; j < n; ++j) {
                const Point from(j, j), to(j + 2 * n, j + 2 * n + 1);
                s.push_back(j % 2 == 0 ? TSnapSegment{from, to} : TSnapSegment{to, from});
            }
            break;
    }
    return s;
}

// Thin triangles through one spot, in four groups of m, the edges of each group nearly along
// (q, 1), (1, q), (q, q + 1) or (-q, q + 1): triangle j of a group has its tip `reach` steps
// along the group's direction d from (0, 0) + j t and its base as many steps the other way,
// from there to the next triangle's, where t is the small step across d that moves the line
// by 1 / |d| (d x t = 1). So a group's long edges never cross one another (each triangle
// lies between the lines of its first long edge and the next triangle's), and all pass
// within about m / q of (0, 0): every long edge crosses those of the other groups there,
// about 24 m^2 crossings in a few squares. 3 * 4 * m segments.
std::vector<TSnapSegment> TrianglesThroughOneSpot(int32_t m, int32_t q, int32_t reach) {
    const struct {
        Point d, t;
    } groups[] = {{Point(q, 1), Point(-1, 0)},
                  {Point(1, q), Point(0, 1)},
                  {Point(q, q + 1), Point(-1, -1)},
                  {Point(-q, q + 1), Point(-1, 1)}};
    std::vector<TSnapSegment> s;
    for (const auto& [d, t] : groups) {
        for (int32_t j = 0; j < m; ++j) {
            const Point tip(j * t.x + reach * d.x, j * t.y + reach * d.y);
            const Point base(j * t.x - reach * d.x, j * t.y - reach * d.y);
            const Point next(base.x + t.x, base.y + t.y);
            s.push_back({tip, base});
            s.push_back({base, next});
            s.push_back({next, tip});
        }
    }
    return s;
}


}  // namespace

TEST(SnapRounding, RoundedArrangementIsThePathsThroughEveryHotSquareTheirSegmentsPass) {
    // On grids of a few units, where crossings round onto ends and pass beside other
    // segments, and segments run along one another: the hot squares are the ends and the
    // crossings rounded (found pair by pair); each segment's path goes through the centre of
    // every hot square it meets, and no other, in order along it; the pieces of all paths,
    // their weights summed, are the arrangement, and meet only at their ends.
    std::mt19937 random(20261217);
    size_t crossingSets = 0;
    for (int n = 0; n < 3000; ++n) {
        const int32_t grid = n % 4 == 0 ? 4 : n % 4 == 1 ? 9 : n % 4 == 2 ? 40 : 2000;
        // Some sets far apart on the grid, where edges are longer than 2^30 units.
        const int32_t scale = n % 8 == 7 ? 1 << 20 : 1;
        std::vector<TSnapSegment> segments = RandomSegments(random, 2 + n % 19, grid, scale);
        // Every third set also has a fan of two dozen segments from one point, and short
        // segments beside it, pointing away, whose squares the fan passes untouched (more
        // segments through a square than are handled one by one).
        if (n % 3 == 0) {
            const Point apex = segments[0].a;
            std::uniform_int_distribution<int32_t> spread(-grid, grid), along(1, 40), near(-2, 2);
            const int32_t reachX = spread(random);
            const int32_t reachY = spread(random) + (grid + 1);  // never 0
            for (int32_t k = 0; k < 24; ++k) segments.push_back({apex, Point(apex.x + reachX + k, apex.y + reachY)});
            // The side of the fan's first or last segment on which a point lies.
            const auto side = [&](int32_t k, const Point& p) {
                return TurnSign(apex, Point(apex.x + reachX + k, apex.y + reachY), p);
            };
            for (int k = 0; k < 6; ++k) {
                const int32_t t = along(random);  // in 200ths of the fan's reach
                const int32_t dx = near(random);
                const int32_t dy = near(random);
                const Point q(apex.x + reachX * t / 200 + dx, apex.y + reachY * t / 200 + dy);
                const int s = side(0, q);
                if (s == 0 || side(23, q) != s) continue;
                for (const Point u : {Point(1, 0), Point(-1, 0), Point(0, 1), Point(0, -1)}) {
                    const Point end(q.x + u.x, q.y + u.y);
                    if (side(0, end) != s || side(23, end) != s) continue;
                    segments.push_back({q, end});
                    break;
                }
            }
        }
        const std::vector<int32_t> weights = RandomWeights(random, segments.size());
        crossingSets += SnapRound(segments, weights).crossings > 0;
        ExpectRoundedArrangement(segments, weights, std::to_string(n));
        if (HasFailure()) return;
    }
    EXPECT_GT(crossingSets, 500u);
}

TEST(SnapRounding, SegmentsPassingManyHotSquaresAreRoundedAsOneArrangement) {
    // Many long segments beside rows, columns and diagonals of other segments' ends, or
    // along one another, either way round, at sizes the brute force can check.
    for (int kind = 0; kind < 7; ++kind) {
        for (const int32_t n : {1, 2, 5, 17, 40}) {
            std::vector<TSnapSegment> segments = PassingFamily(kind, n);
            ExpectRoundedArrangement(segments, std::vector<int32_t>(segments.size(), 1),
                                     "kind " + std::to_string(kind) + " n " + std::to_string(n));
            for (TSnapSegment& s : segments) std::swap(s.a.x, s.a.y), std::swap(s.b.x, s.b.y);
            ExpectRoundedArrangement(segments, std::vector<int32_t>(segments.size(), 1),
                                     "kind " + std::to_string(kind) + " mirrored, n " + std::to_string(n));
            if (HasFailure()) return;
        }
    }
}

TEST(SnapRounding, CrossingsCrowdedIntoFewSquaresAreRoundedAsOneArrangement) {
    // Thin triangles whose long edges all pass one spot, and beside it pairs of short
    // segments crossing in its row above it (at (x + 9/7, 3/7)): on a coarse grid, where
    // the crossings spread over some squares and round onto ends, and on a fine one, where
    // nearly all of them fall into the squares round the spot (at 12 triangles a group,
    // thousands of crossings in a row of a few hot squares, whose list is made unique
    // several times before the row ends, the short segments' squares found after the first
    // time).
    for (const int32_t q : {3, 8, 1024}) {
        for (const int32_t m : {1, 2, 3, 12}) {
            std::vector<TSnapSegment> segments = TrianglesThroughOneSpot(m, q, q > 100 ? 2 : 5);
            for (int32_t x = 8; x < 32; x += 4) {
                segments.push_back({Point(x, 0), Point(x + 3, 1)});
                segments.push_back({Point(x + 1, 1), Point(x + 2, -1)});
            }
            const std::vector<int32_t> weights(segments.size(), 1);
            const std::string label = "q " + std::to_string(q) + " m " + std::to_string(m);
            ExpectRoundedArrangement(segments, weights, label);
            std::mt19937 random(uint32_t(q * 100 + m));
            ExpectRoundedArrangement(segments, RandomWeights(random, segments.size()), "weighed at random, " + label);
            if (HasFailure()) return;
        }
    }
}

TEST(SnapRounding, MemoryGrowsWithHotSquaresNotWithWhatSegmentsPass) {
    // Each of the n long segments passes about n hot squares, but the arrangement holds
    // O(n) pieces: the memory taken at once stays within a few hundred bytes a segment at
    // every size (the paths one by one would hold n squared squares).
    for (int kind = 0; kind < 7; ++kind) {
        for (const int32_t n : {1000, 4000}) {
            const std::vector<TSnapSegment> segments = PassingFamily(kind, n);
            OrvalisTest::TCountingMemory memory;
            const TRoundedArrangement rounded = SnapRound(segments, std::vector<int32_t>(segments.size(), 1), &memory);
            EXPECT_LT(memory.peak, 400 * (segments.size() + rounded.pixels.size()))
                << "kind " << kind << " n " << n << ": " << memory.peak << " bytes";
            EXPECT_LT(rounded.pieces.size(), 3 * rounded.pixels.size()) << "kind " << kind << " n " << n;
        }
    }
}

TEST(SnapRounding, MemoryGrowsWithHotSquaresNotWithTheCrossingsInThem) {
    // Thin triangles whose long edges all pass within a fraction of a unit of one spot:
    // about 24 m^2 crossings, nearly all in the few squares round it, a few rows holding
    // most of them. The memory taken at once stays within the same few hundred bytes for
    // each segment and hot square as where segments pass squares untouched, at every size:
    // keeping every crossing of a row until the row ends would take some bytes a crossing.
    for (const int32_t m : {50, 100}) {
        const std::vector<TSnapSegment> segments = TrianglesThroughOneSpot(m, 1024, 64);
        OrvalisTest::TCountingMemory memory;
        const TRoundedArrangement rounded = SnapRound(segments, std::vector<int32_t>(segments.size(), 1), &memory);
        EXPECT_GT(rounded.crossings, size_t(20 * m * m)) << "m " << m;
        EXPECT_LT(rounded.pixels.size(), segments.size()) << "m " << m;
        EXPECT_LT(memory.peak, 400 * (segments.size() + rounded.pixels.size()))
            << "m " << m << ": " << memory.peak << " bytes, " << rounded.crossings << " crossings, "
            << rounded.pixels.size() << " hot squares";
    }
}
