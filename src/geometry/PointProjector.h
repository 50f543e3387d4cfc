#pragma once
// What label placement needs of a view that may show the drawing plane in perspective:
// whether it does, switching that on and off, and points moved between the display and
// the flat plane. Graphics contexts implement it; a plain view leaves points as they are.

#include <cstdint>

#include "base/Point.h"

namespace OrvalisCore {

class MPointProjector {
public:
    virtual ~MPointProjector() = default;

    virtual bool IsPerspective() const { return false; }
    // Returns the previous setting.
    virtual bool EnablePerspective(bool) { return false; }
    // Flat drawing plane to display point, in units with that many fractional bits; a
    // non-zero result is an error code and leaves the point.
    virtual int32_t ProjectPoint(Point2<double>&, int32_t) { return 0; }
    // Display point to flat drawing plane; a non-zero result is an error code (13 for a
    // display point that shows no plane, such as one above the horizon) and leaves the point.
    virtual int32_t UnprojectPoint(Point2<double>&, int32_t) { return 0; }
};

}  // namespace OrvalisCore
