#pragma once
// KML documents whose polygons cross, touch, overlap or nest, or lie where checks of a
// polygon's rings do the most work, at a chosen size: the inputs on which reading a KML
// polygon and writing it back must cost about what its points and crossings cost, and be
// read as the union of its Polygons and written as valid polygons of the area the engine
// fills. Positions are in degrees; most shapes lie within lon 0 to 90 and lat -41 to 41
// (the squares reach further beyond 160,000 of them), some round the north pole or across
// the date line; the tiny triangles, the triangles through one spot and the random ring
// sets are drawn on the grid of map units of the equirectangular map of 32 map units a
// metre (kMapUnitsPerDegree). The same size gives the same document in every run and build
// (a fixed random sequence, turned into doubles by hand).

#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace OrvalisTest {

// Map units of a degree on the equirectangular map of the sphere of radius 6,378,137 m at
// 32 map units a metre (kPlateCarreeDefinition with the memory database's units).
inline constexpr double kMapUnitsPerDegree = 32 * 6378137.0 * std::numbers::pi / 180;

struct TDegreePoint {
    double lon = 0;
    double lat = 0;
};
// A ring as KML gives it, without its first point repeated at the end.
using TDegreeRing = std::vector<TDegreePoint>;
// A KML Polygon: its outer ring first, then its inner rings.
using TDegreePolygon = std::vector<TDegreeRing>;

// One placemark of a document: its name and its Polygons (a MultiGeometry of them when
// there are several).
struct TKmlPolygonPlacemark {
    std::string name;
    std::vector<TDegreePolygon> polygons;
};

enum class TKmlPolygonShape {
    // One ring of n points round a circle, each moved by up to two steps along it and 2% of
    // the radius across it: an even-odd area of many small pieces, the ring crossing itself
    // about n / 4 times (GEOS's noding finds 2,176 crossings at 8,000 points).
    kJitteredRing,
    // One comb of n thin teeth, each slanted by half the comb's width, so that the bounds of
    // each tooth's long edges cover those of n / 2 others; no edge meets another.
    kSlantedTeeth,
    // A comb of n upright teeth (lon 40 to 70, lat 0 to 40) and, left of it, n small square
    // islands (separate Polygons) one above another, spread over lon 0 to 18: a ray from
    // each island towards growing x passes every tooth.
    kIslandsBesideComb,
    // One Polygon: a block (lon 0 to 40) with a comb of n upright teeth on its right, and n
    // small square holes in the block one above another, spread over lon 2 to 20, a ray
    // from each passing every tooth.
    kHolesBesideComb,
    // A comb of n upright teeth given twice in one MultiGeometry (every edge on another).
    kCombTwice,
    // Two discs of n points each, overlapping by half, the distance of each point from the
    // centre moved by up to four times the distance between points: the rims cross some
    // tens of times whatever n.
    kOverlappingDiscs,
    // n squares at random places, each overlapping about four others (about 8 crossings a
    // square); the area they are spread over grows with n, so that the crossings per square
    // stay the same.
    kOverlappingSquares,
    // The same with each square overlapping about 64 others (about 115 crossings a square).
    kCrowdedSquares,

    // The shapes below are drawn round (10, 40) unless said otherwise and written with 9
    // decimals (12 for those in map units).

