// Raised polygons: walls facing the viewer and the roof, queued as faces and drawn back
// to front, shaded by the light.

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/GraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

namespace {

// Rounded half away from zero; false when the value does not fit int32.
bool RoundToInt32(double value, int32_t& out) {
    const double r = std::round(value);
    if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) return false;
    out = int32_t(r);
    return true;
}

// 255 x how far the edge's outward normal leans towards the light, at least 0.
int32_t WallShade(double dx, double dy, const TVector3& light) {
    const double length = std::hypot(dx, dy);
    const double shade = length == 0 ? 255 * light.x : 255 * (dy * light.x - dx * light.y) / length;
    return shade > 0 ? int32_t(std::min(shade, 1e9)) : 0;
}

Contour Quad(const Point& a, const Point& b, const Point& c, const Point& d) {
    Contour quad;
    for (const Point& p : {a, b, c, d}) quad.AppendPoint(OutlinePoint(p));
    quad.SetClosed(true);
    return quad;
}

}  // namespace

bool MapDrawer::Extrude(const MapObject& object, double top, double base) {
    if (iTarget.IsPerspective()) return ExtrudeInPerspective(object, top, base);
    const double p = iMap.PixelsPerMeter();
    const TVector3& ev = iMap.HeightVector();
    Point topOffset, baseOffset;
    if (!RoundToInt32(-ev.x * p * top * 64, topOffset.x) || !RoundToInt32(-ev.y * p * top * 64, topOffset.y))
        return false;
    if (base != 0 &&
        (!RoundToInt32(-ev.x * p * base * 64, baseOffset.x) || !RoundToInt32(-ev.y * p * base * 64, baseOffset.y)))
        return false;
    const int64_t wallX = int64_t(topOffset.x) - baseOffset.x, wallY = int64_t(topOffset.y) - baseOffset.y;
    if (std::llabs(wallX) < 32 && std::llabs(wallY) < 32) return false;

    // Corners beyond int32 cannot be drawn; such a polygon is drawn flat.
    auto shifted = [](const OutlinePoint& q, int64_t dx, int64_t dy, Point& out) {
        const int64_t x = q.x + dx, y = q.y + dy;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
        out = Point(int32_t(x), int32_t(y));
        return true;
    };
    const TVector3& light = iMap.LightVector();
    const size_t firstFace = iFaces.size();
    int32_t largestKey = INT32_MIN;
    Outline roof;
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        const size_t n = contour.PointCount();
        if (n <= 2) continue;
        Contour& roofContour = roof.AppendContour();
        roofContour.SetClosed(true);
        OutlinePoint a = contour.Point(n - 1);
        bool firstEdge = true;
        for (size_t k = 0; k < n; ++k) {
            const OutlinePoint b = contour.Point(k);
            if (b.x == a.x && b.y == a.y) continue;
            Point a0, b0, b1, a1, aTop, bTop;
            if (!shifted(a, baseOffset.x, baseOffset.y, a0) || !shifted(b, baseOffset.x, baseOffset.y, b0) ||
                !shifted(b, baseOffset.x + wallX, baseOffset.y + wallY, b1) ||
                !shifted(a, baseOffset.x + wallX, baseOffset.y + wallY, a1) ||
                !shifted(a, topOffset.x, topOffset.y, aTop) || !shifted(b, topOffset.x, topOffset.y, bTop)) {
                iFaces.resize(firstFace);
                return false;
            }
            Contour wall = Quad(a0, b0, b1, a1);
            if (wall.IsAnticlockwise()) {
                const int32_t key = std::max(a0.y, b0.y);
                largestKey = std::max(largestKey, key);
                AddExtrudedFace(key, WallShade(double(b.x) - a.x, double(b.y) - a.y, light), std::move(wall));
            }
            if (firstEdge) roofContour.AppendPoint(OutlinePoint(aTop));
            roofContour.AppendPoint(OutlinePoint(bTop));
            firstEdge = false;
            a = b;
        }
    }
    for (size_t i = 0; i < roof.ContourCount(); ++i) {
        Contour c(roof.Contour(i));
        if (c.PointCount() < 3) continue;
        const int32_t key = largestKey == INT32_MIN ? INT32_MIN : largestKey == INT32_MAX ? INT32_MAX : largestKey + 1;
        AddExtrudedFace(key, int32_t(std::clamp(255 * light.z, -1e9, 1e9)), std::move(c));
    }
    return true;
}

