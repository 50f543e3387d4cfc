#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Line.h"
#include "geometry/SnapRounding.h"

using namespace OrvalisCore;

namespace {

// How a segment meets the closed unit square round a grid point: 0 not at all, 1 at a single
// point (a corner), 2 along a piece (through the square's inside). Clips the segment's
// parameter to the square's slabs, in doubled coordinates so that the sides are odd
// integers, with exact fractions.
int SquareContact(const Point& a, const Point& b, const Point& c) {
    const int64_t ax = 2 * int64_t(a.x), ay = 2 * int64_t(a.y);
    const int64_t dx = 2 * (int64_t(b.x) - a.x), dy = 2 * (int64_t(b.y) - a.y);
    __int128 loN = 0, loD = 1, hiN = 1, hiD = 1;  // t in [lo, hi], fractions with positive denominators
    const auto clip = [&](int64_t start, int64_t step, int64_t low, int64_t high) {
        if (step == 0) return start >= low && start <= high;
        __int128 n0 = low - start, n1 = high - start, d = step;
        if (d < 0) {
            std::swap(n0, n1);
            n0 = -n0;
            n1 = -n1;
            d = -d;
        }
        if (n0 * loD > loN * d) {
            loN = n0;
            loD = d;
        }
        if (n1 * hiD < hiN * d) {
            hiN = n1;
            hiD = d;
        }
        return loN * hiD <= hiN * loD;
    };
    const int64_t cx = 2 * int64_t(c.x), cy = 2 * int64_t(c.y);
    if (!clip(ax, dx, cx - 1, cx + 1) || !clip(ay, dy, cy - 1, cy + 1)) return 0;
    return loN * hiD < hiN * loD ? 2 : 1;
}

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

// The hot squares, by brute force: every end, and every crossing of two segments rounded
// (halves up), from exact fractions.
std::set<std::pair<int32_t, int32_t>> HotSquares(const std::vector<TSnapSegment>& segments) {
    std::set<std::pair<int32_t, int32_t>> hot;
    const auto roundHalfUp = [](__int128 n, __int128 d) {
        if (d < 0) {
            n = -n;
            d = -d;
        }
        const __int128 v = 2 * n + d, w = 2 * d;
        return int32_t(v >= 0 ? v / w : -((-v + w - 1) / w));
    };
    for (const TSnapSegment& s : segments) {
        if (s.a == s.b) continue;  // no segment: its point is not hot
        hot.insert({s.a.x, s.a.y});
        hot.insert({s.b.x, s.b.y});
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        for (size_t j = i + 1; j < segments.size(); ++j) {
            const TSnapSegment& s = segments[i];
            const TSnapSegment& t = segments[j];
            const __int128 rx = int64_t(s.b.x) - s.a.x, ry = int64_t(s.b.y) - s.a.y;
            const __int128 qx = int64_t(t.b.x) - t.a.x, qy = int64_t(t.b.y) - t.a.y;
            const __int128 d = rx * qy - ry * qx;
            if (d == 0) continue;  // parallel, or no segment: they meet, if at all, at ends of one another
            const __int128 ex = int64_t(t.a.x) - s.a.x, ey = int64_t(t.a.y) - s.a.y;
            const __int128 tn = ex * qy - ey * qx, un = ex * ry - ey * rx;
            const bool onS = d > 0 ? tn >= 0 && tn <= d : tn <= 0 && tn >= d;
            const bool onT = d > 0 ? un >= 0 && un <= d : un <= 0 && un >= d;
            if (!onS || !onT) continue;
            hot.insert({roundHalfUp(s.a.x * d + rx * tn, d), roundHalfUp(s.a.y * d + ry * tn, d)});
        }
    }
    return hot;
}

// Whether two pieces (segments between grid points) meet anywhere but at a shared end.
bool PiecesMeetBeyondEnds(const Point& a, const Point& b, const Point& c, const Point& d) {
    if (!SegmentsMeet(a, b, c, d)) return false;
    const bool sameEnds = (a == c && b == d) || (a == d && b == c);
    if (sameEnds) return false;  // the same piece: merged later
    const bool shareEnd = a == c || a == d || b == c || b == d;
    if (!shareEnd) return true;
    // Sharing one end, they meet beyond it only when they run along one line the same way.
    const Point shared = (a == c || a == d) ? a : b;
    const Point p = shared == a ? b : a;
    const Point q = shared == c ? d : c;
    if (TurnSign(shared, p, q) != 0) return false;
    return (int64_t(p.x) - shared.x) * (int64_t(q.x) - shared.x) +
               (int64_t(p.y) - shared.y) * (int64_t(q.y) - shared.y) >
           0;
}

std::string Dump(const std::vector<TSnapSegment>& segments) {
    std::string text;
    for (const TSnapSegment& s : segments)
        text += " (" + std::to_string(s.a.x) + "," + std::to_string(s.a.y) + ")-(" + std::to_string(s.b.x) + "," +
                std::to_string(s.b.y) + ")";
    return text;
}

}  // namespace

