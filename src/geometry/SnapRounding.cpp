#include "geometry/SnapRounding.h"

#include <algorithm>
#include <iterator>
#include <memory_resource>
#include <queue>
#include <set>

#include "geometry/ExactArithmetic.h"
#include "geometry/SweepOrder.h"

namespace OrvalisCore {

namespace {

// How a segment meets the unit square around a grid point: not at all, only at a corner the
// square does not hold (its top and right sides belong to the squares beyond), or at points
// of the square.
enum class TPixelContact { kNone, kOuterCorner, kInside };

// Exactly, in doubled coordinates, where the square's sides lie on odd numbers and the
// segment's ends on even ones: a segment never runs along a side, and meets the closed
// square at a single point only where its line touches a corner.
TPixelContact PixelContact(const TSweepSegment& s, const Point& centre) {
    const int64_t ax = 2 * int64_t(s.lo.x), ay = 2 * int64_t(s.lo.y);
    const int64_t bx = 2 * int64_t(s.hi.x), by = 2 * int64_t(s.hi.y);
    const int64_t cx = 2 * int64_t(centre.x), cy = 2 * int64_t(centre.y);
    const int64_t minX = std::min(ax, bx), maxX = std::max(ax, bx);
    if (maxX < cx - 1 || minX > cx + 1 || ay > cy + 1 || by < cy - 1) return TPixelContact::kNone;
    // The side of the segment's line on which each corner lies, bottom left first.
    const int64_t cornerX[4] = {cx - 1, cx + 1, cx + 1, cx - 1};
    const int64_t cornerY[4] = {cy - 1, cy - 1, cy + 1, cy + 1};
    const int64_t dx = bx - ax, dy = by - ay;
    bool left = false, right = false;
    int side[4];
    for (int i = 0; i < 4; ++i) {
        const __int128 turn = __int128(dx) * (cornerY[i] - ay) - __int128(dy) * (cornerX[i] - ax);
        side[i] = turn > 0 ? 1 : turn < 0 ? -1 : 0;
        left |= side[i] > 0;
        right |= side[i] < 0;
    }
    // Corners on both sides: the line runs through the square's inside, and the segment
    // with it, since its ends (even) never lie on a side (odd).
    if (left && right) return TPixelContact::kInside;
    TPixelContact contact = TPixelContact::kNone;
    for (int i = 0; i < 4; ++i) {
        if (side[i] != 0 || cornerX[i] < minX || cornerX[i] > maxX || cornerY[i] < ay || cornerY[i] > by) continue;
        if (i == 0) return TPixelContact::kInside;
        contact = TPixelContact::kOuterCorner;
    }
    return contact;
}

// A point where two segments cross, a < b along the sweep line before it.
struct TCrossingEvent {
    TRationalPoint at;
    uint32_t a = 0, b = 0;
};
struct TLaterCrossing {
    bool operator()(const TCrossingEvent& p, const TCrossingEvent& q) const {
        return CompareSweepOrder(p.at, q.at) > 0;
    }
};

// One end of a segment, by its place in the sweep's order as one number.
struct TEndEvent {
    uint64_t key = 0;
    uint32_t segment = 0;
};

// A segment passing through a hot square: its number and the square's centre.
struct TIncidence {
    uint32_t segment = 0;
    Point centre;
};

class TSnapSweep {
public:
    explicit TSnapSweep(std::vector<TSweepSegment> segments)
        : iSegments(std::move(segments)),
          iStatus(TSweepOrder(iSegments.data(), &iAt), &iPool),
          iWhere(iSegments.size()),
          iSpecialRow(iSegments.size(), kNoRow),
          iRunRow(iSegments.size(), kNoRow),
          iRunStart(iSegments.size()),
          iRunEnd(iSegments.size()) {}

    // Sweeps over all segments; the incidences of segments and hot squares follow, each once.
    void Run() {
        std::vector<TEndEvent> ends;
        ends.reserve(2 * iSegments.size());
        for (size_t i = 0; i < iSegments.size(); ++i) {
            ends.push_back({SweepKey(iSegments[i].lo), uint32_t(i)});
            ends.push_back({SweepKey(iSegments[i].hi), uint32_t(i)});
        }
        std::sort(ends.begin(), ends.end(), [](const TEndEvent& e, const TEndEvent& f) { return e.key < f.key; });
        bool anyDone = false;
        TRationalPoint done;  // the last point handled
        for (size_t at = 0; at < ends.size() || !iCrossings.empty();) {
            const bool endsNext =
                at < ends.size() &&
                (iCrossings.empty() ||
                 CompareSweepOrder(iCrossings.top().at, EndPoint(ends[at])) >= 0);  // ends first at a tie
            if (endsNext) {
                size_t group = at + 1;
                while (group < ends.size() && ends[group].key == ends[at].key) ++group;
                const Point p = EndPoint(ends[at]);
                EnterRow(p.y);
                HandleVertex(p, ends.data() + at, ends.data() + group);
                done = TRationalPoint(p);
                anyDone = true;
                at = group;
                continue;
            }
            const TCrossingEvent crossing = iCrossings.top();
            iCrossings.pop();
            // Every pair through a point is queued; the first handles them all.
            if (anyDone && CompareSweepOrder(crossing.at, done) == 0) continue;
            EnterRow(crossing.at.Rounded().y);
            HandleCrossing(crossing);
            done = crossing.at;
            anyDone = true;
            ++crossings;
        }
        FlushRow();
    }

