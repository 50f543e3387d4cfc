/*
 * Builds KML text full of polygons from a shape and a size n, or from a seed for random ring sets.
 * A switch over the shape makes rings in degrees with small helpers, the layout decides how they
 * are grouped into polygons and placemarks, and one writer turns the result into text with the
 * decimals its shape calls for. Random sets on whole map units are drawn until enough of them have
 * edges that meet, then go through the same writer. Generators get fixed or given seeds, so the
 * order of draws is part of the result. Names and decimals depend on the order of
 * TKmlPolygonShape.
 */
#include "KmlPolygonDocuments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <random>
#include <utility>

namespace OrvalisTest {

namespace {

// A number in [-1, 1) from the generator's next 53 bits: the standard distributions may
// differ between standard libraries.
double Signed(std::mt19937_64& random) { return double(random() >> 11) * 0x1p-52 - 1; }

// A comb in one anticlockwise ring: a band `band` degrees high below bottom from its left
// end to right, and on it n teeth spread evenly over [left, right], each half as wide as its
// share, reaching top with its tip moved by slant along x. With blockLeft below left, a
// block from blockLeft up to top stands on the band, half a tooth's share left of the first
// tooth.
TDegreeRing CombRing(double left, double right, double bottom, double top, size_t teeth, double slant, double blockLeft,
                     double band = 1) {
    // Each tooth takes the left half of its share and the gap the right half: from 0 to 60 with 3
    // teeth a share is 20, and the teeth stand on 0 to 10, 20 to 30 and 40 to 50.
    const double share = (right - left) / double(teeth);
    // A blockLeft equal to left, or right of it, means no block, and callers pass left itself for
    // a plain comb. With a block, blockLeft must also lie left of left - share / 2, the block's
    // right side, or the outline folds over.
    const bool block = blockLeft < left;
    const double start = block ? blockLeft : left;
    TDegreeRing ring;
    ring.reserve(4 * teeth + 5);
    ring.push_back({start, bottom - band});
    ring.push_back({right, bottom - band});
    ring.push_back({right, bottom});
    // Teeth are added from right to left because the ring has just come along the band's lower
    // side and up its right end. The test sees k before it is lowered, so the body gets teeth - 1
    // down to 0 without the unsigned k wrapping inside it.
    for (size_t k = teeth; k-- > 0;) {
        const double x = left + share * double(k);
        ring.push_back({x + share / 2, bottom});
        ring.push_back({x + share / 2 + slant, top});
        ring.push_back({x + slant, top});
        ring.push_back({x, bottom});
    }
    // Without a block the last point is the first tooth's left foot, and the closing edge drops
    // straight down the band's left end. With one, the closing edge runs from the block's top left
    // corner down to the band's lower side.
    if (block) {
        ring.push_back({left - share / 2, bottom});
        ring.push_back({left - share / 2, top});
        ring.push_back({blockLeft, top});
    }
    return ring;
}

// An anticlockwise square of the side with its lower left corner at (lon, lat).
TDegreeRing Square(double lon, double lat, double side) {
    return {{lon, lat}, {lon + side, lat}, {lon + side, lat + side}, {lon, lat + side}};
}

// n small squares one above another from lat 0.5 to 39.5, their left sides spread over
// lon to lon + 18 (by the golden ratio's multiples), so that the distances from them to
// what lies right of them are all alike.
std::vector<TDegreeRing> SquareColumn(double lon, size_t n) {
    // Each square fills the middle half of its share of the height, so neighbours stay half a
    // share apart. With n = 39 the share is 1 and the first square reaches from lat 0.75 to 1.25.
    const double share = 39.0 / double(n);
    std::vector<TDegreeRing> squares;
    squares.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        // The fractional parts of the multiples spread without clustering: k = 0, 1, 2 give 0,
        // 0.618 and 0.236, so left sides at lon, lon + 11.1 and lon + 4.2.
        const double spread = std::fmod(double(k) * std::numbers::phi, 1.0);
        squares.push_back(Square(lon + 18 * spread, 0.5 + share * double(k) + share / 4, share / 2));
    }
    return squares;
}

// The distance between the points of a disc of n points of radius 10.
double DiscSpacing(size_t n) { return 2 * std::numbers::pi * 10 / double(n); }

// A disc of n points round (lon, lat) of radius 10, each point's distance from the centre
// moved by up to `noise` degrees. Where two such discs meet, their rims cross a few times
// whatever n when the noise is a few times the distance between points, and in the square
// of n when it is a fixed share of the radius.
TDegreeRing RoughDisc(double lon, double lat, size_t n, double noise, std::mt19937_64& random) {
    TDegreeRing ring;
    ring.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * double(i) / double(n);
        // One draw per point, and angles stay evenly spaced, so the noise moves points only
        // towards the centre or away from it. Two discs made from one generator get different
        // rims, and swapping the calls would swap them.
        const double radius = 10 + noise * Signed(random);
        ring.push_back({lon + radius * std::cos(angle), lat + radius * std::sin(angle)});
    }
    return ring;
}

// Rings of several parts as the layout asks.
std::vector<TDegreePolygon> Laid(std::vector<TDegreeRing> rings, TKmlRingsLayout layout) {
    std::vector<TDegreePolygon> polygons;
    // In one polygon the first ring becomes the outer boundary and the others inner ones, even
    // where they cross it or lie outside it. The order in which callers add their rings therefore
    // matters.
    if (layout == TKmlRingsLayout::kOnePolygon) {
        polygons.emplace_back(std::move(rings));
        return polygons;
    }
    // As Polygons here; KmlPolygonPlacemarks makes each a placemark.
    polygons.reserve(rings.size());
    for (TDegreeRing& ring : rings) polygons.push_back({std::move(ring)});
    return polygons;
}