TEST(SnapRounding, PiecesMeetOnlyAtHotSquaresAndPassEveryHotSquareTheirSegmentDoes) {
    // On grids of a few units, where crossings round onto ends and pass beside other
    // segments: every segment goes through the centre of every hot square it meets (an end or
    // a crossing rounded, found pair by pair), and no other; in its order along it; and the
    // pieces of all segments meet only at their ends, or are the same piece.
    std::mt19937 random(20261217);
    size_t crossingSets = 0;
    for (int n = 0; n < 3000; ++n) {
        const int32_t grid = n % 4 == 0 ? 4 : n % 4 == 1 ? 9 : n % 4 == 2 ? 40 : 2000;
        const std::vector<TSnapSegment> segments = RandomSegments(random, 2 + n % 19, grid, 1);
        const std::set<std::pair<int32_t, int32_t>> hot = HotSquares(segments);
        const TSnappedSegments snapped = SnapRound(segments);
        ASSERT_EQ(snapped.first.size(), segments.size() + 1);
        crossingSets += snapped.crossings > 0;
        // The hot squares, each once, in the sweep's order.
        ASSERT_EQ(snapped.pixels.size(), hot.size()) << n;
        for (size_t k = 1; k < snapped.pixels.size(); ++k) {
            const Point& p = snapped.pixels[k - 1];
            const Point& q = snapped.pixels[k];
            EXPECT_TRUE(p.y < q.y || (p.y == q.y && p.x < q.x)) << n;
        }
        std::vector<std::pair<Point, Point>> pieces;
        for (size_t i = 0; i < segments.size(); ++i) {
            const TSnapSegment& s = segments[i];
            std::vector<Point> got;
            for (size_t k = snapped.first[i]; k < snapped.first[i + 1]; ++k)
                got.push_back(snapped.pixels[snapped.chain[k]]);
            if (s.a == s.b) {
                EXPECT_TRUE(got.empty()) << n << " " << i;
                continue;
            }
            ASSERT_FALSE(got.empty()) << n << " " << i;
            EXPECT_EQ(got.front(), s.a) << n << " " << i;
            EXPECT_EQ(got.back(), s.b) << n << " " << i;
            // Each centre is one of a hot square the segment meets, once, in order along it.
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_TRUE(hot.count({got[k].x, got[k].y})) << n << " " << i;
                EXPECT_GE(SquareContact(s.a, s.b, got[k]), 1) << n << " " << i;
                if (k > 0) {
                    const int64_t along = (int64_t(got[k].x) - got[k - 1].x) * (int64_t(s.b.x) - s.a.x) +
                                          (int64_t(got[k].y) - got[k - 1].y) * (int64_t(s.b.y) - s.a.y);
                    EXPECT_GT(along, 0) << n << " " << i << " " << k;
                    pieces.emplace_back(got[k - 1], got[k]);
                }
            }
            // Every hot square whose inside the segment passes is among them, and one it only
            // touches at a corner where the square holds that corner (its lower left).
            for (const auto& [x, y] : hot) {
                const int contact = SquareContact(s.a, s.b, Point(x, y));
                const Point a2(2 * s.a.x, 2 * s.a.y), b2(2 * s.b.x, 2 * s.b.y), corner(2 * x - 1, 2 * y - 1);
                const bool held = contact == 2 || (contact == 1 && TurnSign(a2, b2, corner) == 0 &&
                                                   PointInSegmentBounds(a2, b2, corner));
                EXPECT_EQ(std::count(got.begin(), got.end(), Point(x, y)), held ? 1 : 0)
                    << n << " " << i << " " << x << "," << y << Dump(segments);
            }
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                ASSERT_FALSE(PiecesMeetBeyondEnds(pieces[i].first, pieces[i].second, pieces[j].first, pieces[j].second))
                    << n << ": (" << pieces[i].first.x << "," << pieces[i].first.y << ")-(" << pieces[i].second.x << ","
                    << pieces[i].second.y << ") and (" << pieces[j].first.x << "," << pieces[j].first.y << ")-("
                    << pieces[j].second.x << "," << pieces[j].second.y << ")";
            }
        }
    }
    EXPECT_GT(crossingSets, 500u);
}