    // One Polygon: n concentric squares of half-sides 1, (n-1)/n, ..., 1/n degree, the
    // largest its outer ring and the others inner rings, and a bow tie of 0.1 degree beside
    // them as one more inner ring: one crossing in a large object whose rings meet nowhere
    // else.
    kNestedSquaresAndBowTie,
    // The same n squares as the Polygons of one MultiGeometry: their union is the largest;
    // nothing crosses, every ring lies inside the next.
    kNestedSquares,
    // n concentric circles of 32 points, radii 1, (n-1)/n, ..., 1/n degree, as the Polygons
    // of one MultiGeometry: their union is the largest; nothing crosses, but the bounds of
    // each edge overlap those of the edges of many other circles.
    kNestedCircles,
    // One Polygon: a comb of n teeth (each 1e-5 degree wide and 0.1 high, on a band 0.001
    // high), and a small triangle in the band as its inner ring, touching the comb at the
    // foot of its first tooth: no crossing.
    kCombWithTouchingHole,
    // A comb of n teeth as kCombWithTouchingHole's and the same comb moved half a tooth
    // right and 0.0005 up, its teeth in the other's gaps, so that the long edges of every
    // tooth lie along the other comb's: as two Polygons of a MultiGeometry (kPolygons), or
    // as the outer and the inner ring of one Polygon (kOnePolygon). One crossing, and
    // touches and shared stretches at every tooth.
    kShiftedCombs,
    // One Polygon: a zigzag ring of n points at random latitudes between 89.9 and 89.99,
    // once round the pole from lon -180 to 180, closed by an edge back at lat 89.95 to
    // 89.97 that the zigzag crosses some 0.4 n times on the map.
    kZigzagRoundThePole,
    // One Polygon: n points round a circle of 1 degree centred on the date line at lat -16,
    // each moved by up to 0.01 degree along both axes (longitudes written 179.x and
    // -179.x): the ring crosses itself in the square of n or faster (8,300 times at 8,000
    // points).
    kRingAcrossTheDateLine,
    // One Polygon: the star polygon {n/k} on a circle of 1 degree, k the largest number
    // below floor(n / 2) prime to n: about n^2 / 2 crossings in n points.
    kStar,
    // One Polygon: n rectangles [10 + i s, 10 + (i + n) s] x [40, 40 + 100 s (1 + i / n)]
    // (s = 1e-4 degree) on one base line, the first the outer ring: about n^2 / 2
    // crossings, and all the rings' bottom edges along one line.
    kStackedRectangles,
    // n squares of side 0.3 degree at random places in a box of 1 degree, as the Polygons
    // of one MultiGeometry: about n^2 / 4 crossings.
    kRandomSquares,
    // n placemarks, each a bow tie of 0.005 degree (a ring crossing itself once), 500 to a
    // row 0.01 degree apart.
    kBowTies,
    // One Polygon: a circle of n points, each given three times, with a spike out to 1.2
    // times the radius and back at every 8th point: edges that turn back along their own
    // line, and no other meeting.
    kSpikedRing,
    // n triangles of 1 to 3 map units as the Polygons of one MultiGeometry, 3 map units
    // apart, 1,000 to a row: a fifth with their three points on a line, three tenths
    // reaching into the next.
    kTinyTriangles,
    // Two discs of n points each, overlapping by half (as kOverlappingDiscs), the distance
    // of each point from the centre moved by up to 1% of the radius: the rims cross a few
    // hundred times (524 at 16,000 points), and the bounds of each edge overlap those of
    // some n / 1,500 other edges.
    kNoisyDiscs,
    // Two identical Polygons of one MultiGeometry, each n copies of one bow tie of 0.1
    // degree (its outer ring and n - 1 inner rings): each alone fills the bow tie when n is
    // odd, and so does their union.
    kBowTieCopies,
    // n rings of 50 points round the points of a square grid 0.01 degree apart (ceil(sqrt n)
    // to a row, from (10, 40)), each point 0.003 to 0.0039 degree from its ring's centre:
    // rings that neither meet nor nest, as the Polygons of one MultiGeometry (a country and
    // its islands), or each a placemark of its own (kPlacemarks: what reading them costs
    // without a union).
    kIslands,

    // The shapes below are drawn in map units from the map unit nearest below (10, 40)
    // degrees, along rows of the grid or turned onto columns or diagonals.

    // A zigzag ring of n long parallel edges whose ends lie on two rows one map unit apart
    // ((-j, 0) and (2n - j, 1), joined along the rows), closed three units below, so that
    // every long edge passes the unit squares of the other edges' ends and meets none; with
    // a triangle of 10 units far away as a second Polygon of a MultiGeometry (kPolygons), or
    // a bow tie there as its inner ring (kOnePolygon).
    kZigzagAlongRows,
    // The same zigzag along columns ((0, -j) and (1, 2n - j)): each long edge passes the
    // squares of the others' ends in rows where it has no end of its own.
    kZigzagAlongColumns,
    // The same zigzag along a diagonal ((-j, -j) and (2n - j, 2n - j + 1)).
    kZigzagAlongDiagonal,
    // The same along the other diagonal, the long edges leaning left ((j, -j) and
    // (j - 2n, 2n - j + 1)).
    kZigzagAlongAntiDiagonal,
    // One Polygon: a ring of n points running back and forth along a row (0, n, 1, n - 1,
    // ...), each edge lying along all the others, and a triangle of 10 units beside it as its
    // inner ring.
    kRetracedRow,
    // The same along a diagonal.
    kRetracedDiagonal,
    // n thin triangles as the Polygons of one MultiGeometry, each from a point 2^20 map
    // units from the centre (the map unit nearest below (10, 40)) to a base of 2 units as far
    // on the other side, their directions spread over a half turn, each point moved by up to
    // one unit either way at random: every long edge passes within two units of the
    // centre along each axis, so the long edges of every two triangles cross (about 2 n^2
    // crossings, some through one point), most of them in the few unit squares round the
    // centre, the rest out along the edges of nearly the same direction.
    kTrianglesThroughOneSpot,

