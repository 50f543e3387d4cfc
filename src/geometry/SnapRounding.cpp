#include "geometry/SnapRounding.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory_resource>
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
    // The side of the segment's line on which the centre lies, and how far the corners
    // (the centre moved by one either way in x and in y) lie from it on that measure: at most
    // |dx| + |dy| either way.
    const int64_t dx = bx - ax, dy = by - ay;
    const __int128 turn = __int128(dx) * (cy - ay) - __int128(dy) * (cx - ax);
    const int64_t reach = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    // Corners on both sides: the line runs through the square's inside, and the segment
    // with it, since its ends (even) never lie on a side (odd).
    if (turn < reach && turn > -reach) return TPixelContact::kInside;
    if (turn > reach || turn < -reach) return TPixelContact::kNone;
    // The line touches a corner: the square holds only its lower left one.
    const int64_t cornerX[4] = {cx - 1, cx + 1, cx + 1, cx - 1};
    const int64_t cornerY[4] = {cy - 1, cy - 1, cy + 1, cy + 1};
    TPixelContact contact = TPixelContact::kNone;
    for (int i = 0; i < 4; ++i) {
        const __int128 side = __int128(dx) * (cornerY[i] - ay) - __int128(dy) * (cornerX[i] - ax);
        if (side != 0 || cornerX[i] < minX || cornerX[i] > maxX || cornerY[i] < ay || cornerY[i] > by) continue;
        if (i == 0) return TPixelContact::kInside;
        contact = TPixelContact::kOuterCorner;
    }
    return contact;
}

// A point where two segments cross (a < b along the sweep line before it), or a vertex, with
// its coordinates as doubles: within 3.4e-16 of their value relative to it, which orders
// most points without the fractions.
struct TCrossingEvent {
    TRationalPoint at;
    double x = 0, y = 0;
    uint32_t a = 0, b = 0;

    TCrossingEvent() = default;
    TCrossingEvent(const TRationalPoint& point, uint32_t first, uint32_t second)
        : at(point), x(double(point.x) / double(point.d)), y(double(point.y) / double(point.d)), a(first), b(second) {}
};

// The sign of a - b for values known within a relative 3.4e-16 as ea and eb, or 0 where that
// cannot tell.
int ApproximateSign(double ea, double eb) {
    const double difference = ea - eb;
    if (std::fabs(difference) <= 1e-15 * (std::fabs(ea) + std::fabs(eb))) return 0;
    return difference > 0 ? 1 : -1;
}

int CompareEvents(const TCrossingEvent& p, const TCrossingEvent& q) {
    if (int s = ApproximateSign(p.y, q.y)) return s;
    // A pair queued twice gives the same fractions.
    if (p.at.d == q.at.d && p.at.x == q.at.x && p.at.y == q.at.y) return 0;
    if (int s = SignOfProductDifference(p.at.y, q.at.d, q.at.y, p.at.d)) return s;
    if (int s = ApproximateSign(p.x, q.x)) return s;
    return SignOfProductDifference(p.at.x, q.at.d, q.at.x, p.at.d);
}

// The crossings ahead, first first: a binary heap of small records (a crossing's
// coordinates as doubles and its slot) over the crossings kept in slots, which are reused
// once taken.
class TCrossingQueue {
public:
    explicit TCrossingQueue(std::pmr::memory_resource* memory) : iHeap(memory), iSlots(memory), iFree(memory) {}

    bool Empty() const { return iHeap.empty(); }
    const TCrossingEvent& Top() const { return iSlots[iHeap.front().slot]; }
    void Push(const TRationalPoint& at, uint32_t a, uint32_t b) {
        uint32_t slot;
        if (iFree.empty()) {
            slot = uint32_t(iSlots.size());
            iSlots.emplace_back(at, a, b);
        } else {
            slot = iFree.back();
            iFree.pop_back();
            iSlots[slot] = TCrossingEvent(at, a, b);
        }
        iHeap.push_back({iSlots[slot].y, iSlots[slot].x, slot});
        std::push_heap(iHeap.begin(), iHeap.end(), Later());
    }
    TCrossingEvent Pop() {
        std::pop_heap(iHeap.begin(), iHeap.end(), Later());
        const uint32_t slot = iHeap.back().slot;
        iHeap.pop_back();
        iFree.push_back(slot);
        return iSlots[slot];
    }

private:
    struct TNode {
        double y, x;
        uint32_t slot;
    };
    struct TLater {
        const TCrossingQueue* queue;
        bool operator()(const TNode& p, const TNode& q) const {
            if (int s = ApproximateSign(p.y, q.y)) return s > 0;
            return CompareEvents(queue->iSlots[p.slot], queue->iSlots[q.slot]) > 0;
        }
    };
    TLater Later() const { return TLater{this}; }