    const std::vector<TSweepSegment>& Segments() const { return iSegments; }

    std::vector<TIncidence> incidences;
    size_t crossings = 0;
    size_t hotPixels = 0;

private:
    using TStatus = std::pmr::set<uint32_t, TSweepOrder>;
    using TWhere = TStatus::iterator;
    static constexpr int64_t kNoRow = INT64_MIN;

    Point EndPoint(const TEndEvent& e) const {
        const TSweepSegment& s = iSegments[e.segment];
        return SweepKey(s.lo) == e.key ? s.lo : s.hi;
    }

    // A vertex: segments end, start and pass through it. Those in the status through it
    // (found by its place, then along while they pass through it) leave, and those passing
    // through come back with those starting, in their order above the point.
    void HandleVertex(const Point& p, const TEndEvent* begin, const TEndEvent* end) {
        iAt = p;
        iRowPixels.push_back(p.x);
        const TWhere first = iStatus.lower_bound(p);
        TWhere last = first;
        iBundle.clear();
        for (; last != iStatus.end(); ++last) {
            const TSweepSegment& s = iSegments[*last];
            if (TurnSign(s.lo, s.hi, p) != 0) break;
            MarkSpecial(*last);
            if (s.hi != p) iBundle.push_back(*last);
        }
        for (const TEndEvent* e = begin; e != end; ++e) {
            MarkSpecial(e->segment);
            if (iSegments[e->segment].lo == p) iBundle.push_back(e->segment);
        }
        const TWhere next = iStatus.erase(first, last);
        std::sort(iBundle.begin(), iBundle.end(), iStatus.key_comp());
        for (const uint32_t s : iBundle) iWhere[s] = iStatus.insert(next, s);
        if (!iBundle.empty()) {
            CheckBefore(iWhere[iBundle.front()]);
            if (next != iStatus.end()) CheckPair(iBundle.back(), *next);
        } else if (next != iStatus.end()) {
            CheckBefore(next);
        }
    }

    // A crossing: the segments through it lie side by side in the status (Bentley and
    // Ottmann's invariant); their order reverses there, taken from their directions.
    void HandleCrossing(const TCrossingEvent& crossing) {
        const TRationalPoint& x = crossing.at;
        iRowPixels.push_back(x.Rounded().x);
        TWhere first = iWhere[crossing.a];
        TWhere last = first;
        while (first != iStatus.begin() && Through(*std::prev(first), x)) --first;
        while (std::next(last) != iStatus.end() && Through(*std::next(last), x)) ++last;
        ++last;
        iBundle.clear();
        for (TWhere it = first; it != last; ++it) {
            iBundle.push_back(*it);
            MarkSpecial(*it);
        }
        std::sort(iBundle.begin(), iBundle.end(), [&](uint32_t e, uint32_t f) {
            if (LeftAbove(iSegments[e], iSegments[f])) return true;
            return !LeftAbove(iSegments[f], iSegments[e]) && e < f;
        });
        // The same segments in the same places of the set, in their order above the
        // crossing: the set's order holds there.
        TWhere it = first;
        for (const uint32_t s : iBundle) {
            const_cast<uint32_t&>(*it) = s;
            iWhere[s] = it++;
        }
        CheckBefore(first);
        if (last != iStatus.end()) CheckPair(*std::prev(last), *last);
    }

    bool Through(uint32_t e, const TRationalPoint& x) const {
        return SideOfLine(iSegments[e].lo, iSegments[e].hi, x) == 0;
    }

    void CheckBefore(TWhere it) {
        if (it != iStatus.begin()) CheckPair(*std::prev(it), *it);
    }