// A number in [0, 1) from the generator's next 53 bits.
double Unit(std::mt19937_64& random) { return double(random() >> 11) * 0x1p-53; }

// A whole number from first to last, both included.
int64_t WholeIn(std::mt19937_64& random, int64_t first, int64_t last) {
    // The remainder is used instead of a standard distribution for the same reason as in Signed.
    // From -1 to 1 the divisor is 3, the remainder 0, 1 or 2 and the result -1, 0 or 1. last must
    // not be below first: one below it would make the divisor 0.
    return first + int64_t(random() % uint64_t(last - first + 1));
}

// Where the shapes drawn round one place lie.
constexpr double kCentreLon = 10;
constexpr double kCentreLat = 40;

// An anticlockwise square of the half-side round (lon, lat).
TDegreeRing SquareAround(double lon, double lat, double half) {
    return {{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}};
}

// n points anticlockwise round a circle, the first at the angle `phase` (radians).
TDegreeRing Circle(double lon, double lat, double radius, size_t n, double phase = 0) {
    TDegreeRing ring;
    ring.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double angle = phase + 2 * std::numbers::pi * double(i) / double(n);
        ring.push_back({lon + radius * std::cos(angle), lat + radius * std::sin(angle)});
    }
    return ring;
}

// A ring crossing itself once in the middle of a square of the side with its lower left
// corner at (lon, lat).
TDegreeRing BowTie(double lon, double lat, double side) {
    // The first and third edges are the diagonals that cross. The left half runs anticlockwise and
    // the right half clockwise, so their signed areas cancel out.
    return {{lon, lat}, {lon + side, lat + side}, {lon + side, lat}, {lon, lat + side}};
}

// The ring the other way round.
TDegreeRing Reversed(TDegreeRing ring) {
    std::reverse(ring.begin(), ring.end());
    return ring;
}

// The islands of kIslands: n rings of 50 points round the points of a square grid 0.01
// degree apart, each point 0.003 to 0.0039 degree from its ring's centre; the same rings
// for every shape that holds them.
std::vector<TDegreeRing> Islands(size_t n) {
    // Its own generator, not the caller's, is what keeps the rings the same for each shape that
    // holds them. The radii of the first rings do not depend on n either, but their places do, as
    // n sets the width of the grid.
    std::mt19937_64 random(uint64_t(TKmlPolygonShape::kIslands) + 1);
    const size_t side = size_t(std::ceil(std::sqrt(double(n))));
    std::vector<TDegreeRing> islands;
    islands.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Islands fill the grid row by row: with n = 10 the side is 4, and island 9 stands in
        // column 1 of row 2. Centres 0.01 apart and radii below 0.0039 leave more than 0.002
        // between neighbours, so islands do not meet.
        const double lon = kCentreLon + 0.01 * double(i % side);
        const double lat = kCentreLat + 0.01 * double(i / side);
        TDegreeRing ring;
        ring.reserve(50);
        for (size_t j = 0; j < 50; ++j) {
            const double radius = 0.003 * (1 + 0.3 * Unit(random));
            const double angle = 2 * std::numbers::pi * double(j) / 50;
            ring.push_back({lon + radius * std::cos(angle), lat + radius * std::sin(angle)});
        }
        islands.push_back(std::move(ring));
    }
    return islands;
}

// The comb of kCombWithTouchingHole and kShiftedCombs, its band's lower left corner moved
// by (dLon, dLat).
TDegreeRing ThinComb(size_t teeth, double dLon, double dLat) {
    const double left = kCentreLon + dLon;
    const double bottom = kCentreLat + dLat;
    // A tooth is 1e-5 wide and so is the gap after it, whatever the number of teeth: more teeth
    // make this comb wider, where the other combs get thinner teeth. 1000 teeth take 0.02 degree.
    // Passing left as blockLeft leaves out the block.
    return CombRing(left, left + double(teeth) * 2e-5, bottom, bottom + 0.1, teeth, 0, left, 0.001);
}

// The map unit (a whole number) nearest below the degree on the equirectangular map.
int64_t MapUnitBelow(double degrees) { return int64_t(degrees * kMapUnitsPerDegree); }

// Both coordinates are divided by the same factor, so a step of one unit is as long in degrees
// along either axis, and lines on the grid keep their slopes.
TDegreePoint MapUnitPoint(int64_t x, int64_t y) {
    return {double(x) / kMapUnitsPerDegree, double(y) / kMapUnitsPerDegree};
}

// A ring on the grid of map units, without repeated points.
using TUnitRing = std::vector<std::array<int64_t, 2>>;