bool MapDrawer::ExtrudeInPerspective(const MapObject& object, double top, double base) {
    const double p = iMap.PixelsPerMeter();
    const double h1 = p * top, h0 = p * base;
    if (!(h1 - h0 >= 1)) return false;
    const TVector3& light = iMap.LightVector();
    const size_t firstFace = iFaces.size();
    int32_t largestKey = INT32_MIN;
    // Projects a corner (pixels) at a height; false when it cannot be projected or its 1/64
    // pixel position leaves int32.
    auto project = [&](const OutlinePoint& q, double h, Point& out, double& depth) {
        double x = q.x / 64.0, y = q.y / 64.0, z = h;
        if (iTarget.ProjectPoint3D(x, y, z) != 0) return false;
        depth = z;
        return RoundToInt32(x * 64, out.x) && RoundToInt32(y * 64, out.y);
    };
    std::vector<Contour> roofs;
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        const size_t n = contour.PointCount();
        if (n <= 2) continue;
        Contour roof;
        roof.SetClosed(true);
        OutlinePoint a = contour.Point(n - 1);
        bool firstEdge = true;
        for (size_t k = 0; k < n; ++k) {
            const OutlinePoint b = contour.Point(k);
            if (b.x == a.x && b.y == a.y) continue;
            Point a0, b0, b1, a1;
            double da0, db0, db1, da1;
            int32_t key = 0;
            if (!project(a, h0, a0, da0) || !project(b, h0, b0, db0) || !project(b, h1, b1, db1) ||
                !project(a, h1, a1, da1) || da1 > da0 || db1 > db0 ||
                !RoundToInt32(std::trunc(-std::min(da1, db1) * 1048576.0), key)) {
                iFaces.resize(firstFace);
                return false;
            }
            Contour wall = Quad(a0, b0, b1, a1);
            if (wall.IsAnticlockwise()) {
                largestKey = std::max(largestKey, key);
                AddExtrudedFace(key, WallShade(double(b.x) - a.x, double(b.y) - a.y, light), std::move(wall));
            }
            if (firstEdge) roof.AppendPoint(OutlinePoint(a1));
            roof.AppendPoint(OutlinePoint(b1));
            firstEdge = false;
            a = b;
        }
        if (roof.PointCount() >= 3) roofs.push_back(std::move(roof));
    }
    const int32_t roofKey = largestKey == INT32_MAX ? INT32_MAX : largestKey + 1;
    for (Contour& roof : roofs)
        AddExtrudedFace(roofKey, int32_t(std::clamp(255 * light.z, -1e9, 1e9)), std::move(roof));
    return true;
}

void MapDrawer::DrawExtrudedFaces(const TObjectStyle& style) {
    std::stable_sort(iFaces.begin(), iFaces.end(),
                     [](const TExtrudedFace& x, const TExtrudedFace& y) { return x.key < y.key; });
    iTarget.EnablePerspective(false);
    const TPaint saved = iTarget.Paint();
    const bool fillVisible = style.fill.IsVisible();
    const bool borderVisible = style.borderWidth != 0 && style.border.IsVisible();
    const TPaint noBorder{0, nullptr};
    if (borderVisible) {
        TStroke stroke;
        stroke.width = style.borderWidth;
        iTarget.SetStroke(stroke);
    }
    for (const TExtrudedFace& face : iFaces) {
        if (fillVisible) {
            TColor colour = style.fill.color;
            colour.Mix(TColor(colour.Value() | 0xFFFFFF), face.shade);
            iTarget.SetColor(colour);
        } else {
            iTarget.SetPaint(noBorder);
        }
        iTarget.FillAndStroke(face.contour, borderVisible ? style.border : noBorder, nullptr);
    }
    iTarget.EnablePerspective(true);
    iTarget.SetPaint(saved);
}

}  // namespace OrvalisCore
