#pragma once
// One contour of outline points as a FreeType outline, for the tests that hold our
// walks and strokes against FreeType's.
#include <ft2build.h>
#include FT_OUTLINE_H

#include <vector>

#include "geometry/OutlinePoint.h"

namespace OrvalisTest {

struct FreeTypeOutline {
    explicit FreeTypeOutline(const std::vector<OrvalisCore::OutlinePoint>& points) {
        for (const OrvalisCore::OutlinePoint& p : points) {
            vectors.push_back({p.x, p.y});
            tags.push_back(p.type == 0 ? FT_CURVE_TAG_ON : p.type == 1 ? FT_CURVE_TAG_CONIC : FT_CURVE_TAG_CUBIC);
        }
        end = short(points.size() - 1);
        outline.n_contours = 1;
        outline.n_points = short(points.size());
        outline.points = vectors.data();
        outline.tags = tags.data();
        outline.contours = &end;
    }
    FreeTypeOutline(const FreeTypeOutline&) = delete;
    FreeTypeOutline& operator=(const FreeTypeOutline&) = delete;

    std::vector<FT_Vector> vectors;
    std::vector<char> tags;
    short end = 0;
    FT_Outline outline{};
};

}  // namespace OrvalisTest