// Whether two edges of the rings meet anywhere but where one follows the other in its ring.
// Each pair once: the sets are small.
bool UnitRingsMeet(const std::vector<TUnitRing>& rings) {
    using TUnitPoint = std::array<int64_t, 2>;
    // Twice the signed area of the triangle a, b, c: positive if c lies left of the way from a to
    // b, 0 if the three are in line. For (0,0), (4,0), (0,2) it is 8. Whole numbers make it exact
    // as long as it fits 64 bits; points up to 8 * step apart along each axis keep it so for steps
    // below 2^28.
    const auto turn = [](const TUnitPoint& a, const TUnitPoint& b, const TUnitPoint& c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    // Tests only the box round a and b. It means that p lies on the edge just when turn has
    // already given 0 for the three points, so it is used together with that.
    const auto within = [](const TUnitPoint& a, const TUnitPoint& b, const TUnitPoint& p) {
        return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= p[1] &&
               p[1] <= std::max(a[1], b[1]);
    };
    struct TEdge {
        TUnitPoint a, b;
        size_t ring, index, count;
    };
    std::vector<TEdge> edges;
    for (size_t k = 0; k < rings.size(); ++k) {
        const size_t m = rings[k].size();
        // The remainder adds the closing edge from the last point back to the first, as the rings
        // do not repeat their first point.
        for (size_t i = 0; i < m; ++i) edges.push_back({rings[k][i], rings[k][(i + 1) % m], k, i, m});
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const TEdge& e = edges[i];
            const TEdge& f = edges[j];
            // Edges that follow one another share a point and would count as touching. They are
            // one apart, or count - 1 apart for the closing edge and the first: 0 and 4 in a ring
            // of five. In a triangle this skips all pairs, so a triangle alone does not meet
            // itself.
            const size_t apart = e.index > f.index ? e.index - f.index : f.index - e.index;
            if (e.ring == f.ring && (apart == 1 || apart == e.count - 1)) continue;
            const int64_t d1 = turn(f.a, f.b, e.a), d2 = turn(f.a, f.b, e.b);
            const int64_t d3 = turn(e.a, e.b, f.a), d4 = turn(e.a, e.b, f.b);
            // A proper crossing: the ends of each edge lie strictly on opposite sides of the
            // other. The tests against 0 are needed because d > 0 alone would put a point on the
            // line together with those on the right.
            const bool cross = d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0 && (d1 > 0) != (d2 > 0) && (d3 > 0) != (d4 > 0);
            // An end of one edge lying on the other, which also finds edges that overlap along one
            // line: there all four turns are 0 and at least one end falls within the other edge.
            const bool touch = (d1 == 0 && within(f.a, f.b, e.a)) || (d2 == 0 && within(f.a, f.b, e.b)) ||
                               (d3 == 0 && within(e.a, e.b, f.a)) || (d4 == 0 && within(e.a, e.b, f.b));
            if (cross || touch) return true;
        }
    }
    return false;
}

// Writes each point as longitude, comma, latitude and a space: (1.5, 2) with 2 decimals becomes
// "1.50,2.00 ". std::to_chars ignores the locale, so the decimal sign is a point everywhere. The
// buffer holds one point; two numbers of degrees with 12 decimals take less than half of it, and
// the results are used without checking for an error, so decimals must stay in proportion.
void AppendRing(std::string& kml, const TDegreeRing& ring, int decimals) {
    kml += "<LinearRing><coordinates>";
    char buffer[96];
    const auto append = [&](const TDegreePoint& p) {
        char* end = std::to_chars(buffer, buffer + sizeof buffer, p.lon, std::chars_format::fixed, decimals).ptr;
        *end++ = ',';
        end = std::to_chars(end, buffer + sizeof buffer, p.lat, std::chars_format::fixed, decimals).ptr;
        *end++ = ' ';
        kml.append(buffer, end);
    };
    for (const TDegreePoint& p : ring) append(p);
    // KML wants a ring's last point to repeat its first, while the rings here are kept open. An
    // empty ring has no first point and gives empty coordinates.
    if (!ring.empty()) append(ring.front());
    kml += "</coordinates></LinearRing>";
}

// Points of the grid of map units from the map unit nearest below (10, 40) degrees, given
// along rows (u across, v up) and turned as the shape asks: onto columns, or sheared onto
// a diagonal (rows become the lines y = x + v) or the other diagonal.
class TAlongGrid {
public:
    explicit TAlongGrid(TKmlPolygonShape shape)
        : iShape(shape), iX0(MapUnitBelow(kCentreLon)), iY0(MapUnitBelow(kCentreLat)) {}

    // For u = 3, v = 1 the offsets from the origin are (1, 3) on columns, (3, 4) on the diagonal,
    // (-3, 4) on the other diagonal and (3, 1) otherwise. The turns are linear, so points of one
    // row stay in line and edges that cross still cross. Columns and the second diagonal also
    // mirror, which turns an anticlockwise ring clockwise.
    TDegreePoint operator()(int64_t u, int64_t v) const {
        switch (iShape) {
            case TKmlPolygonShape::kZigzagAlongColumns:
                return MapUnitPoint(iX0 + v, iY0 + u);
            case TKmlPolygonShape::kZigzagAlongDiagonal:
            case TKmlPolygonShape::kRetracedDiagonal:
                return MapUnitPoint(iX0 + u, iY0 + u + v);
            case TKmlPolygonShape::kZigzagAlongAntiDiagonal:
                return MapUnitPoint(iX0 - u, iY0 + u + v);
            default:
                return MapUnitPoint(iX0 + u, iY0 + v);
        }
    }

private:
    TKmlPolygonShape iShape;
    int64_t iX0, iY0;
};

}  // namespace

// The tables in the order of TKmlPolygonShape.
std::string KmlPolygonShapeName(TKmlPolygonShape shape, TKmlRingsLayout layout) {
    // Indexed by the shape's value, so a new shape needs its entry at the same position here and
    // in kCounted. A missing or misplaced entry shifts the names after it or reads past the end.
    static constexpr const char* kNames[] = {"JitteredRing",
                                             "SlantedTeeth",
                                             "IslandsBesideComb",
                                             "HolesBesideComb",
                                             "CombTwice",
                                             "OverlappingDiscs",
                                             "OverlappingSquares",
                                             "CrowdedSquares",
                                             "NestedSquaresAndBowTie",
                                             "NestedSquares",
                                             "NestedCircles",
                                             "CombWithTouchingHole",
                                             "ShiftedCombs",
                                             "ZigzagRoundThePole",
                                             "RingAcrossTheDateLine",
                                             "Star",
                                             "StackedRectangles",
                                             "RandomSquares",
                                             "BowTies",
                                             "SpikedRing",
                                             "TinyTriangles",
                                             "NoisyDiscs",
                                             "BowTieCopies",
                                             "Islands",
                                             "ZigzagAlongRows",
                                             "ZigzagAlongColumns",
                                             "ZigzagAlongDiagonal",
                                             "ZigzagAlongAntiDiagonal",
                                             "RetracedRow",
                                             "RetracedDiagonal",
                                             "TrianglesThroughOneSpot",
                                             "IslandsInFrame",
                                             "IslandsInFrameBesideSquare",
                                             "IslandsInFrameUnderSquare",
                                             "IslandsAndBowTie",
                                             "TrianglesOnOneBaseLine"};
    const std::string name = kNames[size_t(shape)];
    if (layout == TKmlRingsLayout::kOnePolygon) return name + "InOnePolygon";
    return layout == TKmlRingsLayout::kPlacemarks ? name + "AsPlacemarks" : name;
}

