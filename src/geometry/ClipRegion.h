#pragma once
// Query regions and contour sets. A TClipRegion is the region a map query searches: its
// bounding rectangle, its outline, and whether it is exactly that rectangle so that
// rectangle tests suffice. A TContourSet carries geometry of doubles in one coordinate
// system, as find parameters and applications hand it over.

#include <concepts>
#include <cstdint>
#include <vector>

#include "base/Rect.h"
#include "geometry/OutlinePoint.h"
#include "geometry/Path.h"

namespace OrvalisCore {

class TClipRegion {
public:
    // The empty region: zero bounds, no outline, exact.
    TClipRegion() = default;
    // Exactly the rectangle, min and max put in order.
    explicit TClipRegion(const Rect& rect);
    // A single rectangular contour stays an exact rectangle; other paths keep their bounds
    // and an outline of at most 256 points where area-threshold reduction allows it. A path
    // with empty bounds gives the empty region.
    explicit TClipRegion(const MPath& path);

    Rect bounds;
    Outline outline;
    bool exact = true;
};

// The units of the points of a contour set.
namespace CoordinateType {
inline constexpr int32_t Degrees = 0;
inline constexpr int32_t DisplayPixels = 1;
inline constexpr int32_t MapUnits = 2;
inline constexpr int32_t MapMetres = 3;
}  // namespace CoordinateType

struct TContourSet {
    std::vector<std::vector<OutlinePointFP>> contours;
    int32_t coordinateType = CoordinateType::MapUnits;
    bool closed = false;

    // One empty contour.
    explicit TContourSet(int32_t aCoordinateType = CoordinateType::MapUnits, bool aClosed = false);
    // The path's points as doubles with their types; empty contours are left out except
    // that the set always ends in one empty contour when the path's last contour is empty
    // (an empty path gives one empty contour).
    TContourSet(const MPath& path, int32_t aCoordinateType, bool aClosed);
    // A closed set of one contour (min x, min y), (min x, max y), (max x, max y),
    // (max x, min y).
    TContourSet(const RectFP& rect, int32_t aCoordinateType);
    // A map object's contours in map units, closed for polygons and arrays (object types 2
    // and 3). Any path with a Type() of those values will do, so that this library need not
    // know map objects.
    template <class Object>
    requires std::derived_from<Object, MPath> && requires(const Object& o) { int32_t(o.Type()); }
    explicit TContourSet(const Object& object)
        : TContourSet(static_cast<const MPath&>(object), CoordinateType::MapUnits,
                      int32_t(object.Type()) == 2 || int32_t(object.Type()) == 3) {}

    // One contour per inner contour, with the set's closed flag, each coordinate rounded
    // half away from zero; Result 17 for a coordinate that does not round into int32. The
    // coordinate type is not looked at.
    Outline ToOutline() const;
};

}  // namespace OrvalisCore