    std::pmr::vector<TNode> iHeap;
    std::pmr::vector<TCrossingEvent> iSlots;
    std::pmr::vector<uint32_t> iFree;
};

// One end of a segment, by its place in the sweep's order as one number.
struct TEndEvent {
    uint64_t key = 0;
    uint32_t segment = 0;
};

// A segment passing through a hot square: their numbers.
struct TIncidence {
    uint32_t segment = 0;
    uint32_t pixel = 0;
};

class TSnapSweep {
public:
    TSnapSweep(const std::pmr::vector<TSweepSegment>& segments, std::pmr::memory_resource* memory)
        : incidences(memory),
          pixels(memory),
          iMemory(memory),
          iSegments(segments),
          iNodes(memory),
          iStatus(TSweepOrder<TSweepSegments>(TSweepSegments{iSegments.data()}, &iAt), &iNodes),
          iState(iSegments.size(), TSegmentState{}, memory),
          iCrossings(memory),
          iBundle(memory),
          iRuns(memory),
          iRowPixels(memory),
          iSpecials(memory) {}

    // Sweeps over all segments; the incidences of segments and hot squares follow, each once.
    void Run() {
        std::pmr::vector<TEndEvent> ends(iMemory);
        ends.reserve(2 * iSegments.size());
        for (size_t i = 0; i < iSegments.size(); ++i) {
            ends.push_back({SweepKey(iSegments[i].lo), uint32_t(i)});
            ends.push_back({SweepKey(iSegments[i].hi), uint32_t(i)});
        }
        std::sort(ends.begin(), ends.end(), [](const TEndEvent& e, const TEndEvent& f) { return e.key < f.key; });
        bool anyDone = false;
        TCrossingEvent done;  // the last point handled
        for (size_t at = 0; at < ends.size() || !iCrossings.Empty();) {
            // A vertex comes before crossings at the same point, which it handles with it.
            const bool vertexNext =
                at < ends.size() &&
                (iCrossings.Empty() || CompareSweepOrder(iCrossings.Top().at, EndPoint(ends[at])) >= 0);
            if (vertexNext) {
                size_t group = at + 1;
                while (group < ends.size() && ends[group].key == ends[at].key) ++group;
                const Point p = EndPoint(ends[at]);
                EnterRow(p.y);
                HandleVertex(p, ends.data() + at, ends.data() + group);
                done = TCrossingEvent(TRationalPoint(p), 0, 0);
                anyDone = true;
                at = group;
                continue;
            }
            const TCrossingEvent crossing = iCrossings.Pop();
            // Every pair through a point is queued; the first handles them all.
            if (anyDone && CompareEvents(crossing, done) == 0) continue;
            const Point pixel = crossing.at.Rounded();
            EnterRow(pixel.y);
            HandleCrossing(crossing, pixel.x);
            done = crossing;
            anyDone = true;
            ++crossings;
        }
        FlushRow();
    }

    std::pmr::vector<TIncidence> incidences;
    std::pmr::vector<Point> pixels;  // the hot squares' centres, in the sweep's order
    size_t crossings = 0;

private:
    using TStatus = std::pmr::set<uint32_t, TSweepOrder<TSweepSegments>>;
    using TWhere = TStatus::iterator;
    static constexpr int64_t kNoRow = INT64_MIN;
    static constexpr uint32_t kNoHint = UINT32_MAX;

    // What the sweep keeps of each segment: its place in the status, the last row (by number)
    // in which it had an end, a crossing or a touch, and the run of such segments it stood in
    // then, where found.
    struct TSegmentState {
        TWhere where;
        uint32_t specialRow = 0, runRow = 0, run = 0;
    };
    // A run of the row's segments in the status: its first, and the segment after its last.
    struct TRun {
        TWhere start, end;
    };

    // A hot square of the row being swept: its x, and a segment near it in the status.
    struct TRowPixel {
        int32_t x = 0;
        uint32_t hint = kNoHint;
    };

    Point EndPoint(const TEndEvent& e) const {
        const TSweepSegment& s = iSegments[e.segment];
        return SweepKey(s.lo) == e.key ? s.lo : s.hi;
    }