    // The shapes below are drawn in degrees, with 9 decimals: kIslands's n islands (the
    // same rings) with more.

    // The islands in the hole of a square frame round them all, 0.01 degree wide, as the
    // Polygons of one MultiGeometry: nothing meets.
    kIslandsInFrame,
    // The same and a small square outside the frame sharing part of its outer edge: the
    // frame and the square meet, and their union's rings take theirs' place.
    kIslandsInFrameBesideSquare,
    // The same with the small square overlapping the frame's outer edge.
    kIslandsInFrameUnderSquare,
    // The islands and a small bow tie below and left of them all, apart: the bow tie crosses
    // itself, and the writer's even-odd area takes it alone through the arrangement.
    kIslandsAndBowTie,

    // n triangles in map units, the largest first, on one base line from one corner: the k-th
    // (k from 1) from (0, 0) to (32 k, 0) to (16 k, 16 k), so that their bases run along one
    // another, as do their sides from the corner; and a triangle of 16 units apart from them,
    // right of the largest one's apex, within its bounds.
    kTrianglesOnOneBaseLine,
};

// How rings of several parts are given where the shape leaves it open (the discs, the
// squares, the nested squares and circles, the shifted combs, the triangles, the bow-tie
// copies and the islands): as separate Polygons of a MultiGeometry, which a reader unites,
// as the rings of one Polygon (the first its outer ring, the others inner rings), which a
// reader keeps and fills even-odd, or as one placemark of one Polygon each, named "i0",
// "i1", ...
enum class TKmlRingsLayout { kPolygons, kOnePolygon, kPlacemarks };

// The shape's name in benchmarks ("InOnePolygon" or "AsPlacemarks" added for those
// layouts), and what n counts.
std::string KmlPolygonShapeName(TKmlPolygonShape shape, TKmlRingsLayout layout);
std::string_view KmlPolygonShapeCounted(TKmlPolygonShape shape);

// The document's placemarks: one named "polygons", or n named "b0", "b1", ... for the bow
// ties, or one for each Polygon in the kPlacemarks layout.
std::vector<TKmlPolygonPlacemark> KmlPolygonPlacemarks(TKmlPolygonShape shape, size_t n,
                                                       TKmlRingsLayout layout = TKmlRingsLayout::kPolygons);

// The Polygons of the shape's first placemark (its only one but for the bow ties).
std::vector<TDegreePolygon> KmlPolygonShape(TKmlPolygonShape shape, size_t n,
                                            TKmlRingsLayout layout = TKmlRingsLayout::kPolygons);

// Sets of 1 to 3 rings of 3 to 6 points at random on a grid of 9 x 9 points `step` map
// units apart (the grid's corner at the map unit nearest below (10, 40) degrees), each ring
// without repeated points and of at least three distinct points, kept only where two edges
// of the set meet other than where one follows the other in its ring (a crossing, a touch,
// an edge along another): `count` placemarks named "set0", "set1", ..., each one Polygon,
// its first ring the outer one. The same step and seed give the same sets in every build.
std::vector<TKmlPolygonPlacemark> RandomMeetingRingSets(int32_t step, uint64_t seed, size_t count = 400);

// A KML document of the placemarks, each ring written closed with the given decimals, each
// inner ring in an innerBoundaryIs of its own, a placemark of several Polygons as a
// MultiGeometry.
std::string KmlPolygonDocument(const std::vector<TKmlPolygonPlacemark>& placemarks, int decimals);

// A KML document of one placemark named "polygons" of the Polygons, with 7 decimals.
std::string KmlPolygonDocument(const std::vector<TDegreePolygon>& polygons);

// The shape's document, with the decimals its size of detail needs (7 for the shapes up to
// kCrowdedSquares, 12 for those in map units, 9 for the others).
std::string KmlPolygonDocument(TKmlPolygonShape shape, size_t n, TKmlRingsLayout layout = TKmlRingsLayout::kPolygons);

// The document of RandomMeetingRingSets, with 12 decimals.
std::string RandomMeetingRingSetsDocument(int32_t step, uint64_t seed, size_t count = 400);

}  // namespace OrvalisTest
