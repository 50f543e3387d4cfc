#pragma once
// KML documents of one placemark whose polygons cross, touch or overlap themselves, or lie
// where checks of a polygon's rings do the most work, at a chosen size: the inputs on which
// reading a KML polygon and writing it back must cost about what its points and crossings
// cost. Positions are in degrees, within lon 0 to 90 and lat -41 to 41 (the squares reach
// further beyond 160,000 of them), written with 7 decimals; the same size gives the same
// document in every run and build (a fixed random sequence, turned into doubles by hand).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace OrvalisTest {

struct TDegreePoint {
    double lon = 0;
    double lat = 0;
};
// A ring as KML gives it, without its first point repeated at the end.
using TDegreeRing = std::vector<TDegreePoint>;
// A KML Polygon: its outer ring first, then its inner rings.
using TDegreePolygon = std::vector<TDegreeRing>;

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
};

// How rings of several parts are given where the shape leaves it open (the discs and the
// squares): as separate Polygons of a MultiGeometry, which a reader unites, or as the rings
// of one Polygon (the first its outer ring, the others inner rings crossing it), which a
// reader keeps and fills even-odd.
enum class TKmlRingsLayout { kPolygons, kOnePolygon };

// The shape's name in benchmarks ("InOnePolygon" added for that layout), and what n counts.
std::string KmlPolygonShapeName(TKmlPolygonShape shape, TKmlRingsLayout layout);
std::string_view KmlPolygonShapeCounted(TKmlPolygonShape shape);

// The placemark's Polygons.
std::vector<TDegreePolygon> KmlPolygonShape(TKmlPolygonShape shape, size_t n,
                                            TKmlRingsLayout layout = TKmlRingsLayout::kPolygons);

// A KML document of one placemark of the Polygons: a Polygon, or a MultiGeometry of them
// when there are several. Each ring is written closed, each inner ring in an
// innerBoundaryIs of its own.
std::string KmlPolygonDocument(const std::vector<TDegreePolygon>& polygons);

inline std::string KmlPolygonDocument(TKmlPolygonShape shape, size_t n,
                                      TKmlRingsLayout layout = TKmlRingsLayout::kPolygons) {
    return KmlPolygonDocument(KmlPolygonShape(shape, n, layout));
}

}  // namespace OrvalisTest
