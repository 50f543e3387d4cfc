#include "geometry/arrangement/CollinearOverlaps.h"

#include <algorithm>
#include <numeric>

#include "base/RandomSeed.h"

namespace OrvalisCore {

namespace {

// A segment by its line: the line's direction (lower to upper end, divided by the greatest
// common divisor of its coordinates) and where it crosses the axis (dx * y - dy * x, the
// same for every point of the line), then its place along the line (y, or x on a
// horizontal line) from the lower end to the upper.
struct TLinePlace {
    int64_t dx = 0, dy = 0;
    __int128 offset = 0;
    int32_t from = 0, to = 0;

    bool SameLine(const TLinePlace& other) const { return dx == other.dx && dy == other.dy && offset == other.offset; }
};

bool LineOrder(const TLinePlace& p, const TLinePlace& q) {
    if (p.dy != q.dy) return p.dy < q.dy;
    if (p.dx != q.dx) return p.dx < q.dx;
    if (p.offset != q.offset) return p.offset < q.offset;
    return p.from < q.from;
}

// A segment that may share its line with others: its line's hash, where it starts along
// the line, and its number.
struct TLineKey {
    uint64_t hash = 0;
    int32_t from = 0;
    uint32_t place = 0;
};

constexpr uint32_t kKept = UINT32_MAX;

// An end of a segment on a shared line: its place along the line, and what passing it
// changes in the weight and in the number of segments over the line.
struct TLineEnd {
    int32_t at = 0;
    Point point;
    int64_t weight = 0;
    int32_t cover = 0;
};

// A hash of a segment's line, the same for every segment of the line; seeded for the
// process, so that no input can make many lines collide.
uint64_t LineHash(const TLinePlace& place, uint64_t seed) {
    uint64_t h = MixBits(seed ^ uint64_t(place.dx));
    h = MixBits(h ^ uint64_t(place.dy));
    h = MixBits(h ^ uint64_t(place.offset));
    return MixBits(h ^ uint64_t(place.offset >> 64));
}

}  // namespace

TWeightedSweepSegments SplitCollinearOverlaps(const std::vector<TSnapSegment>& segments,
                                              const std::vector<int32_t>& weights, std::pmr::memory_resource* memory) {
    TWeightedSweepSegments result(memory);
    result.segments.reserve(segments.size());
    result.weights.reserve(segments.size());
    std::pmr::vector<TLinePlace> places(memory);
    places.reserve(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const TSnapSegment& s = segments[i];
        if (s.a == s.b) continue;
        const bool forward = SweepBefore(s.a, s.b);
        const TSweepSegment segment = forward ? TSweepSegment{s.a, s.b} : TSweepSegment{s.b, s.a};
        TLinePlace place;
        place.dx = segment.Dx();
        place.dy = segment.Dy();
        const int64_t divisor = std::gcd(place.dx, place.dy);
        place.dx /= divisor;
        place.dy /= divisor;
        place.offset = __int128(place.dx) * segment.lo.y - __int128(place.dy) * segment.lo.x;
        place.from = place.dy != 0 ? segment.lo.y : segment.lo.x;
        place.to = place.dy != 0 ? segment.hi.y : segment.hi.x;
        places.push_back(place);
        result.segments.push_back(segment);
        result.weights.push_back(forward ? weights[i] : -int64_t(weights[i]));
    }

    // The segments whose line another segment's may share, found by a hash table of the
    // lines (open addressing): most segments share no line, and keep their places.
    std::pmr::vector<TLineKey> shared(memory);
    {
        size_t slots = 16;
        while (slots < 2 * places.size()) slots *= 2;
        std::pmr::vector<uint64_t> hashes(slots, 0, memory);
        std::pmr::vector<uint32_t> firstOf(slots, 0, memory);
        std::pmr::vector<bool> listed(places.size(), false, memory);
        const uint64_t seed = ProcessRandomSeed();
        for (uint32_t k = 0; k < places.size(); ++k) {
            const uint64_t hash = LineHash(places[k], seed) | 1;  // 0 marks an empty slot
            size_t slot = hash & (slots - 1);
            while (hashes[slot] != 0 && hashes[slot] != hash) slot = (slot + 1) & (slots - 1);
            if (hashes[slot] == 0) {
                hashes[slot] = hash;
                firstOf[slot] = k;
                continue;
            }
            const uint32_t first = firstOf[slot];
            if (!listed[first]) {
                listed[first] = true;
                shared.push_back({hash, places[first].from, first});
            }
            shared.push_back({hash, places[k].from, k});
        }
    }
    if (shared.empty()) return result;

    // Those segments by line (by hash, then exactly where hashes collide), and along each
    // line by where they start; where segments of a line overlap, the pieces between
    // consecutive ends take the place of the first of them.
    std::sort(shared.begin(), shared.end(), [](const TLineKey& p, const TLineKey& q) {
        return p.hash != q.hash ? p.hash < q.hash : p.from < q.from;
    });
    std::pmr::vector<uint32_t> group(memory);
    std::pmr::vector<uint32_t> replacedBy(result.segments.size(), kKept, memory);
    std::pmr::vector<size_t> groupPieces(memory);  // the first piece of each group, and the end
    std::pmr::vector<TSweepSegment> pieces(memory);
    std::pmr::vector<int64_t> pieceWeights(memory);
    std::pmr::vector<TLineEnd> ends(memory);
    const auto splitGroup = [&](const uint32_t* begin, const uint32_t* end) {
        // Sorted by where they start, each must end before the next starts.
        bool overlap = false;
        int32_t reach = places[*begin].to;
        for (const uint32_t* k = begin + 1; k != end; ++k) {
            overlap = overlap || places[*k].from < reach;
            reach = std::max(reach, places[*k].to);
        }
        if (!overlap) return;
        ends.clear();
        const uint32_t number = uint32_t(groupPieces.size());
        for (const uint32_t* k = begin; k != end; ++k) {
            const TSweepSegment& segment = result.segments[*k];
            const int64_t weight = result.weights[*k];
            ends.push_back({places[*k].from, segment.lo, weight, 1});
            ends.push_back({places[*k].to, segment.hi, -weight, -1});
            replacedBy[*k] = number;
        }
        groupPieces.push_back(pieces.size());
        std::sort(ends.begin(), ends.end(), [](const TLineEnd& e, const TLineEnd& f) { return e.at < f.at; });
        int64_t weight = 0;
        int32_t cover = 0;
        for (size_t k = 0; k < ends.size();) {
            const TLineEnd& at = ends[k];
            for (; k < ends.size() && ends[k].at == at.at; ++k) {
                weight += ends[k].weight;
                cover += ends[k].cover;
            }
            if (cover > 0 && k < ends.size()) {
                pieces.push_back({at.point, ends[k].point});
                pieceWeights.push_back(weight);
            }
        }
    };
    for (size_t first = 0; first < shared.size();) {
        size_t end = first + 1;
        while (end < shared.size() && shared[end].hash == shared[first].hash) ++end;
        group.clear();
        bool oneLine = true;
        for (size_t k = first; k < end; ++k) {
            group.push_back(shared[k].place);
            oneLine = oneLine && places[shared[k].place].SameLine(places[shared[first].place]);
        }
        if (!oneLine) {
            // Lines whose hashes collide: each line's segments together.
            std::sort(group.begin(), group.end(),
                      [&](uint32_t p, uint32_t q) { return LineOrder(places[p], places[q]); });
        }
        for (size_t k = 0; k < group.size();) {
            size_t lineEnd = k + 1;
            while (lineEnd < group.size() && places[group[lineEnd]].SameLine(places[group[k]])) ++lineEnd;
            if (lineEnd - k > 1) splitGroup(group.data() + k, group.data() + lineEnd);
            k = lineEnd;
        }
        first = end;
    }
    if (pieces.empty()) return result;
    groupPieces.push_back(pieces.size());

    // The segments that overlapped none in their places; each group's pieces where its first
    // segment stood.
    TWeightedSweepSegments split(memory);
    split.segments.reserve(result.segments.size() - shared.size() + pieces.size());
    split.weights.reserve(split.segments.capacity());
    std::pmr::vector<bool> placed(groupPieces.size(), false, memory);
    for (size_t k = 0; k < result.segments.size(); ++k) {
        const uint32_t number = replacedBy[k];
        if (number == kKept) {
            split.segments.push_back(result.segments[k]);
            split.weights.push_back(result.weights[k]);
            continue;
        }
        if (placed[number]) continue;
        placed[number] = true;
        split.segments.insert(split.segments.end(), pieces.begin() + ptrdiff_t(groupPieces[number]),
                              pieces.begin() + ptrdiff_t(groupPieces[number + 1]));
        split.weights.insert(split.weights.end(), pieceWeights.begin() + ptrdiff_t(groupPieces[number]),
                             pieceWeights.begin() + ptrdiff_t(groupPieces[number + 1]));
    }
    return split;
}

}  // namespace OrvalisCore
