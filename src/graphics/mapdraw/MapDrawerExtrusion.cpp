// Raised polygons: walls facing the viewer and the roof, queued as faces and drawn back
// to front, shaded by the light.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

// The wall a0, b0, b1, a1 of the edge from a to b (its base, then its top corners): queued
// when it faces the viewer (anticlockwise); its top edge goes to the roof.
void AddWall(MapDrawer& drawer, const OutlinePoint& a, const OutlinePoint& b, const Point (&corners)[4], int32_t key,
             const TVector3& light, Contour& roof, int32_t& largestKey) {
    Contour wall;
    for (const Point& p : corners) wall.AppendPoint(OutlinePoint(p));
    wall.SetClosed(true);
    if (wall.IsAnticlockwise()) {
        largestKey = std::max(largestKey, key);
        drawer.AddExtrudedFace(key, WallShade(double(b.x) - a.x, double(b.y) - a.y, light), std::move(wall));
    }
    if (roof.PointCount() == 0) roof.AppendPoint(OutlinePoint(corners[3]));
    roof.AppendPoint(OutlinePoint(corners[2]));
}

// The roofs go last, above every wall, lit from above.
void AddRoofs(MapDrawer& drawer, std::vector<Contour>& roofs, int32_t largestKey, const TVector3& light) {
    const int32_t key = largestKey == INT32_MAX ? INT32_MAX : largestKey + 1;
    for (Contour& roof : roofs) {
        if (roof.PointCount() >= 3)
            drawer.AddExtrudedFace(key, int32_t(std::clamp(255 * light.z, -1e9, 1e9)), std::move(roof));
    }
}

// Walks the edges of every contour of more than two points, from its last point round and
// repeated points skipped; corners(a, b, wall, key) gives the edge's wall (base a, base b,
// top b, top a) and its key, or false to give the extrusion up, taking its faces back.
// The roofs follow the walls.
template <class Corners>
bool AddWallsAndRoofs(MapDrawer& drawer, std::vector<TExtrudedFace>& faces, const MapObject& object,
                      const TVector3& light, Corners corners) {
    const size_t firstFace = faces.size();
    int32_t largestKey = INT32_MIN;
    std::vector<Contour> roofs;
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        const size_t n = contour.PointCount();
        if (n <= 2) continue;
        Contour roof;
        roof.SetClosed(true);
        OutlinePoint a = contour.Point(n - 1);
        for (size_t k = 0; k < n; ++k) {
            const OutlinePoint b = contour.Point(k);
            if (b.x == a.x && b.y == a.y) continue;
            Point wall[4];
            int32_t key = 0;
            if (!corners(a, b, wall, key)) {
                faces.resize(firstFace);
                return false;
            }
            AddWall(drawer, a, b, wall, key, light, roof, largestKey);
            a = b;
        }
        roofs.push_back(std::move(roof));
    }
    AddRoofs(drawer, roofs, largestKey, light);
    return true;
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
    auto shifted = [](const OutlinePoint& q, const Point& offset, Point& out) {
        const int64_t x = int64_t(q.x) + offset.x, y = int64_t(q.y) + offset.y;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
        out = Point(int32_t(x), int32_t(y));
        return true;
    };
    return AddWallsAndRoofs(*this, iFaces, object, iMap.LightVector(),
                            [&](const OutlinePoint& a, const OutlinePoint& b, Point (&wall)[4], int32_t& key) {
                                if (!shifted(a, baseOffset, wall[0]) || !shifted(b, baseOffset, wall[1]) ||
                                    !shifted(b, topOffset, wall[2]) || !shifted(a, topOffset, wall[3]))
                                    return false;
                                key = std::max(wall[0].y, wall[1].y);
                                return true;
                            });
}

bool MapDrawer::ExtrudeInPerspective(const MapObject& object, double top, double base) {
    const double p = iMap.PixelsPerMeter();
    const double h0 = p * base, h1 = p * top;
    if (!(h1 - h0 >= 1)) return false;
    // Projects a corner (pixels) at a height; false when it cannot be projected or its 1/64
    // pixel position leaves int32.
    auto project = [&](const OutlinePoint& q, double h, Point& out, double& depth) {
        double x = q.x / 64.0, y = q.y / 64.0, z = h;
        if (iTarget.ProjectPoint3D(x, y, z) != 0) return false;
        depth = z;
        return RoundToInt32(x * 64, out.x) && RoundToInt32(y * 64, out.y);
    };
    return AddWallsAndRoofs(*this, iFaces, object, iMap.LightVector(),
                            [&](const OutlinePoint& a, const OutlinePoint& b, Point (&wall)[4], int32_t& key) {
                                double da0, db0, db1, da1;
                                // A top deeper than its base cannot be seen from this camera.
                                return project(a, h0, wall[0], da0) && project(b, h0, wall[1], db0) &&
                                       project(b, h1, wall[2], db1) && project(a, h1, wall[3], da1) &&
                                       da1 <= da0 && db1 <= db0 &&
                                       RoundToInt32(std::trunc(-std::min(da1, db1) * 1048576.0), key);
                            });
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
