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

// Whether the half-grid point (x2 / 2, y2 / 2) lies on the segment.
bool OnSegment(const TSnapSegment& s, int64_t x2, int64_t y2) {
    const int64_t ax = 2 * int64_t(s.a.x), ay = 2 * int64_t(s.a.y), bx = 2 * int64_t(s.b.x), by = 2 * int64_t(s.b.y);
    if (__int128(bx - ax) * (y2 - ay) != __int128(by - ay) * (x2 - ax)) return false;
    return std::min(ax, bx) <= x2 && x2 <= std::max(ax, bx) && std::min(ay, by) <= y2 && y2 <= std::max(ay, by);
}

bool SweepBeforePoint(const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); }

using TPieceKey = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;  // lower end, upper end

// The rounded arrangement by brute force: each segment's path through the centres of the
// hot squares it meets (its inside, or the one corner a square holds, its lower left), in
// order along it; the pieces of all paths, each with the weights of the paths along it
// summed, counted from its lower end to its upper end in the sweep's order.
std::map<TPieceKey, int64_t> BruteForcePieces(const std::vector<TSnapSegment>& segments,
                                              const std::vector<int32_t>& weights,
                                              const std::set<std::pair<int32_t, int32_t>>& hot) {
    std::map<TPieceKey, int64_t> pieces;
    for (size_t i = 0; i < segments.size(); ++i) {
        const TSnapSegment& s = segments[i];
        if (s.a == s.b) continue;
        std::vector<Point> path;
        for (const auto& [x, y] : hot) {
            const int contact = SquareContact(s.a, s.b, Point(x, y));
            if (contact == 2 || (contact == 1 && OnSegment(s, 2 * int64_t(x) - 1, 2 * int64_t(y) - 1)))
                path.emplace_back(x, y);
        }
        const auto along = [&](const Point& p) {
            return (int64_t(p.x) - s.a.x) * (int64_t(s.b.x) - s.a.x) +
                   (int64_t(p.y) - s.a.y) * (int64_t(s.b.y) - s.a.y);
        };
        std::sort(path.begin(), path.end(), [&](const Point& p, const Point& q) { return along(p) < along(q); });
        for (size_t k = 1; k < path.size(); ++k) {
            const Point& p = path[k - 1];
            const Point& q = path[k];
            const bool forward = SweepBeforePoint(p, q);
            const Point& lo = forward ? p : q;
            const Point& hi = forward ? q : p;
            pieces[{{lo.x, lo.y}, {hi.x, hi.y}}] += forward ? weights[i] : -int64_t(weights[i]);
        }
    }
    for (auto it = pieces.begin(); it != pieces.end();) it = it->second == 0 ? pieces.erase(it) : std::next(it);
    return pieces;
}

// Checks the rounded arrangement against brute force: the hot squares, each once, in the
// sweep's order; the pieces with their weights summed, each once, sorted by upper end and
// then lower end; and no two pieces meeting but at their ends.
void ExpectRoundedArrangement(const std::vector<TSnapSegment>& segments, const std::vector<int32_t>& weights,
                              const std::string& label) {
    const std::set<std::pair<int32_t, int32_t>> hot = HotSquares(segments);
    const TRoundedArrangement rounded = SnapRound(segments, weights);
    ASSERT_EQ(rounded.pixels.size(), hot.size()) << label;
    for (size_t k = 0; k < rounded.pixels.size(); ++k) {
        ASSERT_TRUE(hot.count({rounded.pixels[k].x, rounded.pixels[k].y})) << label;
        if (k > 0) ASSERT_TRUE(SweepBeforePoint(rounded.pixels[k - 1], rounded.pixels[k])) << label;
    }
    std::map<TPieceKey, int64_t> got;
    for (size_t k = 0; k < rounded.pieces.size(); ++k) {
        const TRoundedPiece& piece = rounded.pieces[k];
        ASSERT_LT(piece.lo, piece.hi) << label;
        ASSERT_LT(piece.hi, rounded.pixels.size()) << label;
        if (k > 0) {
            const TRoundedPiece& before = rounded.pieces[k - 1];
            ASSERT_TRUE(before.hi < piece.hi || (before.hi == piece.hi && before.lo < piece.lo)) << label;
        }
        EXPECT_NE(piece.weight, 0) << label;
        const Point& lo = rounded.pixels[piece.lo];
        const Point& hi = rounded.pixels[piece.hi];
        got[{{lo.x, lo.y}, {hi.x, hi.y}}] = piece.weight;
    }
    const std::map<TPieceKey, int64_t> expected = BruteForcePieces(segments, weights, hot);
    ASSERT_EQ(got, expected) << label << Dump(segments);
    std::vector<std::pair<Point, Point>> pieces;
    for (const auto& [key, weight] : got)
        pieces.emplace_back(Point(key.first.first, key.first.second), Point(key.second.first, key.second.second));
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            ASSERT_FALSE(PiecesMeetBeyondEnds(pieces[i].first, pieces[i].second, pieces[j].first, pieces[j].second))
                << label << ": (" << pieces[i].first.x << "," << pieces[i].first.y << ")-(" << pieces[i].second.x << ","
                << pieces[i].second.y << ") and (" << pieces[j].first.x << "," << pieces[j].first.y << ")-("
                << pieces[j].second.x << "," << pieces[j].second.y << ")";
        }
    }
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

// Memory that keeps count of the bytes it holds, and of the most it held at once.
class TCountingMemory final : public std::pmr::memory_resource {
public:
    size_t peak = 0;

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        iHeld += bytes;
        peak = std::max(peak, iHeld);
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        iHeld -= bytes;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    size_t iHeld = 0;
};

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

TEST(SnapRounding, MemoryGrowsWithHotSquaresNotWithWhatSegmentsPass) {
    // Each of the n long segments passes about n hot squares, but the arrangement holds
    // O(n) pieces: the memory taken at once stays within a few hundred bytes a segment at
    // every size (the paths one by one would hold n squared squares).
    for (int kind = 0; kind < 7; ++kind) {
        for (const int32_t n : {1000, 4000}) {
            const std::vector<TSnapSegment> segments = PassingFamily(kind, n);
            TCountingMemory memory;
            const TRoundedArrangement rounded = SnapRound(segments, std::vector<int32_t>(segments.size(), 1), &memory);
            EXPECT_LT(memory.peak, 400 * (segments.size() + rounded.pixels.size()))
                << "kind " << kind << " n " << n << ": " << memory.peak << " bytes";
            EXPECT_LT(rounded.pieces.size(), 3 * rounded.pixels.size()) << "kind " << kind << " n " << n;
        }
    }
}
