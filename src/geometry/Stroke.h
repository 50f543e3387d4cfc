#pragma once
// The pen that paths are stroked with: width, caps, joins and an optional dash pattern.
// The stroker outlines paths with it, graphics contexts keep one as part of their state.

#include <cstdint>
#include <memory>
#include <vector>

namespace OrvalisCore {

// Alternately dash and gap lengths in pixels, starting with a dash.
using DashArray = std::vector<double>;

struct TStroke {
    enum : int32_t { ButtCap = 0, RoundCap = 1, SquareCap = 2 };
    enum : int32_t { RoundJoin = 0, BevelJoin = 1, MiterJoin = 2 };

    double width = 1;  // pixels
    int32_t lineCap = RoundCap;
    int32_t lineJoin = RoundJoin;
    double miterLimit = 2;
    std::shared_ptr<const DashArray> dashArray;  // none for a solid line
};

}  // namespace OrvalisCore