// The word for what n counts in the shape, as in "1000 teeth". The view points at a string literal
// and stays valid after the call.
std::string_view KmlPolygonShapeCounted(TKmlPolygonShape shape) {
    static constexpr const char* kCounted[] = {
        "points",     "teeth",   "islands",   "holes",     "teeth",   "points",  "squares", "squares",    "squares",
        "squares",    "circles", "teeth",     "teeth",     "points",  "points",  "points",  "rectangles", "squares",
        "placemarks", "points",  "triangles", "points",    "copies",  "islands", "edges",   "edges",      "edges",
        "edges",      "points",  "points",    "triangles", "islands", "islands", "islands", "islands",    "triangles"};
    return kCounted[size_t(shape)];
}

namespace {

// Goes by position in the enumeration, so a shape's place there also sets its precision. Shapes
// whose points come from MapUnitPoint get 12 decimals.
int KmlPolygonShapeDecimals(TKmlPolygonShape shape) {
    if (shape <= TKmlPolygonShape::kCrowdedSquares) return 7;
    if (shape == TKmlPolygonShape::kTrianglesOnOneBaseLine) return 12;
    // Must come before the last test: these shapes also stand after kZigzagAlongRows and would
    // otherwise get 12.
    if (shape >= TKmlPolygonShape::kIslandsInFrame) return 9;
    return shape == TKmlPolygonShape::kTinyTriangles || shape >= TKmlPolygonShape::kZigzagAlongRows ? 12 : 9;
}

}  // namespace