    // A vertex: segments end, start and pass through it. Those in the status through it
    // (found by its place, then along while they pass through it) leave, and those passing
    // through come back with those starting, in their order above the point.
    void HandleVertex(const Point& p, const TEndEvent* begin, const TEndEvent* end) {
        iAt = p;
        // A segment ending here stands among them (most vertices end a segment of their
        // ring); else the place is searched.
        const auto through = [&](uint32_t e) { return TurnSign(iSegments[e].lo, iSegments[e].hi, p) == 0; };
        TWhere first = iStatus.end();
        for (const TEndEvent* e = begin; e != end && first == iStatus.end(); ++e)
            if (iSegments[e->segment].hi == p) first = iState[e->segment].where;
        if (first == iStatus.end()) {
            first = iStatus.lower_bound(p);
        } else {
            while (first != iStatus.begin() && through(*std::prev(first))) --first;
        }
        TWhere last = first;
        iBundle.clear();
        for (; last != iStatus.end() && through(*last); ++last) {
            MarkSpecial(*last);
            if (iSegments[*last].hi != p) iBundle.push_back(*last);
        }
        for (const TEndEvent* e = begin; e != end; ++e) {
            MarkSpecial(e->segment);
            if (iSegments[e->segment].lo == p) iBundle.push_back(e->segment);
        }
        const TWhere next = iStatus.erase(first, last);
        std::sort(iBundle.begin(), iBundle.end(), iStatus.key_comp());
        for (const uint32_t s : iBundle) iState[s].where = iStatus.insert(next, s);
        if (!iBundle.empty()) {
            CheckBefore(iState[iBundle.front()].where);
            if (next != iStatus.end()) CheckPair(iBundle.back(), *next);
        } else if (next != iStatus.end()) {
            CheckBefore(next);
        }
        iRowPixels.push_back({p.x, !iBundle.empty() ? iBundle.front() : next != iStatus.end() ? *next : kNoHint});
    }

