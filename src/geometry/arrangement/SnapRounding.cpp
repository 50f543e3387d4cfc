#include "geometry/arrangement/SnapRounding.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <set>
#include <utility>

#include "geometry/arrangement/CollinearOverlaps.h"
#include "geometry/arrangement/CrossingQueue.h"
#include "geometry/arrangement/ExactArithmetic.h"
#include "geometry/arrangement/PassingSegments.h"
#include "geometry/arrangement/SweepOrder.h"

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

// One end of a segment, by its place in the sweep's order as one number.
struct TEndEvent {
    uint64_t key = 0;
    uint32_t segment = 0;
};

constexpr uint32_t kNoPixel = UINT32_MAX;

// The columns of the grid (the x of the unit squares) that a segment's piece in the band of
// row `row` meets, the band holding its lower edge and the squares their left sides: from
// where the piece starts in the band (the segment's lower end, or where it crosses the
// band's lower edge) to where it ends (its upper end, or just below the band's upper edge).
// Exactly, in fractions over twice the segment's height.
std::pair<int32_t, int32_t> ColumnsInRow(const TSweepSegment& s, int64_t row) {
    const int64_t dx = s.Dx(), dy = s.Dy();
    if (dy == 0) return {s.lo.x, s.hi.x};
    if (dx == 0) return {s.lo.x, s.lo.x};
    const int64_t bottom = std::max(2 * int64_t(s.lo.y), 2 * row - 1);
    const bool topHeld = s.hi.y <= row;
    const int64_t top = topHeld ? 2 * int64_t(s.hi.y) : 2 * row + 1;
    // x + 1/2 at doubled height y2 is lo.x + ((y2 - 2 lo.y) dx + dy) / (2 dy); the column of a
    // point the piece holds is the floor of that. In 64 bits where the products fit (edges
    // shorter than 2^30 units either way), else in 128.
    const int64_t fromBottom = bottom - 2 * int64_t(s.lo.y), fromTop = top - 2 * int64_t(s.lo.y);
    const auto column = [&](int64_t along, bool held) -> int32_t {
        if (dy < (int64_t(1) << 30) && dx < (int64_t(1) << 30) && dx > -(int64_t(1) << 30)) {
            const int64_t n = along * dx + dy - (held ? 0 : 1), d = 2 * dy;
            return int32_t(s.lo.x + (n / d - (n % d < 0 ? 1 : 0)));
        }
        return int32_t(s.lo.x + FloorDivide(__int128(along) * dx + dy - (held ? 0 : 1), 2 * __int128(dy)));
    };
    // Leaning right, the last column is that of the top, or the last one left of it where the
    // band's upper edge (which the band does not hold) cuts the piece off; leaning left, the
    // first is that of the top either way.
    if (dx > 0) return {column(fromBottom, true), column(fromTop, topHeld)};
    return {column(fromTop, true), column(fromBottom, true)};
}

class TSnapSweep {
public:
    TSnapSweep(const TWeightedSweepSegments& segments, std::pmr::memory_resource* memory, TRoundedArrangement& out)
        : iMemory(memory),
          iSegments(segments.segments),
          iWeights(segments.weights),
          iOut(out),
          iNodes(memory),
          iStatus(TSweepOrder<TSweepSegments>(TSweepSegments{iSegments.data()}, &iAt), &iNodes),
          iState(iSegments.size(), TSegmentState{}, memory),
          iCrossings(iSegments.size(), memory),
          iBundle(memory),
          iRuns(memory),
          iRowPixels(memory),
          iMergedPixels(memory),
          iSpecials(memory),
          iPending(memory),
          iFew(memory),
          iRowPieces(memory),
          iAlong(memory),
          iChange(memory),
          iFirstMet(memory),
          iEndMet(memory),
          iPieceFirst(memory),
          iSortedPieces(memory) {}

    // Sweeps over all segments; the rounded arrangement follows, row by row.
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
            ++iOut.crossings;
        }
        FlushRow();
    }

