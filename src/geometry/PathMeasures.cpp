/*
 * Measures paths and derives changed outlines from them: area, centroid, length, distances,
 * containment and rectangle tests, then projection, affine and per-contour edits. The MPath
 * methods read one contour at a time through ContourView and sum the results, keep the smallest,
 * or stop at the first that decides the answer. Area, Centroid and Contains count a contour's
 * closing edge whatever its closed flag, while Length and PointAtDistance leave it out. MPath
 * methods do not change the path and return new outlines; the two projection methods of Outline
 * rewrite their own object, and do so only once every point has converted.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/Geodesic.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "geometry/PathDetail.h"
#include "geometry/Projection.h"

namespace OrvalisCore {

using PathDetail::AsFP;

// Signed sum over the contours, so contours running in opposite directions subtract, as a hole
// does from its outer ring. The square (0,0), (1,0), (1,1), (0,1) gives a sum of 2 and an area of
// +1; reversed it gives -1.
double MPath::Area() const {
    double sum = 0;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        const ContourView c = Contour(i);
        const size_t m = c.PointCount();
        if (m <= 2) continue;
        // Coordinates are taken relative to the last point, which keeps the products small far
        // from the origin. The last point itself becomes (0, 0), so starting previous there makes
        // the first term the closing edge.
        const PointFP last = AsFP(c.Point(m - 1));
        PointFP previous(0, 0);
        for (size_t j = 0; j < m; ++j) {
            const PointFP d = AsFP(c.Point(j)) - last;
            sum += (d.y - previous.y) * (d.x + previous.x);
            previous = d;
        }
    }
    return sum * 0.5;
}

// Area-weighted centre, in which opposite contours subtract as in Area. When the signed areas add
// up to zero, as for a path of lines only, the first point found is returned instead.
PointFP MPath::Centroid() const {
    const size_t n = ContourCount();
    // One origin serves every contour, unlike in Area, because the moments of different contours
    // can be added only in a common frame.
    PointFP origin;
    size_t first = 0;
    for (; first < n; ++first) {
        const ContourView c = Contour(first);
        if (c.PointCount() > 0) {
            origin = AsFP(c.Point(0));
            break;
        }
    }
    double sx = 0, sy = 0, area = 0;
    for (size_t i = first; i < n; ++i) {
        const ContourView c = Contour(i);
        const size_t m = c.PointCount();
        if (m <= 2) continue;
        PointFP previous = AsFP(c.Point(m - 1)) - origin;
        for (size_t j = 0; j < m; ++j) {
            const PointFP p = AsFP(c.Point(j)) - origin;
            const double t = previous.x * p.y - previous.y * p.x;
            sx += (p.x + previous.x) * t;
            sy += (p.y + previous.y) * t;
            area += t;
            previous = p;
        }
    }
    // area holds twice the signed area, so the usual divisor of six areas becomes 3 * area. For
    // the square (0,0), (2,0), (2,2), (0,2), area is 8 and sx is 24, giving x = 24 / 24 = 1.
    if (area == 0) return origin;
    return PointFP(sx / (3 * area) + origin.x, sy / (3 * area) + origin.y);
}

namespace {

// The walk of Length and PointAtDistance: the lines between successive points of every
// contour, closing edges left out. With a point asked for, it stops where the distance is
// reached.
double WalkLength(const MPath& path, double distance, PointFP* point) {
    const double wanted = distance > 0 ? distance : 0;  // NaN counts as 0
    double total = 0;
    if (point) *point = PointFP();
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i) {
        const ContourView c = path.Contour(i);
        const size_t m = c.PointCount();
        if (m == 0) continue;
        // Fallback for a distance beyond the end: if the walk never stops, the last point of the
        // last non-empty contour remains as the answer.
        if (point) *point = AsFP(c.Point(m - 1));
        PointFP start = AsFP(c.Point(0));
        for (size_t j = 1; j < m; ++j) {
            const PointFP end = AsFP(c.Point(j));
            const double r = std::hypot(end.x - start.x, end.y - start.y);
            total += r;
            // The total runs on from one contour to the next, and the gap between them adds
            // nothing. A distance of 0 stops at the first segment and yields its start.
            if (point && wanted <= total) {
                // Guards the division below; this happens when distance 0 is asked for and the
                // first segment has no length.
                if (r == 0) {
                    *point = start;
                } else {
                    // Fraction of this segment still needed. Along (0,0), (3,4), (3,10) with
                    // distance 7, the second segment has r = 6 and total = 11, so f = (6 - 4) / 6
                    // = 1/3 and the point is (3, 6).
                    const double f = (r - (total - wanted)) / r;
                    *point = PointFP(start.x + (end.x - start.x) * f, start.y + (end.y - start.y) * f);
                }
                // The total up to the end of this segment, not the whole length; PointAtDistance
                // ignores it.
                return total;
            }
            start = end;
        }
    }
    return total;
}

// The rectangle's borders count as inside.
bool Outside(const Rect& r, int32_t x, int32_t y) { return x < r.minX || x > r.maxX || y < r.minY || y > r.maxY; }

}  // namespace

// Passing no point keeps the walk from stopping early, so the distance argument has no effect.
double MPath::Length() const { return WalkLength(*this, 0, nullptr); }

PointFP MPath::PointAtDistance(double distance) const {
    PointFP p;
    WalkLength(*this, distance, &p);
    return p;
}

// Searches backwards past empty contours; a path without points gives a default result.
LastPointResult MPath::LastPoint() const {
    for (size_t i = ContourCount(); i-- > 0;) {
        const ContourView c = Contour(i);
        if (const size_t m = c.PointCount()) return {c.Point(m - 1).ToPoint(), true};
    }
    return {};
}

// Upper bound on the distance of any point from (0, 0), found without square roots: a point whose
// coordinates are at most m in size lies within m times the square root of 2.
int32_t MPath::MaxRadius() const {
    int64_t m = 0;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        const ContourView c = Contour(i);
        for (size_t j = 0, k = c.PointCount(); j < k; ++j) {
            const OutlinePoint p = c.Point(j);
            // Widened before abs, since the absolute value of INT32_MIN does not fit in 32 bits.
            m = std::max({m, std::abs(int64_t(p.x)), std::abs(int64_t(p.y))});
        }
    }
    // 1.42 lies just above the square root of 2, and adding 99 rounds up: m = 3 gives (426 + 99) /
    // 100 = 5. Results beyond INT32_MAX are clamped.
    return int32_t(std::min<int64_t>((m * 142 + 99) / 100, INT32_MAX));
}

// Even-odd rule over the whole path: a point inside both an outer ring and a hole toggles twice
// and ends up outside.
bool MPath::Contains(double x, double y) const {
    const size_t n = ContourCount();
    if (n == 0) return false;
    if (n == 1) return PathDetail::ContourContains(Contour(0), x, y);
    bool inside = false;
    for (size_t i = 0; i < n; ++i) inside ^= PathDetail::EvenOddToggles(Contour(i), x, y);
    return inside;
}

// The segment index and position refer to the contour reported in contourIndex. On equal distances
// the earlier contour wins, and the search ends once a distance of 0 is found. The outputs are
// written only when a contour improves on DBL_MAX, so for an empty path the caller's variables
// keep their values.
double MPath::DistanceFromPoint(const PointFP& point, PointFP* nearest, size_t* contourIndex, size_t* segmentIndex,
                                double* position, bool treatClosedAsLines) const {
    double best = DBL_MAX;
    for (size_t i = 0, n = ContourCount(); i < n && best != 0; ++i) {
        PointFP q;
        size_t segment = 0;
        double at = 0;
        const double d = Contour(i).DistanceFromPoint(point, nearest ? &q : nullptr, nullptr, nullptr, &segment,
                                                      position ? &at : nullptr, treatClosedAsLines);
        if (d < best) {
            best = d;
            if (nearest) *nearest = q;
            if (contourIndex) *contourIndex = i;
            if (segmentIndex) *segmentIndex = segment;
            if (position) *position = at;
        }
    }
    return best;
}

// Compares every contour of this path with every contour of the other, keeping the closest pair
// and the relations. If either path has no contours, the distance and the nearest points are
// DBL_MAX and the relation is Apart.
double MPath::DistanceTo(const MPath& other, PointFP* nearestOnThis, PointFP* nearestOnOther, int32_t* relation) const {
    const size_t na = ContourCount(), nb = other.ContourCount();
    auto set = [&](const PointFP& a, const PointFP& b, int32_t r) {
        if (nearestOnThis) *nearestOnThis = a;
        if (nearestOnOther) *nearestOnOther = b;
        if (relation) *relation = r;
    };
    if (na == 0 || nb == 0) {
        set(PointFP(DBL_MAX, DBL_MAX), PointFP(DBL_MAX, DBL_MAX), PathRelation::Apart);
        return DBL_MAX;
    }
    const bool samePath = this == &other;
    // With one contour on each side, the contour relation is already the path relation and needs
    // no combining.
    if (na == 1 && nb == 1) {
        const ContourView a = Contour(0), b = other.Contour(0);
        double d = DBL_MAX;
        PointFP pa, pb;
        const int32_t r =
            PathDetail::ContourRelation(a, b, samePath || PathDetail::SameContour(a, b, a, b), &d, &pa, &pb);
        set(pa, pb, r);
        return d;
    }
    double best = DBL_MAX;
    PointFP bestA(DBL_MAX, DBL_MAX), bestB(DBL_MAX, DBL_MAX);
    // contained[j] records that some contour of this path contains contour j of the other;
    // insideCount counts the contours of this path that lie inside some contour of the other.
    std::vector<bool> contained(nb, false);
    size_t insideCount = 0;
    for (size_t i = 0; i < na; ++i) {
        const ContourView a = Contour(i);
        bool inside = false;
        for (size_t j = 0; j < nb; ++j) {
            const ContourView b = other.Contour(j);
            double d = DBL_MAX;
            PointFP pa, pb;
            // Within one path, equal indexes mean the same contour; otherwise the views are
            // compared.
            const bool same = (samePath && i == j) || PathDetail::SameContour(a, b, a, b);
            const int32_t r = PathDetail::ContourRelation(a, b, same, &d, &pa, &pb);
            // One touching pair settles the result for the whole paths, so the remaining pairs are
            // not examined.
            if (r == PathRelation::Touching) {
                set(pa, pb, PathRelation::Touching);
                return 0;
            }
            if (d < best) {
                best = d;
                bestA = pa;
                bestB = pb;
            }
            if (r == PathRelation::Contains) contained[j] = true;
            if (r == PathRelation::Inside) inside = true;
        }
        if (inside) ++insideCount;
    }
    int32_t r = PathRelation::Apart;
    // Inside needs every contour of this path to be inside one of the other's: with two contours
    // and only one of them inside, insideCount is 1 and the test fails. Contains likewise needs
    // every entry of contained set. If both hold, Inside wins.
    if (insideCount == na)
        r = PathRelation::Inside;
    else if (std::find(contained.begin(), contained.end(), false) == contained.end())
        r = PathRelation::Contains;
    set(bestA, bestB, r);
    return best;
}

PathDistanceInfo MPath::DistanceInfo(const MPath& other) const {
    PathDistanceInfo info;
    info.distance = DistanceTo(other, &info.nearestOnThis, &info.nearestOnOther, &info.relation);
    return info;
}

bool MPath::IntersectsRect(const Rect& r) const {
    for (size_t i = 0, n = ContourCount(); i < n; ++i)
        if (PathDetail::ContourIntersectsRect(Contour(i), r)) return true;
    return false;
}

bool MPath::MayIntersectRect(const Rect& r) const {
    for (size_t i = 0, n = ContourCount(); i < n; ++i)
        if (PathDetail::ContourMayIntersectRect(Contour(i), r)) return true;
    return false;
}

// Moves each side outwards by margin, or inwards when it is negative: with margin 10, a side range
// of 100 to 200 becomes 90 to 210.
bool MPath::MayIntersectRect(const Rect& r, int32_t margin) const {
    auto move = [margin](int32_t v, int32_t extreme, int32_t sign) {
        // A side at the integer limit stands for no bound on that side, so it stays put even when
        // a negative margin would pull it inwards.
        if (v == extreme) return v;
        return SaturateInt32(int64_t(v) + int64_t(sign) * margin);
    };
    const Rect widened(move(r.minX, INT32_MIN, -1), move(r.minY, INT32_MIN, -1), move(r.maxX, INT32_MAX, 1),
                       move(r.maxY, INT32_MAX, 1));
    return MayIntersectRect(widened);
}

bool MPath::IsRect(Rect* rect) const { return ContourCount() == 1 && Contour(0).IsRectangle(rect); }

bool MPath::IsSinglePoint() const { return ContourCount() == 1 && Contour(0).PointCount() == 1; }

// Testing the points is enough, because a rectangle is convex and so holds the straight lines
// between points inside it. A path without points counts as inside.
bool MPath::IsInsideRect(const Rect& r) const {
    if (r == Rect::Everything()) return true;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        const ContourView c = Contour(i);
        for (size_t j = 0, m = c.PointCount(); j < m; ++j) {
            const OutlinePoint p = c.Point(j);
            if (Outside(r, p.x, p.y)) return false;
        }
    }
    return true;
}

// Grows a bounding box point by point and returns as soon as its width or height is larger than
// size; an extent equal to size does not exceed it. A path without points gives false.
bool MPath::ExtentExceeds(int32_t size) const {
    const size_t n = ContourCount();
    bool any = false;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < n; ++i) {
        const ContourView c = Contour(i);
        for (size_t j = 0, m = c.PointCount(); j < m; ++j) {
            const OutlinePoint p = c.Point(j);
            // The first point seeds the box; starting from the zeros above would wrongly include
            // the origin.
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            // The difference of two 32-bit coordinates can need 33 bits, hence the wider
            // subtraction.
            if (int64_t(maxX) - minX > size || int64_t(maxY) - minY > size) return true;
        }
    }
    return false;
}

// Adds up the contours' geodesic results. Either output may be null, but not both; a null one is
// also passed on as null for each contour.
void MPath::GetGeodesicAreaAndLength(const Projection& projection, double* area, double* length) const {
    if (!area && !length) throw Result(ErrorCode::InvalidArgument);
    if (area) *area = 0;
    if (length) *length = 0;
    // Each point is converted as the geodesic walk asks for it, so measuring allocates
    // nothing; the function holds one pointer, which fits in its own storage.
    struct TWalk {
        const Projection& projection;
        ContourView contour;
        size_t next = 0;
        PointFP point;
        // The returned pointer refers to the walk's own point, which the next call overwrites;
        // null marks the end of the contour.
        const PointFP* Next() {
            if (next >= contour.PointCount()) return nullptr;
            projection.MapUnitsToDegrees(AsFP(contour.Point(next++)), point);
            return &point;
        }
    };
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        TWalk walk{projection, Contour(i), 0, PointFP()};
        if (walk.contour.PointCount() <= 1) continue;
        // The lambda captures walk by reference, so it must not be used after this loop pass ends.
        const NextPointFunction points = [&walk]() { return walk.Next(); };
        double a = 0, l = 0;
        GeodesicAreaAndLength(points, !walk.contour.Closed(), area ? &a : nullptr, length ? &l : nullptr);
        if (area) *area += a;
        if (length) *length += l;
    }
}

namespace {

// Converts every point of the outline, all or nothing.
template <class Convert>
void ConvertOutline(Outline& outline, Convert convert) {
    // Works on a copy that is swapped in at the end, so an exception thrown by convert leaves the
    // outline as it was. Only x and y are replaced; whatever else a point carries is kept.
    std::vector<Contour> converted = outline.Contours();
    for (Contour& c : converted) {
        OutlinePoint* p = c.OutlinePointData();
        for (size_t j = 0, m = c.PointCount(); j < m; ++j) {
            const Point q = convert(p[j]);
            p[j].x = q.x;
            p[j].y = q.y;
        }
    }
    outline.Contours().swap(converted);
}

double PowerOfTwo(int32_t n) {
    // 30 is the largest shift whose result still fits in int32_t.
    if (n < 0 || n > 30) throw Result(ErrorCode::InvalidArgument);
    return double(int32_t(1) << n);
}

}  // namespace

// The stored integers are degrees scaled by 2^n: with n = 3, a coordinate of 20 means 2.5 degrees.
// An n outside 0 to 30 throws before any point is touched.
void Outline::DegreesToMapUnits(const Projection& projection, int32_t n) {
    const double scale = PowerOfTwo(n);
    ConvertOutline(*this, [&](const OutlinePoint& p) {
        PointFP map;
        projection.DegreesToMapUnits(PointFP(p.x / scale, p.y / scale), map);
        return Point(RoundChecked(map.x, ErrorCode::ProjectionOverflow),
                     RoundChecked(map.y, ErrorCode::ProjectionOverflow));
    });
}

// The reverse scaling: with n = 3, a result of 2.5 degrees is stored as 20. A larger n keeps finer
// fractions but leaves less room for whole degrees.
void Outline::MapUnitsToDegrees(const Projection& projection, int32_t n) {
    const double scale = PowerOfTwo(n);
    ConvertOutline(*this, [&](const OutlinePoint& p) {
        PointFP degrees;
        projection.MapUnitsToDegrees(PointFP(p.x, p.y), degrees);
        return Point(RoundChecked(degrees.x * scale, ErrorCode::ProjectionOverflow),
                     RoundChecked(degrees.y * scale, ErrorCode::ProjectionOverflow));
    });
}

// Returns a transformed copy without the empty contours, so contour indexes can differ from this
// path's. The first non-zero code from the transformer ends the work, is stored in error and
// yields an empty outline instead of a partial one.
Outline MPath::TransformPoints(int32_t& error, MPointTransformer& transformer, int32_t fractionalBits) const {
    error = 0;
    Outline out;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        const ContourView c = Contour(i);
        if (c.PointCount() == 0) continue;
        // The type is qualified because inside MPath the plain name Contour finds the member
        // function.
        OrvalisCore::Contour& copy = out.AppendContour();
        copy.SetClosed(c.Closed());
        copy.AppendContour(c);
        OutlinePoint* p = copy.OutlinePointData();
        for (size_t j = 0, m = copy.PointCount(); j < m; ++j) {
            Point q = p[j].ToPoint();
            if (int32_t code = transformer.Transform(q, fractionalBits)) {
                error = code;
                return Outline();
            }
            p[j].x = q.x;
            p[j].y = q.y;
        }
    }
    return out;
}

// Same copying scheme as TransformPoints, with empty contours dropped, but without an error path;
// the results are rounded back to integer points.
Outline MPath::TransformAffine(const TAffineTransform& m) const {
    Outline out;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        const ContourView c = Contour(i);
        if (c.PointCount() == 0) continue;
        OrvalisCore::Contour& copy = out.AppendContour();
        copy.SetClosed(c.Closed());
        copy.AppendContour(c);
        OutlinePoint* p = copy.OutlinePointData();
        for (size_t j = 0, k = copy.PointCount(); j < k; ++j) {
            Point q = p[j].ToPoint();
            m.TransformRounded(q);
            p[j].x = q.x;
            p[j].y = q.y;
        }
    }
    return out;
}

Outline MPath::RemoveConcavities(double distance, int32_t orientation) const {
    Outline out;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        OrvalisCore::Contour c = Contour(i).RemoveConcavities(distance, orientation);
        // Contours left with no points are dropped.
        if (c.PointCount() != 0) out.Contours().push_back(std::move(c));
    }
    return out;
}

// Both distances are applied to each contour separately, unlike in PointAtDistance, where the
// distance runs on across contours.
Outline MPath::Truncate(double startDistance, double endDistance) const {
    Outline out;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        OrvalisCore::Contour c = Contour(i).Truncate(startDistance, endDistance);
        // Fewer than two points make no line, so such remains are dropped.
        if (c.PointCount() >= 2) out.Contours().push_back(std::move(c));
    }
    return out;
}

}  // namespace OrvalisCore