    // A crossing: the segments through it lie side by side in the status (Bentley and
    // Ottmann's invariant); their order reverses there, taken from their directions.
    void HandleCrossing(const TCrossingEvent& crossing, int32_t pixelX) {
        iRowPixels.push_back({pixelX, crossing.a});
        TWhere first = iState[crossing.a].where;
        TWhere last = first;
        while (first != iStatus.begin() && Through(*std::prev(first), crossing)) --first;
        while (std::next(last) != iStatus.end() && Through(*std::next(last), crossing)) ++last;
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
            iState[s].where = it++;
        }
        CheckBefore(first);
        if (last != iStatus.end()) CheckPair(*std::prev(last), *last);
    }

    // Whether segment e passes through the crossing: most neighbours lie clearly beside it,
    // as doubles tell.
    bool Through(uint32_t e, const TCrossingEvent& crossing) const {
        const TSweepSegment& s = iSegments[e];
        const double dx = double(s.Dx()), dy = double(s.Dy());
        const double u = crossing.y - s.lo.y, v = crossing.x - s.lo.x;
        const double side = dx * u - dy * v;
        const double bound = 1e-14 * (std::fabs(dx) * (std::fabs(crossing.y) + std::fabs(double(s.lo.y))) +
                                      std::fabs(dy) * (std::fabs(crossing.x) + std::fabs(double(s.lo.x))));
        if (std::fabs(side) > bound) return false;
        return SideOfLine(s.lo, s.hi, crossing.at) == 0;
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
        iCrossings.Push(TRationalPoint(__int128(s.lo.x) * denominator + s.Dx() * numerator,
                                       __int128(s.lo.y) * denominator + s.Dy() * numerator, denominator),
                        a, b);
    }

    void MarkSpecial(uint32_t s) {
        if (iState[s].specialRow == iRowNumber) return;
        iState[s].specialRow = iRowNumber;
        iSpecials.push_back(s);
    }
    bool Special(uint32_t s) const { return iState[s].specialRow == iRowNumber; }

    void EnterRow(int64_t row) {
        if (row == iRow) return;
        FlushRow();
        iRow = row;
        ++iRowNumber;
        iRuns.clear();
    }

    // The segments through the row's hot squares, once all of them are known: the sweep has
    // passed every point below the row's upper edge.
    void FlushRow() {
        if (iRowPixels.empty()) return;
        std::sort(iRowPixels.begin(), iRowPixels.end(),
                  [](const TRowPixel& p, const TRowPixel& q) { return p.x < q.x; });
        iRowPixels.erase(std::unique(iRowPixels.begin(), iRowPixels.end(),
                                     [](const TRowPixel& p, const TRowPixel& q) { return p.x == q.x; }),
                         iRowPixels.end());
        iRowFirstPixel = uint32_t(pixels.size());
        for (const TRowPixel& p : iRowPixels) pixels.emplace_back(p.x, int32_t(iRow));
        for (const uint32_t s : iSpecials) SpecialIncidences(s);
        for (size_t i = 0; i < iRowPixels.size(); ++i) OtherIncidences(iRowPixels[i], iRowFirstPixel + uint32_t(i));
        iRowPixels.clear();
        iSpecials.clear();
        iRow = kNoRow;
    }

    // A segment with an end, a crossing or a touch in the row: the squares of the row that
    // the x-range of its piece in the row's band spans, each checked exactly.
    void SpecialIncidences(uint32_t e) {
        const TSweepSegment& s = iSegments[e];
        double from = s.lo.x, to = s.hi.x;
        if (s.lo.y != s.hi.y) {
            // x at the band's edges (or the segment's ends within it), in doubles: the squares
            // that might meet the piece, a little more than enough, each checked exactly.
            const double slope = double(s.Dx()) / double(s.Dy());
            const double x0 = s.lo.x + (std::max(double(s.lo.y), iRow - 0.5) - s.lo.y) * slope;
            const double x1 = s.lo.x + (std::min(double(s.hi.y), iRow + 0.5) - s.lo.y) * slope;
            from = std::min(x0, x1) - 0.5 - 1e-3;
            to = std::max(x0, x1) + 0.5 + 1e-3;
        }
        const auto begin = std::lower_bound(iRowPixels.begin(), iRowPixels.end(), from,
                                            [](const TRowPixel& p, double x) { return p.x < x; });
        for (auto it = begin; it != iRowPixels.end() && it->x <= to; ++it) {
            if (PixelContact(s, Point(it->x, int32_t(iRow))) == TPixelContact::kInside)
                incidences.push_back({e, iRowFirstPixel + uint32_t(it - iRowPixels.begin())});
        }
    }

    // The segments that cross the whole band untouched: their order holds across it, so
    // the x-ranges of their pieces rise along the status, and those meeting the square lie
    // next to one another there (the others of the row between them, skipped a run at a
    // time). Found from the square's place on the band's upper edge outwards, until one
    // misses it.
    void OtherIncidences(const TRowPixel& square, uint32_t pixel) {
        const Point centre(square.x, int32_t(iRow));
        const TWhere at = Locate(THalfPoint{2 * int64_t(square.x), 2 * iRow + 1}, square.hint);
        for (TWhere it = at; it != iStatus.end();) {
            if (Special(*it)) {
                it = RunEnd(it);
                continue;
            }
            const TPixelContact contact = PixelContact(iSegments[*it], centre);
            if (contact == TPixelContact::kNone) break;
            if (contact == TPixelContact::kInside) incidences.push_back({*it, pixel});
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
            if (contact == TPixelContact::kInside) incidences.push_back({*it, pixel});
        }
    }

    // The first segment in the status not left of the point on the band's upper edge, found
    // from a segment of the row near it where one is still in the status (a few steps
    // along), else searched.
    TWhere Locate(const THalfPoint& p, uint32_t hint) {
        const auto left = [&](uint32_t e) { return SideOfLine(iSegments[e].lo, iSegments[e].hi, p) < 0; };
        if (hint != kNoHint && iSegments[hint].hi.y > iRow) {
            TWhere it = iState[hint].where;
            for (int step = 0; step < 8; ++step) {
                if (left(*it)) {
                    if (++it == iStatus.end() || !left(*it)) return it;
                } else {
                    if (it == iStatus.begin() || left(*std::prev(it))) return it;
                    --it;
                }
            }
        }
        return iStatus.lower_bound(p);
    }

    // The run of the row's segments in the status around one of them: where it starts, and
    // where the next segment after it stands. Found once a row for each run.
    const TRun& FindRun(TWhere it) {
        TSegmentState& found = iState[*it];
        if (found.runRow != iRowNumber) {
            TWhere start = it, end = it;
            while (start != iStatus.begin() && Special(*std::prev(start))) --start;
            while (end != iStatus.end() && Special(*end)) ++end;
            for (TWhere m = start; m != end; ++m) {
                iState[*m].runRow = iRowNumber;
                iState[*m].run = uint32_t(iRuns.size());
            }
            iRuns.push_back({start, end});
        }
        return iRuns[found.run];
    }
    TWhere RunStart(TWhere it) { return FindRun(it).start; }
    TWhere RunEnd(TWhere it) { return FindRun(it).end; }

    std::pmr::memory_resource* iMemory;
    const std::pmr::vector<TSweepSegment>& iSegments;
    Point iAt;  // the vertex being handled, for the status's order
    TStatusNodes iNodes;
    TStatus iStatus;
    std::pmr::vector<TSegmentState> iState;
    TCrossingQueue iCrossings;
    std::pmr::vector<uint32_t> iBundle;

    // The row of the grid being swept, its hot squares (their x) and its segments with an
    // end, a crossing or a touch in its band.
    int64_t iRow = kNoRow;
    uint32_t iRowNumber = 0;  // counts the rows entered, from 1
    std::pmr::vector<TRun> iRuns;
    std::pmr::vector<TRowPixel> iRowPixels;
    uint32_t iRowFirstPixel = 0;  // the number of the row's first hot square
    std::pmr::vector<uint32_t> iSpecials;
};

}  // namespace