private:
    using TStatus = std::pmr::set<uint32_t, TSweepOrder<TSweepSegments>>;
    using TWhere = TStatus::iterator;
    static constexpr int64_t kNoRow = INT64_MIN;
    static constexpr uint32_t kNoHint = UINT32_MAX;
    // How many segments passing a hot square untouched are handled one by one, as segments
    // with an end there would be: more go through the passing segments' sums and runs.
    static constexpr size_t kFew = 16;
    // How many ends and crossings of a row are listed before the squares they fall into are
    // first made unique: rows with fewer are sorted once, at their end.
    static constexpr size_t kRowPixelsMergedAfter = 1024;

    // What the sweep keeps of each segment: its place in the status; the last row (by
    // number) in which it had an end, a crossing or a touch, and the run of such segments it
    // stood in then, where found; the last hot square it passed, while that is kept here
    // (not in the passing segments); and whether it waits to join the passing segments.
    struct TSegmentState {
        TWhere where;
        uint32_t specialRow = 0, runRow = 0, run = 0;
        uint32_t tail = kNoPixel;
        bool pending = false;
        uint8_t waits = 0;  // rows with passing segments it waited through, pending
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
    // Sorts the squares by x and moves one of each x to the front; returns the end of those.
    using TRowPixelPlace = std::pmr::vector<TRowPixel>::iterator;
    static TRowPixelPlace SortedUnique(TRowPixelPlace first, TRowPixelPlace last) {
        std::sort(first, last, [](const TRowPixel& p, const TRowPixel& q) { return p.x < q.x; });
        return std::unique(first, last, [](const TRowPixel& p, const TRowPixel& q) { return p.x == q.x; });
    }

    // The segments passing rows untouched, those leaning right (or upright) and those
    // leaning left: each kind enters the row's hot squares from one side.
    struct TPassing {
        TPassing(size_t count, std::pmr::memory_resource* memory) : nodes(count, memory), right(nodes), left(nodes) {}
        TPassingNodes nodes;
        TPassingSequence right, left;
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
        // The segment left of them gets a new right neighbour, and they new neighbours: the
        // crossings queued for their old ones go.
        if (first != iStatus.begin()) iCrossings.Remove(*std::prev(first));
        for (; last != iStatus.end() && through(*last); ++last) {
            MarkSpecial(*last);
            iCrossings.Remove(*last);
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
        AddRowPixel(p.x, !iBundle.empty() ? iBundle.front() : next != iStatus.end() ? *next : kNoHint);
    }

    // A crossing: the segments through it lie side by side in the status (Bentley and
    // Ottmann's invariant); their order reverses there, taken from their directions.
    void HandleCrossing(const TCrossingEvent& crossing, int32_t pixelX) {
        AddRowPixel(pixelX, crossing.a);
        TWhere first = iState[crossing.a].where;
        TWhere last = first;
        while (first != iStatus.begin() && PassesThrough(iSegments[*std::prev(first)], crossing)) --first;
        while (std::next(last) != iStatus.end() && PassesThrough(iSegments[*std::next(last)], crossing)) ++last;
        ++last;
        iBundle.clear();
        if (first != iStatus.begin()) iCrossings.Remove(*std::prev(first));
        for (TWhere it = first; it != last; ++it) {
            iBundle.push_back(*it);
            MarkSpecial(*it);
            iCrossings.Remove(*it);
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

    void CheckBefore(TWhere it) {
        if (it != iStatus.begin()) CheckPair(*std::prev(it), *it);
    }

    // Queues where a (left) and b (right) cross ahead, if they do.
    void CheckPair(uint32_t a, uint32_t b) {
        TRationalPoint at;
        if (CrossingAhead(iSegments[a], iSegments[b], at)) iCrossings.Push(at, a, b);
    }

    // A segment has an end, a crossing or a touch in the row: it is handled with the row's
    // own, out of the passing segments (which keep their order while it moves), its last hot
    // square kept here.
    void MarkSpecial(uint32_t s) {
        TSegmentState& state = iState[s];
        if (state.specialRow == iRowNumber) return;
        state.specialRow = iRowNumber;
        state.waits = 0;
        iSpecials.push_back(s);
        if (iPassing && iPassing->nodes.Contains(s)) state.tail = Passing(s).Remove(s);
    }
    bool Special(uint32_t s) const { return iState[s].specialRow == iRowNumber; }

    TPassingSequence& Passing(uint32_t s) { return iSegments[s].Dx() >= 0 ? iPassing->right : iPassing->left; }

    void EnterRow(int64_t row) {
        if (row == iRow) return;
        FlushRow();
        iRow = row;
        ++iRowNumber;
        iRuns.clear();
    }

    // The pieces of the rounded arrangement that end in the row, once all of its hot squares
    // are known (the sweep has passed every point below the row's upper edge): from the last
    // hot square of each segment through it into the first square it meets in the row, and
    // along the row between neighbouring hot squares, each with its weights summed.
    void FlushRow() {
        if (iRowPixels.empty()) return;
        if (iRowPixels.size() > iRowPixelsSorted) MergeRowPixels();
        iRowFirstPixel = uint32_t(iOut.pixels.size());
        for (const TRowPixel& p : iRowPixels) iOut.pixels.emplace_back(p.x, int32_t(iRow));
        const size_t count = iRowPixels.size();
        iRowPieces.clear();
        iAlong.assign(count, 0);
        iChange.assign(count + 1, 0);
        // The segments passing the row untouched first: a few through each square join the
        // row's own; more go through the passing segments, which those special before (not
        // this row's) join first.
        if (FewPassingSegmentsMeetRow()) {
            for (const uint32_t s : iFew) MarkSpecial(s);
        } else {
            PassingSegmentsOfRow();
        }
        for (const uint32_t s : iSpecials) SpecialSegmentOfRow(s);
        int64_t change = 0;
        for (size_t i = 0; i + 1 < count; ++i) {
            change += iChange[i];
            const int64_t weight = change + iAlong[i];
            if (weight != 0)
                iRowPieces.push_back({iRowFirstPixel + uint32_t(i), iRowFirstPixel + uint32_t(i + 1), weight});
        }
        // Each piece once: pieces that several runs or segments give are one. By upper end
        // (a counting sort over the row's squares), and each square's by lower end.
        iPieceFirst.assign(count + 1, 0);
        for (const TRoundedPiece& piece : iRowPieces) ++iPieceFirst[piece.hi - iRowFirstPixel + 1];
        for (size_t i = 0; i < count; ++i) iPieceFirst[i + 1] += iPieceFirst[i];
        iSortedPieces.resize(iRowPieces.size());
        for (const TRoundedPiece& piece : iRowPieces) iSortedPieces[iPieceFirst[piece.hi - iRowFirstPixel]++] = piece;
        for (size_t i = 0, k = 0; i < count; ++i) {
            const size_t end = iPieceFirst[i];  // moved on to the next square's start by the fill
            std::sort(iSortedPieces.begin() + ptrdiff_t(k), iSortedPieces.begin() + ptrdiff_t(end),
                      [](const TRoundedPiece& p, const TRoundedPiece& q) { return p.lo < q.lo; });
            while (k < end) {
                TRoundedPiece piece = iSortedPieces[k++];
                while (k < end && iSortedPieces[k].lo == piece.lo) piece.weight += iSortedPieces[k++].weight;
                if (piece.weight != 0) iOut.pieces.push_back(piece);
            }
        }
        iRowPixels.clear();
        iRowPixelsSorted = 0;
        iRowPixelsMergeAt = kRowPixelsMergedAfter;
        iSpecials.clear();
        iRow = kNoRow;
    }

    // A hot square of the row found, at an end or a crossing: listed once, however many
    // points fall into it. The list is sorted and unique up to iRowPixelsSorted; the squares
    // found after are sorted and merged in when the list has doubled past that, and when the
    // row ends. So it holds at most twice the row's hot squares (or kRowPixelsMergedAfter),
    // not one entry for each point, and each point costs O(log) as in sorting all at once.
    void AddRowPixel(int32_t x, uint32_t hint) {
        iRowPixels.push_back({x, hint});
        if (iRowPixels.size() >= iRowPixelsMergeAt) MergeRowPixels();
    }
    void MergeRowPixels() {
        const auto found = iRowPixels.begin() + ptrdiff_t(iRowPixelsSorted);
        const auto foundEnd = SortedUnique(found, iRowPixels.end());
        if (iRowPixelsSorted == 0) {
            iRowPixels.erase(foundEnd, iRowPixels.end());
        } else {
            // A square found again keeps a hint of the later ones, nearer where the status will be.
            iMergedPixels.clear();
            iMergedPixels.reserve(iRowPixels.size());
            std::set_union(found, foundEnd, iRowPixels.begin(), found, std::back_inserter(iMergedPixels),
                           [](const TRowPixel& p, const TRowPixel& q) { return p.x < q.x; });
            iRowPixels.swap(iMergedPixels);
        }
        iRowPixelsSorted = iRowPixels.size();
        iRowPixelsMergeAt = std::max(2 * iRowPixelsSorted, kRowPixelsMergedAfter);
    }

    // A segment with an end, a crossing or a touch in the row meets the row's hot squares
    // from the column where its piece in the band starts to where it ends: it comes into
    // the first in its direction from its last hot square, runs along to the last, which
    // it leaves from.
    void SpecialSegmentOfRow(uint32_t e) {
        const TSweepSegment& s = iSegments[e];
        const auto [fromColumn, toColumn] = ColumnsInRow(s, iRow);
        const auto columnBelow = [](const TRowPixel& p, int32_t column) { return p.x < column; };
        const auto columnAbove = [](int32_t column, const TRowPixel& p) { return column < p.x; };
        const auto first = std::lower_bound(iRowPixels.begin(), iRowPixels.end(), fromColumn, columnBelow);
        const size_t a = size_t(first - iRowPixels.begin());
        const size_t b =
            size_t(std::upper_bound(first, iRowPixels.end(), toColumn, columnAbove) - iRowPixels.begin()) - 1;
        const int64_t weight = iWeights[e];
        const bool rightwards = s.Dx() >= 0;
        TSegmentState& state = iState[e];
        if (state.tail != kNoPixel && weight != 0)
            iRowPieces.push_back({state.tail, iRowFirstPixel + uint32_t(rightwards ? a : b), weight});
        if (a < b) {
            // Along the row left to right: its own direction, or against it.
            const int64_t along = rightwards ? weight : -weight;
            iChange[a] += along;
            iChange[b] -= along;
        }
        if (s.hi.y > iRow) {
            state.tail = iRowFirstPixel + uint32_t(rightwards ? b : a);
            if (!state.pending) {
                state.pending = true;
                iPending.push_back(e);
            }
        }
    }

    // The segments crossing the band untouched that meet the row's hot squares: those
    // nearest each square's place in the status, on either side, while they meet it
    // (skipping the row's own segments, a run at a time, and segments that only touch a
    // corner the square does not hold): they lie next to one another there. Where only a
    // few meet each square, they are handled as the row's own (listed in iFew); false
    // where more meet one.
    bool FewPassingSegmentsMeetRow() {
        iFew.clear();
        for (const TRowPixel& square : iRowPixels) {
            const Point centre(square.x, int32_t(iRow));
            const TWhere at = Locate(THalfPoint{2 * int64_t(square.x), 2 * iRow + 1}, square.hint);
            size_t found = 0;
            const auto meets = [&](TWhere it) {
                const TPixelContact contact = PixelContact(iSegments[*it], centre);
                if (contact == TPixelContact::kInside) {
                    iFew.push_back(*it);
                    ++found;
                }
                return contact != TPixelContact::kNone;
            };
            for (TWhere it = at; it != iStatus.end() && found <= kFew;) {
                if (Special(*it)) {
                    it = RunEnd(it);
                    continue;
                }
                if (!meets(it)) break;
                ++it;
            }
            for (TWhere it = at; it != iStatus.begin() && found <= kFew;) {
                --it;
                if (Special(*it)) {
                    it = RunStart(it);
                    continue;
                }
                if (!meets(it)) break;
            }
            if (found > kFew) return false;
        }
        return true;
    }

    // The segments crossing the band untouched, where some meet its hot squares. Those
    // special before join the passing segments first. For each square, the stretch of each
    // kind that meets it: from the first not wholly left of it to the first wholly right of
    // it. A segment leaning right comes into the first square it meets (it met no square
    // before it in the row) and leaves the last; one leaning left the other way round.
    void PassingSegmentsOfRow() {
        if (!iPassing) iPassing.emplace(iSegments.size(), iMemory);
        const int64_t upper = 2 * iRow + 1;
        // Order along the band's upper edge; where two meet on it, the one leaning further
        // right lies left below it.
        const auto before = [&](uint32_t e, uint32_t f) {
            const TSweepSegment& s = iSegments[e];
            const TSweepSegment& t = iSegments[f];
            const __int128 xs = __int128(2 * int64_t(s.lo.x)) * s.Dy() + __int128(upper - 2 * int64_t(s.lo.y)) * s.Dx();
            const __int128 xt = __int128(2 * int64_t(t.lo.x)) * t.Dy() + __int128(upper - 2 * int64_t(t.lo.y)) * t.Dx();
            if (const int side = SignOfProductDifference(xs, t.Dy(), xt, s.Dy())) return side < 0;
            const __int128 lean = __int128(s.Dx()) * t.Dy() - __int128(t.Dx()) * s.Dy();
            return lean != 0 ? lean > 0 : e < f;
        };
        // Those that meet none of the row's squares need not be there yet: they wait for
        // one more such row (most are special again soon, and would only go in and out), and
        // join at the second, so that each waits at most twice.
        size_t waiting = 0;
        for (const uint32_t s : iPending) {
            TSegmentState& state = iState[s];
            if (iSegments[s].hi.y <= iRow || Special(s)) {
                state.pending = false;
                continue;
            }
            if (state.waits < 2 && !MeetsRowSquare(s)) {
                ++state.waits;
                iPending[waiting++] = s;
                continue;
            }
            state.pending = false;
            state.waits = 0;
            Passing(s).Insert(s, iWeights[s], state.tail, before);
        }
        iPending.resize(waiting);
        PassingKindOfRow(iPassing->right, true);
        PassingKindOfRow(iPassing->left, false);
    }

    // Whether a segment crossing the band untouched meets a hot square of the row.
    bool MeetsRowSquare(uint32_t e) const {
        const auto [fromColumn, toColumn] = ColumnsInRow(iSegments[e], iRow);
        const auto first = std::lower_bound(iRowPixels.begin(), iRowPixels.end(), fromColumn,
                                            [](const TRowPixel& p, int32_t column) { return p.x < column; });
        return first != iRowPixels.end() && first->x <= toColumn;
    }

    void PassingKindOfRow(TPassingSequence& passing, bool rightwards) {
        const size_t count = iRowPixels.size();
        if (passing.Size() == 0) return;
        // Stretch [iFirstMet[i], iEndMet[i]) meets square i.
        iFirstMet.resize(count);
        iEndMet.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const int64_t x2 = 2 * int64_t(iRowPixels[i].x);
            const THalfPoint lowerLeft{x2 - 1, 2 * iRow - 1}, upperLeft{x2 - 1, 2 * iRow + 1};
            const THalfPoint lowerRight{x2 + 1, 2 * iRow - 1}, upperRight{x2 + 1, 2 * iRow + 1};
            const auto side = [&](uint32_t e, const THalfPoint& p) {
                return SideOfLine(iSegments[e].lo, iSegments[e].hi, p);
            };
            // Wholly left: below the band's upper edge, which the square does not hold.
            iFirstMet[i] =
                passing.CountWhile([&](uint32_t e) { return side(e, lowerLeft) < 0 && side(e, upperLeft) <= 0; });
            iEndMet[i] =
                passing.CountWhile([&](uint32_t e) { return side(e, lowerRight) < 0 || side(e, upperRight) < 0; });
        }
        // The segments whose first square of the row (from the left) is i, and those whose last
        // is i: a segment leaning right comes into the first and leaves from the last, one
        // leaning left the other way round.
        const auto firstAt = [&](size_t i) {
            return std::pair(std::max(iFirstMet[i], i > 0 ? iEndMet[i - 1] : 0), iEndMet[i]);
        };
        const auto lastAt = [&](size_t i) {
            return std::pair(iFirstMet[i], i + 1 < count ? std::min(iEndMet[i], iFirstMet[i + 1]) : iEndMet[i]);
        };
        for (size_t i = 0; i < count; ++i) {
            const auto [from, to] = rightwards ? firstAt(i) : lastAt(i);
            passing.ForEachRun(from, to, [&](uint32_t tail, int64_t weight) {
                if (weight != 0) iRowPieces.push_back({tail, iRowFirstPixel + uint32_t(i), weight});
            });
        }
        for (size_t i = 0; i + 1 < count; ++i) {
            const int64_t along = passing.Sum(iFirstMet[i + 1], iEndMet[i]);
            iAlong[i] += rightwards ? along : -along;
        }
        for (size_t i = 0; i < count; ++i) {
            const auto [from, to] = rightwards ? lastAt(i) : firstAt(i);
            passing.Assign(from, to, iRowFirstPixel + uint32_t(i));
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
    const std::pmr::vector<int64_t>& iWeights;
    TRoundedArrangement& iOut;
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
    size_t iRowPixelsSorted = 0;                       // its first ones, sorted and unique
    size_t iRowPixelsMergeAt = kRowPixelsMergedAfter;  // its length at which the rest are merged in
    std::pmr::vector<TRowPixel> iMergedPixels;         // room for the merge
    uint32_t iRowFirstPixel = 0;                       // the number of the row's first hot square
    std::pmr::vector<uint32_t> iSpecials;

    // The segments passing rows untouched where any met a hot square (made then), and those
    // special in rows since that still wait to join them.
    std::optional<TPassing> iPassing;
    std::pmr::vector<uint32_t> iPending;
    std::pmr::vector<uint32_t> iFew;

    // The pieces found in the row, and the weights along it between neighbouring hot
    // squares: of passing segments, and as changes from square to square of the row's own.
    std::pmr::vector<TRoundedPiece> iRowPieces;
    std::pmr::vector<int64_t> iAlong;
    std::pmr::vector<int64_t> iChange;
    std::pmr::vector<size_t> iFirstMet, iEndMet;
    std::pmr::vector<uint32_t> iPieceFirst;
    std::pmr::vector<TRoundedPiece> iSortedPieces;
};

}  // namespace

TRoundedArrangement SnapRound(const std::vector<TSnapSegment>& segments, const std::vector<int32_t>& weights,
                              std::pmr::memory_resource* memory) {
    TRoundedArrangement result{std::pmr::vector<Point>(memory), std::pmr::vector<TRoundedPiece>(memory)};
    const TWeightedSweepSegments split = SplitCollinearOverlaps(segments, weights, memory);
    TSnapSweep(split, memory, result).Run();
    return result;
}

}  // namespace OrvalisCore