std::vector<TKmlPolygonPlacemark> KmlPolygonPlacemarks(TKmlPolygonShape shape, size_t n, TKmlRingsLayout layout) {
    // With n at least 1 the divisions by n below are defined, and each shape gives at least one
    // polygon, which KmlPolygonShape relies on when it takes the first placemark.
    n = std::max<size_t>(n, 1);
    // Seeded by the shape alone, so a shape and an n give the same draws on each run. An extra
    // draw, or one in another place, changes the points after it.
    std::mt19937_64 random(uint64_t(shape) + 1);
    std::vector<TDegreePolygon> polygons;
    switch (shape) {
        case TKmlPolygonShape::kJitteredRing: {
            TDegreeRing ring;
            ring.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                // Points may move up to two places along the ring, more than the distance to the
                // next, so the order of angles can turn back: point 5 may land at 6.9 and point 6
                // at 4.1. The radius varies between 9.8 and 10.2.
                const double step = double(i) + 2 * Signed(random);
                const double radius = 10 * (1 + 0.02 * Signed(random));
                const double angle = 2 * std::numbers::pi * step / double(n);
                ring.push_back({50 + radius * std::cos(angle), 20 + radius * std::sin(angle)});
            }
            polygons.push_back({std::move(ring)});
            break;
        }
        case TKmlPolygonShape::kSlantedTeeth:
            // The slant of 30 moves each tip far past its own foot: with 60 teeth the first stands
            // on 0 to 0.5 and ends over 30 to 30.5, so the boxes round many teeth overlap though
            // the teeth do not meet.
            polygons.push_back({CombRing(0, 60, 0, 40, n, 30, 0)});
            break;
        case TKmlPolygonShape::kIslandsBesideComb: {
            polygons.push_back({CombRing(40, 70, 0, 40, n, 0, 40)});
            for (TDegreeRing& island : SquareColumn(0, n)) polygons.push_back({std::move(island)});
            break;
        }
        case TKmlPolygonShape::kHolesBesideComb: {
            // Here the comb has a block from 0 to half a share before 40, which holds the column
            // of holes. For n = 2 the block ends at 32.5 and the rightmost hole at about 22.9.
            TDegreePolygon polygon{CombRing(40, 70, 0, 40, n, 0, 0)};
            for (TDegreeRing& hole : SquareColumn(2, n)) polygon.push_back(std::move(hole));
            polygons.push_back(std::move(polygon));
            break;
        }
        case TKmlPolygonShape::kCombTwice:
            polygons.push_back({CombRing(0, 40, 0, 40, n, 0, 0)});
            // The second polygon is an exact copy, so each edge lies on its twin.
            polygons.push_back(polygons.front());
            break;
        case TKmlPolygonShape::kOverlappingDiscs: {
            std::vector<TDegreeRing> discs;
            // The centres are 10 apart and the radii about 10, so the rims meet. The noise shrinks
            // with the spacing: about 0.25 degree for 1000 points.
            discs.push_back(RoughDisc(30, 20, n, 4 * DiscSpacing(n), random));
            discs.push_back(RoughDisc(40, 20, n, 4 * DiscSpacing(n), random));
            polygons = Laid(std::move(discs), layout);
            break;
        }
        case TKmlPolygonShape::kOverlappingSquares:
        case TKmlPolygonShape::kCrowdedSquares: {
            // Two squares of side s overlap when their corners are less than s apart along
            // both axes: with n corners over a square of side s * sqrt(4 n / k), about k of
            // the others lie so for each.
            constexpr double side = 0.2;
            const double overlaps = shape == TKmlPolygonShape::kOverlappingSquares ? 4 : 64;
            // For n = 100 the span is 2 for 4 overlaps and 0.5 for 64. Check: corners less than
            // 0.2 apart along both axes take (0.4 / 2)^2 of the area, and 100 times that is 4.
            // Near the rim it is fewer.
            const double span = side * std::sqrt(4 * double(n) / overlaps);
            std::vector<TDegreeRing> squares;
            squares.reserve(n);
            for (size_t k = 0; k < n; ++k) {
                const double lon = span * (1 + Signed(random)) / 2;
                const double lat = span * (1 + Signed(random)) / 2 - 40;
                squares.push_back(Square(lon, lat, side));
            }
            polygons = Laid(std::move(squares), layout);
            break;
        }
        case TKmlPolygonShape::kNestedSquaresAndBowTie:
        case TKmlPolygonShape::kNestedSquares: {
            std::vector<TDegreeRing> squares;
            squares.reserve(n + 1);
            // From the largest to the smallest, so that in one polygon the outer boundary comes
            // first: n = 4 gives half-sides 1, 0.75, 0.5 and 0.25.
            for (size_t i = 0; i < n; ++i)
                squares.push_back(SquareAround(kCentreLon, kCentreLat, double(n - i) / double(n)));
            if (shape == TKmlPolygonShape::kNestedSquares) {
                polygons = Laid(std::move(squares), layout);
                break;
            }
            // Half a degree clear of the largest square, whose right side is at +1. This shape is
            // one polygon in each layout, and the bow tie is an inner ring outside its outer one.
            squares.push_back(BowTie(kCentreLon + 1.5, kCentreLat, 0.1));
            polygons.emplace_back(std::move(squares));
            break;
        }
        case TKmlPolygonShape::kNestedCircles: {
            std::vector<TDegreeRing> circles;
            circles.reserve(n);
            for (size_t i = 0; i < n; ++i)
                circles.push_back(Circle(kCentreLon, kCentreLat, double(n - i) / double(n), 32));
            polygons = Laid(std::move(circles), layout);
            break;
        }
        case TKmlPolygonShape::kCombWithTouchingHole: {
            // The triangle's tip at the right foot of the first tooth.
            const TDegreeRing triangle{{kCentreLon + 1e-5, kCentreLat},
                                       {kCentreLon + 1.5e-5, kCentreLat - 0.0005},
                                       {kCentreLon + 0.5e-5, kCentreLat - 0.0005}};
            // The foot is also at +1e-5, half a share from the comb's left end. The rest of the
            // triangle hangs 0.0005 down into the band, which is 0.001 high, so hole and outline
            // share this one point.
            polygons.push_back({ThinComb(n, 0, 0), triangle});
            break;
        }
        case TKmlPolygonShape::kShiftedCombs:
            // The shift is half a share to the right and half the band up. The second comb's teeth
            // fill the gaps of the first, with the left side of each on the right side of a tooth
            // of the first for nearly its whole length.
            polygons = Laid({ThinComb(n, 0, 0), ThinComb(n, 1e-5, 0.0005)}, layout);
            break;
        case TKmlPolygonShape::kZigzagRoundThePole: {
            TDegreeRing ring;
            ring.reserve(n + 2);
            for (size_t i = 0; i < n; ++i)
                ring.push_back({-180 + 360 * double(i) / double(n), 89.9 + 0.09 * Unit(random)});
            // The points go once round from -180 eastwards, then this edge pair leads back over
            // all 360 degrees between 89.95 and 89.97. The zigzag lies between 89.9 and 89.99, so
            // on a flat map the way back can cross it many times.
            ring.push_back({180, 89.95});
            ring.push_back({-180, 89.97});
            polygons.push_back({std::move(ring)});
            break;
        }
        case TKmlPolygonShape::kRingAcrossTheDateLine: {
            TDegreeRing ring;
            ring.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                const double angle = 2 * std::numbers::pi * double(i) / double(n);
                double lon = 180 + std::cos(angle) + 0.01 * Unit(random);
                // Keeps longitudes within -180 to 180: 180.5 becomes -179.5. Neighbouring points
                // on either side of the line are therefore almost 360 apart as numbers.
                if (lon > 180) lon -= 360;
                const double lat = -16 + std::sin(angle) + 0.01 * Unit(random);
                ring.push_back({lon, lat});
            }
            polygons.push_back({std::move(ring)});
            break;
        }
        case TKmlPolygonShape::kStar: {
            // At least 5 keeps k at 1 or more, so the search below ends at the latest at 1, which
            // has no common factor with any n. Starting from 0 it would wrap round.
            n = std::max<size_t>(n, 5);
            size_t k = n / 2 - 1;
            while (std::gcd(n, k) != 1) --k;
            const TDegreeRing corners = Circle(kCentreLon, kCentreLat, 1, n, 0.1);
            TDegreeRing ring;
            ring.reserve(n);
            // As k and n have no common factor, steps of k reach each corner once before returning
            // to the first. For n = 10, k goes from 4 to 3 and the order is 0, 3, 6, 9, 2, 5, 8,
            // 1, 4, 7.
            for (size_t i = 0; i < n; ++i) ring.push_back(corners[i * k % n]);
            polygons.push_back({std::move(ring)});
            break;
        }
        case TKmlPolygonShape::kStackedRectangles: {
            constexpr double s = 1e-4;
            TDegreePolygon polygon;
            polygon.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                // All rectangles stand on one base line, n * s wide, each s further right and a
                // little higher than the last. The left side of each thus crosses the tops of all
                // before it: n = 4 gives 6 such crossings, in general n * (n - 1) / 2.
                const double top = kCentreLat + s * (1 + double(i) / double(n)) * 100;
                polygon.push_back({{kCentreLon + double(i) * s, kCentreLat},
                                   {kCentreLon + double(i + n) * s, kCentreLat},
                                   {kCentreLon + double(i + n) * s, top},
                                   {kCentreLon + double(i) * s, top}});
            }
            polygons.push_back(std::move(polygon));
            break;
        }
        case TKmlPolygonShape::kRandomSquares: {
            std::vector<TDegreeRing> squares;
            squares.reserve(n);
            for (size_t k = 0; k < n; ++k) {
                const double lon = kCentreLon + Unit(random);
                const double lat = kCentreLat + Unit(random);
                // The area stays one degree wide whatever n, so about a quarter of all pairs
                // overlap and their number grows with the square of n.
                squares.push_back(Square(lon, lat, 0.3));
            }
            polygons = Laid(std::move(squares), layout);
            break;
        }
        case TKmlPolygonShape::kBowTies: {
            std::vector<TKmlPolygonPlacemark> placemarks;
            placemarks.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                const TDegreeRing ring =
                    BowTie(kCentreLon + 0.01 * double(i % 500), kCentreLat + 0.01 * double(i / 500), 0.005);
                // A placemark for each bow tie in any layout, which is why this case returns
                // early. They stand 500 to a row, twice their side apart, and do not meet: number
                // 1234 is in column 234 of row 2.
                placemarks.push_back({std::string("b").append(std::to_string(i)), {TDegreePolygon{ring}}});
            }
            return placemarks;
        }
        case TKmlPolygonShape::kSpikedRing: {
            TDegreeRing ring;
            ring.reserve(3 * n + n / 4 + 2);
            const TDegreeRing circle = Circle(kCentreLon, kCentreLat, 1, n);
            for (size_t i = 0; i < n; ++i) {
                const TDegreePoint p = circle[i];
                // Three copies of a point make two edges without length. At each eighth point a
                // spike then goes out to 1.2 times the radius and back along the same line,
                // enclosing nothing; n = 16 gives 52 points.
                ring.insert(ring.end(), 3, p);
                if (i % 8 != 0) continue;
                ring.push_back({kCentreLon + 1.2 * (p.lon - kCentreLon), kCentreLat + 1.2 * (p.lat - kCentreLat)});
                ring.push_back(p);
            }
            polygons.push_back({std::move(ring)});
            break;
        }
        case TKmlPolygonShape::kTinyTriangles: {
            const int64_t x0 = MapUnitBelow(kCentreLon);
            const int64_t y0 = MapUnitBelow(kCentreLat);
            std::vector<TDegreeRing> triangles;
            triangles.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                const int64_t x = x0 + 3 * int64_t(i % 1000);
                const int64_t y = y0 + 3 * int64_t(i / 1000);
                // Triangles start 3 units apart, and the kind decides how they meet their
                // neighbours. Only the last kind draws a width and a height, so the number of
                // draws per triangle varies.
                const double kind = Unit(random);
                if (kind < 0.2) {
                    // Three points in line: a ring without area.
                    triangles.push_back({MapUnitPoint(x, y), MapUnitPoint(x + 1, y + 1), MapUnitPoint(x + 2, y + 2)});
                } else if (kind < 0.5) {
                    // 4 units wide, so it reaches past the next triangle's corner, 3 units on.
                    triangles.push_back({MapUnitPoint(x, y), MapUnitPoint(x + 4, y), MapUnitPoint(x, y + 2)});
                } else {
                    // Legs of 1 to 3 units: with 3 a leg ends exactly at the corner of the next
                    // triangle.
                    const int64_t width = WholeIn(random, 1, 3);
                    const int64_t height = WholeIn(random, 1, 3);
                    triangles.push_back({MapUnitPoint(x, y), MapUnitPoint(x + width, y), MapUnitPoint(x, y + height)});
                }
            }
            polygons = Laid(std::move(triangles), layout);
            break;
        }
        case TKmlPolygonShape::kNoisyDiscs: {
            std::vector<TDegreeRing> discs;
            // The noise stays 0.1 whatever n, so with many points it is far greater than their
            // spacing: 100 times at about 63000 points.
            discs.push_back(RoughDisc(30, 20, n, 0.1, random));
            discs.push_back(RoughDisc(40, 20, n, 0.1, random));
            polygons = Laid(std::move(discs), layout);
            break;
        }
        case TKmlPolygonShape::kBowTieCopies: {
            // All rings are the same, 2 * n of them in total, so each edge is repeated 2 * n times
            // and all the crossings fall on one spot.
            const TDegreePolygon copies(n, BowTie(kCentreLon, kCentreLat, 0.1));
            if (layout == TKmlRingsLayout::kOnePolygon) {
                TDegreePolygon all = copies;
                all.insert(all.end(), copies.begin(), copies.end());
                polygons.push_back(std::move(all));
            } else {
                polygons = {copies, copies};
            }
            break;
        }
        case TKmlPolygonShape::kIslands:
            polygons = Laid(Islands(n), layout);
            break;
        case TKmlPolygonShape::kIslandsInFrame:
        case TKmlPolygonShape::kIslandsInFrameBesideSquare:
        case TKmlPolygonShape::kIslandsInFrameUnderSquare: {
            // The frame's hole reaches 0.01 degree beyond the islands' centres, its outer
            // edge 0.01 further.
            const double side = std::ceil(std::sqrt(double(n)));
            const double lo = -0.01, hi = 0.01 * side, d = 0.01;
            polygons.push_back({Square(kCentreLon + lo - d, kCentreLat + lo - d, hi - lo + 2 * d),
                                Reversed(Square(kCentreLon + lo, kCentreLat + lo, hi - lo))});
            for (TDegreeRing& island : Islands(n)) polygons.push_back({std::move(island)});
            // This square's right side is at -0.02, on the frame's outer edge, so they touch
            // without overlapping.
            if (shape == TKmlPolygonShape::kIslandsInFrameBesideSquare)
                polygons.push_back({Square(kCentreLon + lo - 2 * d, kCentreLat, d)});
            // Half a width further right, from -0.025 to -0.015: it straddles the frame's outer
            // edge but stops short of the hole at -0.01.
            if (shape == TKmlPolygonShape::kIslandsInFrameUnderSquare)
                polygons.push_back({Square(kCentreLon + lo - 1.5 * d, kCentreLat, d)});
            break;
        }
        case TKmlPolygonShape::kIslandsAndBowTie:
            for (TDegreeRing& island : Islands(n)) polygons.push_back({std::move(island)});
            // Clear of the islands, which reach no further than 0.0039 below their first centre,
            // so the one crossing stands apart from them.
            polygons.push_back({BowTie(kCentreLon - 0.02, kCentreLat - 0.02, 0.003)});
            break;
        case TKmlPolygonShape::kZigzagAlongRows:
        case TKmlPolygonShape::kZigzagAlongColumns:
        case TKmlPolygonShape::kZigzagAlongDiagonal:
        case TKmlPolygonShape::kZigzagAlongAntiDiagonal: {
            const TAlongGrid at(shape);
            const int64_t count = int64_t(n);
            TDegreeRing zigzag;
            for (int64_t j = 0; j < count; ++j) {
                // Long edges 2 * n across and one unit up, each one unit left of the last.
                // Swapping the ends for odd j joins them by single steps: n = 3 gives (0,0),
                // (6,1), (5,1), (-1,0), (-2,0), (4,1).
                const TDegreePoint a = at(-j, 0), b = at(2 * count - j, 1);
                zigzag.push_back(j % 2 == 0 ? a : b);
                zigzag.push_back(j % 2 == 0 ? b : a);
            }
            // The u of the zigzag's last point, which is on row 0 for even n and on row 1 for odd:
            // -1 for n = 2, 4 for n = 3. From there the ring goes straight to row -3, then back
            // below to u = 0.
            const int64_t last = count % 2 == 0 ? -(count - 1) : 2 * count - (count - 1);
            zigzag.push_back(at(last, -3));
            zigzag.push_back(at(0, -3));
            // Far beyond the zigzag, whose u ends at 2 * n. In one polygon the second ring there
            // is a bow tie crossing itself, in the other layouts a plain triangle.
            const int64_t far = 10 * count + 100;
            if (layout == TKmlRingsLayout::kOnePolygon) {
                polygons.push_back(
                    {std::move(zigzag), {at(far, far), at(far + 10, far + 10), at(far + 10, far), at(far, far + 10)}});
            } else {
                polygons.push_back({std::move(zigzag)});
                polygons.push_back({{at(far, far), at(far + 10, far), at(far, far + 10)}});
            }
            break;
        }
        case TKmlPolygonShape::kRetracedRow:
        case TKmlPolygonShape::kRetracedDiagonal: {
            const TAlongGrid at(shape);
            const int64_t count = int64_t(n);
            TDegreeRing line;
            // Takes points from both ends towards the middle, all on one line: n = 5 gives 0, 5,
            // 1, 4, 2, 3. The edges lie on one another and the ring has no area; the triangle
            // after it is an inner ring clear of the line.
            for (int64_t j = 0; j < (count + 1) / 2; ++j) {
                line.push_back(at(j, 0));
                line.push_back(at(count - j, 0));
            }
            polygons.push_back({std::move(line), {at(0, 5), at(10, 5), at(0, 15)}});
            break;
        }
        case TKmlPolygonShape::kTrianglesThroughOneSpot: {
            const int64_t x0 = MapUnitBelow(kCentreLon);
            const int64_t y0 = MapUnitBelow(kCentreLat);
            constexpr double reach = 1 << 20;
            std::vector<TDegreeRing> triangles;
            triangles.reserve(n);
            // Up to one unit either way along each axis.
            const auto moved = [&](int64_t x, int64_t y) {
                // Drawn in separate statements, as the order in which arguments of one call are
                // evaluated is not fixed.
                const int64_t dx = WholeIn(random, -1, 1);
                const int64_t dy = WholeIn(random, -1, 1);
                return std::array{x + dx, y + dy};
            };
            for (size_t i = 0; i < n; ++i) {
                // The half step keeps directions strictly between 0 and pi, so no two are the same
                // or opposite. Tip and base lie about 2^20 units on either side of the spot, so
                // these long thin triangles all pass close by it.
                const double angle = std::numbers::pi * (double(i) + 0.5) / double(n);
                const int64_t ux = std::llround(reach * std::cos(angle));
                const int64_t uy = std::llround(reach * std::sin(angle));
                // The base: 2 units across the direction.
                const int64_t bx = std::llround(-2 * std::sin(angle));
                const int64_t by = std::llround(2 * std::cos(angle));
                const auto tip = moved(x0 + ux, y0 + uy);
                const auto base = moved(x0 - ux, y0 - uy);
                triangles.push_back({MapUnitPoint(tip[0], tip[1]), MapUnitPoint(base[0], base[1]),
                                     MapUnitPoint(base[0] + bx, base[1] + by)});
            }
            polygons = Laid(std::move(triangles), layout);
            break;
        }
        case TKmlPolygonShape::kTrianglesOnOneBaseLine: {
            const TAlongGrid at(shape);
            const int64_t count = int64_t(n);
            std::vector<TDegreeRing> triangles;
            triangles.reserve(n + 1);
            // From the largest to the smallest, all sharing the corner (0,0), the base line and
            // the line of their left sides. For n = 2 the tips are at (32,32) and (16,16) over
            // bases of 64 and 32.
            for (int64_t k = count; k >= 1; --k) triangles.push_back({at(0, 0), at(32 * k, 0), at(16 * k, 16 * k)});
            // Within the box round the largest triangle but outside it: its right side is the line
            // u + v = 32 * n, and this corner has u + v = 36 * n.
            const int64_t x = 24 * count, y = 12 * count;
            triangles.push_back({at(x, y), at(x + 16, y), at(x, y + 16)});
            polygons = Laid(std::move(triangles), layout);
            break;
        }
    }
    std::vector<TKmlPolygonPlacemark> placemarks;
    // Applies to all shapes that get here, also those that did not go through Laid. The other
    // layouts give one placemark with all polygons.
    if (layout == TKmlRingsLayout::kPlacemarks) {
        placemarks.reserve(polygons.size());
        for (size_t i = 0; i < polygons.size(); ++i)
            placemarks.push_back({std::string("i").append(std::to_string(i)), {std::move(polygons[i])}});
        return placemarks;
    }
    placemarks.push_back({"polygons", std::move(polygons)});
    return placemarks;
}

