#include "SnapRoundingReference.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string_view>

using namespace OrvalisCore;

namespace OrvalisTest {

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

// Whether the half-grid point (x2 / 2, y2 / 2) lies on the segment.
bool OnSegment(const TSnapSegment& s, int64_t x2, int64_t y2) {
    const int64_t ax = 2 * int64_t(s.a.x), ay = 2 * int64_t(s.a.y), bx = 2 * int64_t(s.b.x), by = 2 * int64_t(s.b.y);
    if (__int128(bx - ax) * (y2 - ay) != __int128(by - ay) * (x2 - ax)) return false;
    return std::min(ax, bx) <= x2 && x2 <= std::max(ax, bx) && std::min(ay, by) <= y2 && y2 <= std::max(ay, by);
}

bool SweepBeforePoint(const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); }

// The sign of the turn from a through b to c (1 left, -1 right, 0 on one line), exactly.
int TurnOf(const Point& a, const Point& b, const Point& c) {
    const __int128 v =
        __int128(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) - __int128(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Whether p, on the line through a and b, lies between them (ends included).
bool WithinBounds(const Point& a, const Point& b, const Point& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether the segments a-b and c-d cross or touch.
bool SegmentsCrossOrTouch(const Point& a, const Point& b, const Point& c, const Point& d) {
    const int d1 = TurnOf(c, d, a), d2 = TurnOf(c, d, b), d3 = TurnOf(a, b, c), d4 = TurnOf(a, b, d);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && WithinBounds(c, d, a)) || (d2 == 0 && WithinBounds(c, d, b)) ||
           (d3 == 0 && WithinBounds(a, b, c)) || (d4 == 0 && WithinBounds(a, b, d));
}

// Whether two pieces (segments between grid points) meet anywhere but at a shared end.
bool PiecesMeetBeyondEnds(const Point& a, const Point& b, const Point& c, const Point& d) {
    if (!SegmentsCrossOrTouch(a, b, c, d)) return false;
    const bool shareEnd = a == c || a == d || b == c || b == d;
    if (!shareEnd) return true;
    // Sharing one end, they meet beyond it only when they run along one line the same way.
    const Point shared = (a == c || a == d) ? a : b;
    const Point p = shared == a ? b : a;
    const Point q = shared == c ? d : c;
    if (TurnOf(shared, p, q) != 0) return false;
    return __int128(int64_t(p.x) - shared.x) * (int64_t(q.x) - shared.x) +
               __int128(int64_t(p.y) - shared.y) * (int64_t(q.y) - shared.y) >
           0;
}

using TPieceKey = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;  // lower end, upper end

// The rounded arrangement by brute force: each segment's path through the centres of the
// hot squares it meets (its inside, or the one corner a square holds, its lower left), in
// order along it; the pieces of all paths, each with the weights of the paths along it
// summed, counted from its lower end to its upper end in the sweep's order.
std::map<TPieceKey, int64_t> BruteForcePieces(const std::vector<TSnapSegment>& segments,
                                              const std::vector<int32_t>& weights, const THotSquares& hot) {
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
            return __int128(int64_t(p.x) - s.a.x) * (int64_t(s.b.x) - s.a.x) +
                   __int128(int64_t(p.y) - s.a.y) * (int64_t(s.b.y) - s.a.y);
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

// The parts as one text (appended one by one: GCC 12 warns, wrongly, of overlapping copies
// where a literal is added to a string).
std::string Text(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

std::string PointText(const Point& p) { return Text({"(", std::to_string(p.x), ",", std::to_string(p.y), ")"}); }

}  // namespace

// The hot squares, by brute force: every end, and every crossing of two segments rounded
// (halves up), from exact fractions.
THotSquares BruteForceHotSquares(const std::vector<TSnapSegment>& segments) {
    THotSquares hot;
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

std::string RoundedArrangementFault(const std::vector<TSnapSegment>& segments, const std::vector<int32_t>& weights,
                                    const TRoundedArrangement& rounded) {
    const THotSquares hot = BruteForceHotSquares(segments);
    if (rounded.pixels.size() != hot.size())
        return Text({std::to_string(rounded.pixels.size()), " hot squares, not ", std::to_string(hot.size())});
    for (size_t k = 0; k < rounded.pixels.size(); ++k) {
        if (!hot.count({rounded.pixels[k].x, rounded.pixels[k].y}))
            return Text({"a square that is not hot: ", PointText(rounded.pixels[k])});
        if (k > 0 && !SweepBeforePoint(rounded.pixels[k - 1], rounded.pixels[k]))
            return Text({"squares out of order at ", PointText(rounded.pixels[k])});
    }
    std::map<TPieceKey, int64_t> got;
    for (size_t k = 0; k < rounded.pieces.size(); ++k) {
        const TRoundedPiece& piece = rounded.pieces[k];
        if (piece.lo >= piece.hi || piece.hi >= rounded.pixels.size()) return "a piece between squares out of range";
        if (k > 0) {
            const TRoundedPiece& before = rounded.pieces[k - 1];
            if (!(before.hi < piece.hi || (before.hi == piece.hi && before.lo < piece.lo)))
                return "pieces out of order, or twice";
        }
        if (piece.weight == 0) return "a piece of no weight";
        const Point& lo = rounded.pixels[piece.lo];
        const Point& hi = rounded.pixels[piece.hi];
        got[{{lo.x, lo.y}, {hi.x, hi.y}}] = piece.weight;
    }
    const std::map<TPieceKey, int64_t> expected = BruteForcePieces(segments, weights, hot);
    if (got != expected) {
        for (const auto& [key, weight] : expected) {
            const auto found = got.find(key);
            const std::string piece = Text({PointText(Point(key.first.first, key.first.second)), "-",
                                            PointText(Point(key.second.first, key.second.second))});
            if (found == got.end()) return Text({"piece ", piece, " missing"});
            if (found->second != weight)
                return Text(
                    {"piece ", piece, " of weight ", std::to_string(found->second), ", not ", std::to_string(weight)});
        }
        return Text({std::to_string(got.size() - expected.size()), " pieces more than the paths have"});
    }
    std::vector<std::pair<Point, Point>> pieces;
    for (const auto& [key, weight] : got)
        pieces.emplace_back(Point(key.first.first, key.first.second), Point(key.second.first, key.second.second));
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            if (PiecesMeetBeyondEnds(pieces[i].first, pieces[i].second, pieces[j].first, pieces[j].second))
                return Text({"pieces ", PointText(pieces[i].first), "-", PointText(pieces[i].second), " and ",
                             PointText(pieces[j].first), "-", PointText(pieces[j].second), " meet"});
        }
    }
    return std::string();
}

}  // namespace OrvalisTest