TSnappedSegments SnapRound(const std::vector<TSnapSegment>& segments, std::pmr::memory_resource* memory) {
    // The sweep takes each segment from its lower end; one of no length passes no square.
    std::pmr::vector<TSweepSegment> sweepSegments(memory);
    std::pmr::vector<uint32_t> sweepIndex(segments.size(), UINT32_MAX, memory);
    sweepSegments.reserve(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const TSnapSegment& s = segments[i];
        if (s.a == s.b) continue;
        sweepIndex[i] = uint32_t(sweepSegments.size());
        sweepSegments.push_back(SweepBefore(s.a, s.b) ? TSweepSegment{s.a, s.b} : TSweepSegment{s.b, s.a});
    }
    TSnappedSegments result{std::pmr::vector<Point>(memory), std::pmr::vector<size_t>(memory),
                            std::pmr::vector<uint32_t>(memory)};
    // What the sweep found, kept once its status and queue are gone.
    std::pmr::vector<TIncidence> incidences(memory);
    {
        TSnapSweep sweep(sweepSegments, memory);
        sweep.Run();
        result.crossings = sweep.crossings;
        result.pixels = std::move(sweep.pixels);
        incidences = std::move(sweep.incidences);
    }
    // The incidences by segment (a counting sort), then each segment's squares along it.
    const std::pmr::vector<TSweepSegment>& swept = sweepSegments;
    std::pmr::vector<size_t> firstSwept(swept.size() + 1, 0, memory);
    for (const TIncidence& incidence : incidences) ++firstSwept[incidence.segment + 1];
    for (size_t i = 0; i < swept.size(); ++i) firstSwept[i + 1] += firstSwept[i];
    std::pmr::vector<uint32_t> along(incidences.size(), memory);
    {
        std::pmr::vector<size_t> fill(firstSwept.begin(), firstSwept.end() - 1, memory);
        for (const TIncidence& incidence : incidences) along[fill[incidence.segment]++] = incidence.pixel;
        std::pmr::vector<TIncidence>(memory).swap(incidences);
    }
    const std::pmr::vector<Point>& pixels = result.pixels;
    result.first.reserve(segments.size() + 1);
    result.chain.reserve(along.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        result.first.push_back(result.chain.size());
        if (sweepIndex[i] == UINT32_MAX) continue;
        const TSweepSegment& s = swept[sweepIndex[i]];
        const auto begin = along.begin() + ptrdiff_t(firstSwept[sweepIndex[i]]);
        const auto end = along.begin() + ptrdiff_t(firstSwept[sweepIndex[i] + 1]);
        // The sweep met the squares row by row upwards, each row's left to right: along the
        // segment from its lower end, but for a segment leaning left, whose squares of one row
        // come right to left.
        if (s.Dx() < 0) {
            for (auto run = begin; run != end;) {
                auto runEnd = run + 1;
                while (runEnd != end && pixels[*runEnd].y == pixels[*run].y) ++runEnd;
                std::reverse(run, runEnd);
                run = runEnd;
            }
        }
        const size_t start = result.chain.size();
        result.chain.insert(result.chain.end(), begin, end);
        if (segments[i].a != s.lo) std::reverse(result.chain.begin() + ptrdiff_t(start), result.chain.end());
    }
    result.first.push_back(result.chain.size());
    return result;
}

}  // namespace OrvalisCore