std::vector<TDegreePolygon> KmlPolygonShape(TKmlPolygonShape shape, size_t n, TKmlRingsLayout layout) {
    // Takes only the first placemark. With kPlacemarks, and for kBowTies in any layout, that is a
    // single polygon and not the whole shape.
    return std::move(KmlPolygonPlacemarks(shape, n, layout).front().polygons);
}

// Draws sets of 1 to 3 rings on a grid of 9 by 9 points, step units apart, and keeps those whose
// edges meet. A larger count with the same step and seed only adds sets at the end. step must not
// be 0: all points would be one, no ring would remain and the loop would not end.
std::vector<TKmlPolygonPlacemark> RandomMeetingRingSets(int32_t step, uint64_t seed, size_t count) {
    std::mt19937_64 random(seed);
    const int64_t x0 = MapUnitBelow(kCentreLon);
    const int64_t y0 = MapUnitBelow(kCentreLat);
    std::vector<TKmlPolygonPlacemark> placemarks;
    while (placemarks.size() < count) {
        std::vector<TUnitRing> rings;
        const int64_t ringCount = WholeIn(random, 1, 3);
        for (int64_t k = 0; k < ringCount; ++k) {
            TUnitRing ring;
            const int64_t pointCount = WholeIn(random, 3, 6);
            for (int64_t i = 0; i < pointCount; ++i) {
                const int64_t x = x0 + step * WholeIn(random, 0, 8);
                const int64_t y = y0 + step * WholeIn(random, 0, 8);
                // Leaves out a point equal to the one before, and the loop below those equal to
                // the first, so no edge is without length. A point may still return later in the
                // ring, which counts as a meeting.
                if (ring.empty() || ring.back() != std::array{x, y}) ring.push_back({x, y});
            }
            while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
            TUnitRing distinct = ring;
            std::sort(distinct.begin(), distinct.end());
            // Fewer than three different points enclose nothing: A, B, A, B has four points but
            // only two different ones and is dropped. Sorting is done on a copy because the ring's
            // own order is its outline.
            if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() >= 3) rings.push_back(std::move(ring));
        }
        if (rings.empty() || !UnitRingsMeet(rings)) continue;
        TDegreePolygon polygon;
        for (const TUnitRing& ring : rings) {
            TDegreeRing& degrees = polygon.emplace_back();
            for (const auto& [x, y] : ring) degrees.push_back(MapUnitPoint(x, y));
        }
        // Numbered by the sets kept, so rejected draws leave no gaps in the names.
        placemarks.push_back({std::string("set").append(std::to_string(placemarks.size())), {std::move(polygon)}});
    }
    return placemarks;
}

