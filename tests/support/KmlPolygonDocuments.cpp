#include "KmlPolygonDocuments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace OrvalisTest {

namespace {

// A number in [-1, 1) from the generator's next 53 bits: the standard distributions may
// differ between standard libraries.
double Signed(std::mt19937_64& random) { return double(random() >> 11) * 0x1p-52 - 1; }

// A comb in one anticlockwise ring: a band 1 degree high below bottom from its left end to
// right, and on it n teeth spread evenly over [left, right], each half as wide as its share,
// reaching top with its tip moved by slant along x. With blockLeft below left, a block from
// blockLeft up to top stands on the band, half a tooth's share left of the first tooth.
TDegreeRing CombRing(double left, double right, double bottom, double top, size_t teeth, double slant,
                     double blockLeft) {
    const double share = (right - left) / double(teeth);
    const bool block = blockLeft < left;
    const double start = block ? blockLeft : left;
    TDegreeRing ring;
    ring.reserve(4 * teeth + 5);
    ring.push_back({start, bottom - 1});
    ring.push_back({right, bottom - 1});
    ring.push_back({right, bottom});
    for (size_t k = teeth; k-- > 0;) {
        const double x = left + share * double(k);
        ring.push_back({x + share / 2, bottom});
        ring.push_back({x + share / 2 + slant, top});
        ring.push_back({x + slant, top});
        ring.push_back({x, bottom});
    }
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
    const double share = 39.0 / double(n);
    std::vector<TDegreeRing> squares;
    squares.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const double spread = std::fmod(double(k) * std::numbers::phi, 1.0);
        squares.push_back(Square(lon + 18 * spread, 0.5 + share * double(k) + share / 4, share / 2));
    }
    return squares;
}

// A disc of n points round (lon, lat) of radius 10, each point's distance from the centre
// moved by up to four times the distance between points: where two such discs meet, their
// rims cross a few times whatever n (a roughness of a fixed share of the radius would make
// crossings in the square of n there).
TDegreeRing RoughDisc(double lon, double lat, size_t n, std::mt19937_64& random) {
    const double spacing = 2 * std::numbers::pi * 10 / double(n);
    TDegreeRing ring;
    ring.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * double(i) / double(n);
        const double radius = 10 + 4 * spacing * Signed(random);
        ring.push_back({lon + radius * std::cos(angle), lat + radius * std::sin(angle)});
    }
    return ring;
}

// Rings of several parts as the layout asks.
std::vector<TDegreePolygon> Laid(std::vector<TDegreeRing> rings, TKmlRingsLayout layout) {
    std::vector<TDegreePolygon> polygons;
    if (layout == TKmlRingsLayout::kOnePolygon) {
        polygons.emplace_back(std::move(rings));
        return polygons;
    }
    polygons.reserve(rings.size());
    for (TDegreeRing& ring : rings) polygons.push_back({std::move(ring)});
    return polygons;
}

void AppendRing(std::string& kml, const TDegreeRing& ring) {
    kml += "<LinearRing><coordinates>";
    char buffer[64];
    const auto append = [&](const TDegreePoint& p) {
        char* end = std::to_chars(buffer, buffer + sizeof buffer, p.lon, std::chars_format::fixed, 7).ptr;
        *end++ = ',';
        end = std::to_chars(end, buffer + sizeof buffer, p.lat, std::chars_format::fixed, 7).ptr;
        *end++ = ' ';
        kml.append(buffer, end);
    };
    for (const TDegreePoint& p : ring) append(p);
    if (!ring.empty()) append(ring.front());
    kml += "</coordinates></LinearRing>";
}

}  // namespace

// Both tables in the order of TKmlPolygonShape.
std::string KmlPolygonShapeName(TKmlPolygonShape shape, TKmlRingsLayout layout) {
    static constexpr const char* kNames[] = {"JitteredRing",       "SlantedTeeth",  "IslandsBesideComb",
                                             "HolesBesideComb",    "CombTwice",     "OverlappingDiscs",
                                             "OverlappingSquares", "CrowdedSquares"};
    const std::string name = kNames[size_t(shape)];
    return layout == TKmlRingsLayout::kOnePolygon ? name + "InOnePolygon" : name;
}

std::string_view KmlPolygonShapeCounted(TKmlPolygonShape shape) {
    static constexpr const char* kCounted[] = {"points", "teeth",  "islands", "holes",
                                               "teeth",  "points", "squares", "squares"};
    return kCounted[size_t(shape)];
}

std::vector<TDegreePolygon> KmlPolygonShape(TKmlPolygonShape shape, size_t n, TKmlRingsLayout layout) {
    n = std::max<size_t>(n, 1);
    std::mt19937_64 random(uint64_t(shape) + 1);
    std::vector<TDegreePolygon> polygons;
    switch (shape) {
        case TKmlPolygonShape::kJitteredRing: {
            TDegreeRing ring;
            ring.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                const double step = double(i) + 2 * Signed(random);
                const double radius = 10 * (1 + 0.02 * Signed(random));
                const double angle = 2 * std::numbers::pi * step / double(n);
                ring.push_back({50 + radius * std::cos(angle), 20 + radius * std::sin(angle)});
            }
            polygons.push_back({std::move(ring)});
            break;
        }
        case TKmlPolygonShape::kSlantedTeeth:
            polygons.push_back({CombRing(0, 60, 0, 40, n, 30, 0)});
            break;
        case TKmlPolygonShape::kIslandsBesideComb: {
            polygons.push_back({CombRing(40, 70, 0, 40, n, 0, 40)});
            for (TDegreeRing& island : SquareColumn(0, n)) polygons.push_back({std::move(island)});
            break;
        }
        case TKmlPolygonShape::kHolesBesideComb: {
            TDegreePolygon polygon{CombRing(40, 70, 0, 40, n, 0, 0)};
            for (TDegreeRing& hole : SquareColumn(2, n)) polygon.push_back(std::move(hole));
            polygons.push_back(std::move(polygon));
            break;
        }
        case TKmlPolygonShape::kCombTwice:
            polygons.push_back({CombRing(0, 40, 0, 40, n, 0, 0)});
            polygons.push_back(polygons.front());
            break;
        case TKmlPolygonShape::kOverlappingDiscs: {
            std::vector<TDegreeRing> discs;
            discs.push_back(RoughDisc(30, 20, n, random));
            discs.push_back(RoughDisc(40, 20, n, random));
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
    }
    return polygons;
}

std::string KmlPolygonDocument(const std::vector<TDegreePolygon>& polygons) {
    std::string kml =
        "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>"
        "<Placemark><name>polygons</name>";
    const bool multi = polygons.size() > 1;
    if (multi) kml += "<MultiGeometry>\n";
    for (const TDegreePolygon& polygon : polygons) {
        kml += "<Polygon>";
        for (size_t i = 0; i < polygon.size(); ++i) {
            kml += i == 0 ? "<outerBoundaryIs>" : "<innerBoundaryIs>";
            AppendRing(kml, polygon[i]);
            kml += i == 0 ? "</outerBoundaryIs>" : "</innerBoundaryIs>";
        }
        kml += "</Polygon>\n";
    }
    if (multi) kml += "</MultiGeometry>";
    return kml + "</Placemark></Document></kml>\n";
}

}  // namespace OrvalisTest