    // Queues where a (left) and b (right) cross ahead: where their insides cross and a's
    // direction turns anticlockwise into b's, so that they draw together.
    void CheckPair(uint32_t a, uint32_t b) {
        const TSweepSegment& s = iSegments[a];
        const TSweepSegment& t = iSegments[b];
        const __int128 denominator = __int128(s.Dx()) * t.Dy() - __int128(s.Dy()) * t.Dx();
        if (denominator <= 0) return;
        // Quick rejection of segments apart across the sweep line.
        if (std::max(s.lo.x, s.hi.x) < std::min(t.lo.x, t.hi.x)) return;
        const int o1 = TurnSign(s.lo, s.hi, t.lo), o2 = TurnSign(s.lo, s.hi, t.hi);
        if (o1 == 0 || o2 == 0 || o1 == o2) return;
        const int o3 = TurnSign(t.lo, t.hi, s.lo), o4 = TurnSign(t.lo, t.hi, s.hi);
        if (o3 == 0 || o4 == 0 || o3 == o4) return;
        const __int128 ex = int64_t(t.lo.x) - s.lo.x, ey = int64_t(t.lo.y) - s.lo.y;
        const __int128 numerator = ex * t.Dy() - ey * t.Dx();
        iCrossings.push({TRationalPoint(__int128(s.lo.x) * denominator + s.Dx() * numerator,
                                        __int128(s.lo.y) * denominator + s.Dy() * numerator, denominator),
                         a, b});
    }

    void MarkSpecial(uint32_t s) {
        if (iSpecialRow[s] == iRow) return;
        iSpecialRow[s] = iRow;
        iSpecials.push_back(s);
    }
    bool Special(uint32_t s) const { return iSpecialRow[s] == iRow; }

    void EnterRow(int64_t row) {
        if (row == iRow) return;
        FlushRow();
        iRow = row;
    }

    // The segments through the row's hot squares, once all of them are known: the sweep has
    // passed every point below the row's upper edge.
    void FlushRow() {
        if (iRowPixels.empty()) return;
        std::sort(iRowPixels.begin(), iRowPixels.end());
        iRowPixels.erase(std::unique(iRowPixels.begin(), iRowPixels.end()), iRowPixels.end());
        hotPixels += iRowPixels.size();
        for (const uint32_t s : iSpecials) SpecialIncidences(s);
        for (const int32_t x : iRowPixels) OtherIncidences(x);
        iRowPixels.clear();
        iSpecials.clear();
        iRow = kNoRow;
    }

    // A segment with an end, a crossing or a touch in the row: the squares of the row that
    // the x-range of its piece in the row's band spans, each checked exactly.
    void SpecialIncidences(uint32_t e) {
        const TSweepSegment& s = iSegments[e];
        int64_t from = 0, to = 0;
        if (s.lo.y == s.hi.y) {
            from = s.lo.x;
            to = s.hi.x;
        } else {
            // x at a doubled height h, as a fraction over 2 dy.
            const __int128 dy2 = 2 * __int128(s.Dy());
            const auto xAt = [&](int64_t h) { return dy2 * s.lo.x + (h - 2 * __int128(s.lo.y)) * s.Dx(); };
            const __int128 x0 = xAt(std::max(2 * int64_t(s.lo.y), 2 * iRow - 1));
            const __int128 x1 = xAt(std::min(2 * int64_t(s.hi.y), 2 * iRow + 1));
            const __int128 low = std::min(x0, x1), high = std::max(x0, x1);
            // Squares [c - 1/2, c + 1/2] that meet [low, high] / dy2.
            from = int64_t(-FloorDivide(dy2 - 2 * low, 2 * dy2));
            to = int64_t(FloorDivide(2 * high + dy2, 2 * dy2));
        }
        const auto begin = std::lower_bound(iRowPixels.begin(), iRowPixels.end(), from);
        for (auto it = begin; it != iRowPixels.end() && *it <= to; ++it) {
            const Point centre(*it, int32_t(iRow));
            if (PixelContact(s, centre) == TPixelContact::kInside) incidences.push_back({e, centre});
        }
    }

    // The segments that cross the whole band untouched: their order holds across it, so
    // the x-ranges of their pieces rise along the status, and those meeting the square lie
    // next to one another there (the others of the row between them, skipped a run at a
    // time). Found from the square's place on the band's upper edge outwards, until one
    // misses it.
    void OtherIncidences(int32_t x) {
        const Point centre(x, int32_t(iRow));
        const TWhere at = iStatus.lower_bound(TRationalPoint(2 * __int128(x), 2 * __int128(iRow) + 1, 2));
        for (TWhere it = at; it != iStatus.end();) {
            if (Special(*it)) {
                it = RunEnd(it);
                continue;
            }
            const TPixelContact contact = PixelContact(iSegments[*it], centre);
            if (contact == TPixelContact::kNone) break;
            if (contact == TPixelContact::kInside) incidences.push_back({*it, centre});
            ++it;
        }
        for (TWhere it = at; it != iStatus.begin();) {
            --it;
            if (Special(*it)) {
                it = RunStart(it);
                continue;
            }
            const TPixelContact contact = PixelContact(iSegments[*it], centre);
            if (contact == TPixelContact::kNone) break;
            if (contact == TPixelContact::kInside) incidences.push_back({*it, centre});
        }
    }

