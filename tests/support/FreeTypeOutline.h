#pragma once
// One outline for both FreeType and the engine, header only (the bench programs use it as
// well as the tests): a path as an FT_Outline whose arrays are owned here, and an outline
// that FreeType loaded as a path. FreeType closes every contour, as filling does here.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

#include "geometry/Path.h"

namespace OrvalisTest {

struct TFreeTypeOutline {
    explicit TFreeTypeOutline(const OrvalisCore::MPath& path) {
        using namespace OrvalisCore;
        for (size_t i = 0; i < path.ContourCount(); ++i) {
            ContourView c = path.Contour(i);
            if (c.PointCount() < 2) continue;
            for (size_t j = 0; j < c.PointCount(); ++j) {
                OutlinePoint p = c.Point(j);
                points.push_back({p.x, p.y});
                tags.push_back(p.type == PointType::Quadratic ? FT_CURVE_TAG_CONIC
                               : p.type == PointType::Cubic   ? FT_CURVE_TAG_CUBIC
                                                              : FT_CURVE_TAG_ON);
            }
            ends.push_back(short(points.size() - 1));
        }
        outline.n_points = short(points.size());
        outline.n_contours = short(ends.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = ends.data();
        outline.flags = FT_OUTLINE_NONE;  // non-zero winding
    }
    // Moving keeps the arrays where the outline points.
    TFreeTypeOutline(TFreeTypeOutline&&) = default;
    TFreeTypeOutline(const TFreeTypeOutline&) = delete;
    TFreeTypeOutline& operator=(const TFreeTypeOutline&) = delete;

    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    FT_Outline outline{};
};

// Every contour closed, points moved by offset (26.6).
inline OrvalisCore::Outline OutlineFromFreeType(const FT_Outline& ft, const OrvalisCore::Point& offset) {
    using namespace OrvalisCore;
    Outline o;
    for (int c = 0, first = 0; c < ft.n_contours; first = ft.contours[c++] + 1) {
        Contour& contour = o.AppendContour();
        for (int i = first; i <= ft.contours[c]; ++i) {
            const int tag = FT_CURVE_TAG(ft.tags[i]);
            contour.AppendPoint(OutlinePoint(int32_t(ft.points[i].x) + offset.x, int32_t(ft.points[i].y) + offset.y,
                                             tag == FT_CURVE_TAG_CONIC   ? PointType::Quadratic
                                             : tag == FT_CURVE_TAG_CUBIC ? PointType::Cubic
                                                                         : PointType::OnCurve));
        }
        contour.SetClosed(true);
    }
    return o;
}

}  // namespace OrvalisTest