// Within a polygon the first ring is written as the outer boundary and the rest as inner ones.
// Names go in as they are, without escaping, so they must not contain markup characters.
std::string KmlPolygonDocument(const std::vector<TKmlPolygonPlacemark>& placemarks, int decimals) {
    std::string kml = "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>";
    for (size_t p = 0; p < placemarks.size(); ++p) {
        if (p != 0) kml += '\n';
        const std::vector<TDegreePolygon>& polygons = placemarks[p].polygons;
        kml.append("<Placemark><name>").append(placemarks[p].name).append("</name>");
        // A placemark holds one geometry in KML, so several polygons need a MultiGeometry round
        // them, while a single one stands directly in the placemark.
        const bool multi = polygons.size() > 1;
        if (multi) kml += "<MultiGeometry>\n";
        for (const TDegreePolygon& polygon : polygons) {
            kml += "<Polygon>";
            for (size_t i = 0; i < polygon.size(); ++i) {
                kml += i == 0 ? "<outerBoundaryIs>" : "<innerBoundaryIs>";
                AppendRing(kml, polygon[i], decimals);
                kml += i == 0 ? "</outerBoundaryIs>" : "</innerBoundaryIs>";
            }
            kml += "</Polygon>\n";
        }
        if (multi) kml += "</MultiGeometry>";
        kml += "</Placemark>";
    }
    return kml + "</Document></kml>\n";
}

// Writes 7 decimals whatever the polygons are. Shapes that need 9 or 12 keep them only through the
// overload that takes the shape.
std::string KmlPolygonDocument(const std::vector<TDegreePolygon>& polygons) {
    return KmlPolygonDocument({{"polygons", polygons}}, 7);
}

std::string KmlPolygonDocument(TKmlPolygonShape shape, size_t n, TKmlRingsLayout layout) {
    return KmlPolygonDocument(KmlPolygonPlacemarks(shape, n, layout), KmlPolygonShapeDecimals(shape));
}

std::string RandomMeetingRingSetsDocument(int32_t step, uint64_t seed, size_t count) {
    // 12 decimals, as for the other shapes whose points come from MapUnitPoint.
    return KmlPolygonDocument(RandomMeetingRingSets(step, seed, count), 12);
}

}  // namespace OrvalisTest