    // The run of the row's segments in the status around one of them: where it starts, and
    // where the next segment after it stands. Found once a row for each run.
    void FindRun(TWhere it) {
        if (iRunRow[*it] == iRow) return;
        TWhere start = it, end = it;
        while (start != iStatus.begin() && Special(*std::prev(start))) --start;
        while (end != iStatus.end() && Special(*end)) ++end;
        for (TWhere m = start; m != end; ++m) {
            iRunRow[*m] = iRow;
            iRunStart[*m] = start;
            iRunEnd[*m] = end;
        }
    }
    TWhere RunStart(TWhere it) {
        FindRun(it);
        return iRunStart[*it];
    }
    TWhere RunEnd(TWhere it) {
        FindRun(it);
        return iRunEnd[*it];
    }

    std::vector<TSweepSegment> iSegments;
    Point iAt;  // the vertex being handled, for the status's order
    std::pmr::unsynchronized_pool_resource iPool;
    TStatus iStatus;
    std::vector<TWhere> iWhere;
    std::priority_queue<TCrossingEvent, std::vector<TCrossingEvent>, TLaterCrossing> iCrossings;
    std::vector<uint32_t> iBundle;

    // The row of the grid being swept, its hot squares (their x) and its segments with an
    // end, a crossing or a touch in its band.
    int64_t iRow = kNoRow;
    std::vector<int32_t> iRowPixels;
    std::vector<uint32_t> iSpecials;
    std::vector<int64_t> iSpecialRow;
    std::vector<int64_t> iRunRow;
    std::vector<TWhere> iRunStart, iRunEnd;
};

}  // namespace

TSnappedSegments SnapRound(const std::vector<TSnapSegment>& segments) {
    // The sweep takes each segment from its lower end; one of no length passes no square
    // but its own.
    std::vector<TSweepSegment> sweepSegments;
    std::vector<uint32_t> sweepIndex(segments.size(), UINT32_MAX);
    sweepSegments.reserve(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const TSnapSegment& s = segments[i];
        if (s.a == s.b) continue;
        sweepIndex[i] = uint32_t(sweepSegments.size());
        sweepSegments.push_back(SweepBefore(s.a, s.b) ? TSweepSegment{s.a, s.b} : TSweepSegment{s.b, s.a});
    }
    TSnapSweep sweep(std::move(sweepSegments));
    sweep.Run();

    TSnappedSegments result;
    result.crossings = sweep.crossings;
    result.hotPixels = sweep.hotPixels;
    // The incidences by segment (a counting sort), then each segment's squares along it.
    const std::vector<TSweepSegment>& swept = sweep.Segments();
    std::vector<size_t> firstSwept(swept.size() + 1, 0);
    for (const TIncidence& incidence : sweep.incidences) ++firstSwept[incidence.segment + 1];
    for (size_t i = 0; i < swept.size(); ++i) firstSwept[i + 1] += firstSwept[i];
    std::vector<Point> along(sweep.incidences.size());
    {
        std::vector<size_t> fill(firstSwept.begin(), firstSwept.end() - 1);
        for (const TIncidence& incidence : sweep.incidences) along[fill[incidence.segment]++] = incidence.centre;
        std::vector<TIncidence>().swap(sweep.incidences);
    }
    result.first.reserve(segments.size() + 1);
    result.points.reserve(along.size() + 2 * (segments.size() - swept.size()));
    for (size_t i = 0; i < segments.size(); ++i) {
        result.first.push_back(result.points.size());
        if (sweepIndex[i] == UINT32_MAX) {
            result.points.push_back(segments[i].a);
            continue;
        }
        const TSweepSegment& s = swept[sweepIndex[i]];
        const auto begin = along.begin() + ptrdiff_t(firstSwept[sweepIndex[i]]);
        const auto end = along.begin() + ptrdiff_t(firstSwept[sweepIndex[i] + 1]);
        // Squares lie along a segment in the order of their centres' projections on it.
        const int64_t dx = s.Dx(), dy = s.Dy();
        std::sort(begin, end, [&](const Point& p, const Point& q) {
            return __int128(int64_t(p.x) - s.lo.x) * dx + __int128(int64_t(p.y) - s.lo.y) * dy <
                   __int128(int64_t(q.x) - s.lo.x) * dx + __int128(int64_t(q.y) - s.lo.y) * dy;
        });
        const bool reversed = segments[i].a != s.lo;
        const size_t start = result.points.size();
        result.points.insert(result.points.end(), begin, end);
        if (reversed) std::reverse(result.points.begin() + ptrdiff_t(start), result.points.end());
    }
    result.first.push_back(result.points.size());
    return result;
}

}  // namespace OrvalisCore
