// Conversion of points, contour sets and tracks between coordinate types, outlines in map
// units, and the bounds of the view and the map. The arithmetic is the map's; the
// framework checks what callers hand in, chooses the perspective context and reports.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

namespace {

constexpr uint64_t kMaxSigned = uint64_t(std::numeric_limits<int64_t>::max());

void RequireType(int32_t type) {
    if (type < CoordinateType::Degrees || type > CoordinateType::MapMetres) throw Result(ErrorCode::InvalidArgument);
}

void RequireArray(const double* pairs, size_t length) {
    if (length > kMaxSigned || (length >= 2 && !pairs)) throw Result(ErrorCode::InvalidArgument);
}

// Closed polygons given in display pixels, where y runs down, turn the other way in map
// units; reversing their points keeps their winding.
void ReverseContours(Outline& outline) {
    for (Contour& contour : outline.Contours()) {
        OutlinePoint* points = contour.OutlinePointData();
        std::reverse(points, points + contour.PointCount());
    }
}

void Bounds(const PointFP* points, size_t count, double& minX, double& minY, double& maxX, double& maxY) {
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
}

// The corners of a view of that size in display pixels: top left, top right, bottom right,
// bottom left.
std::array<Point2<double>, 4> ViewCorners(double w, double h) {
    return {Point2<double>(0, 0), Point2<double>(w, 0), Point2<double>(w, h), Point2<double>(0, h)};
}

// Whether the display point shows ground that can be drawn: in perspective a point at or
// above the horizon shows none, and nothing lies beyond the 32-bit range of map units.
bool ShowsGround(const CMap& map, GraphicsContext* perspective, const Point2<double>& pixel) {
    double x = pixel.x, y = pixel.y;
    try {
        map.ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits, perspective);
    } catch (const Result&) {
        return false;
    }
    return x >= -2147483648.0 && x <= 2147483647.0 && y >= -2147483648.0 && y <= 2147483647.0;
}

// The last point that shows ground on the way from `shown` (which shows it) to `unshown`
// (which does not); the ground seen along a line of the display ends only once.
Point2<double> WhereGroundEnds(const CMap& map, GraphicsContext* perspective, Point2<double> shown,
                               Point2<double> unshown) {
    for (int step = 0; step < 64; ++step) {
        const Point2<double> middle((shown.x + unshown.x) / 2, (shown.y + unshown.y) / 2);
        if (middle == shown || middle == unshown) break;
        (ShowsGround(map, perspective, middle) ? shown : unshown) = middle;
    }
    return shown;
}

// For each corner of the view, in order, the display points that stand for it in map
// terms. A corner that shows ground stands for itself. In perspective the top of the view
// may show sky: such a corner is moved along the view's edges from the neighbouring
// corners that show ground, to where the ground ends (its side edge first, then its top or
// bottom edge), or along the diagonal from the view's centre when neither shows ground.
// The points of all four cover what the view draws.
std::array<std::vector<Point2<double>>, 4> SeenCorners(const CMap& map, GraphicsContext* perspective) {
    const double w = map.Width(), h = map.Height();
    const std::array<Point2<double>, 4> corners = ViewCorners(w, h);
    std::array<std::vector<Point2<double>>, 4> seen;
    std::array<bool, 4> shows;
    for (size_t i = 0; i < 4; ++i) shows[i] = !perspective || ShowsGround(map, perspective, corners[i]);
    for (size_t i = 0; i < 4; ++i) {
        if (shows[i]) {
            seen[i].push_back(corners[i]);
            continue;
        }
        // The corners sharing the side edge and the top or bottom edge.
        for (const size_t j : {3 - i, i ^ 1})
            if (shows[j]) seen[i].push_back(WhereGroundEnds(map, perspective, corners[j], corners[i]));
        const Point2<double> centre(w / 2, h / 2);
        if (seen[i].empty())
            seen[i].push_back(ShowsGround(map, perspective, centre)
                                  ? WhereGroundEnds(map, perspective, centre, corners[i])
                                  : corners[i]);
    }
    return seen;
}

}  // namespace

uint32_t Framework::ConvertCoords(const WritableCoordSet& coords, int32_t fromType, int32_t toType) const {
    return Guarded([&] {
        RequireType(fromType);
        RequireType(toType);
        RequireCoordSet(coords);
        if (fromType == toType || coords.count == 0) return;
        iMap->ConvertCoords(coords, fromType, toType, ActivePerspectiveContext());
    });
}

uint32_t Framework::ConvertCoords(double* pairs, size_t length, int32_t fromType, int32_t toType) const {
    return Guarded([&] { ConvertCoordsOrThrow(pairs, length, fromType, toType); });
}

uint32_t Framework::ConvertCoords(double& x, double& y, int32_t fromType, int32_t toType) const {
    return Guarded([&] { ConvertCoordsOrThrow(x, y, fromType, toType); });
}

void Framework::ConvertCoordsOrThrow(double* pairs, size_t length, int32_t fromType, int32_t toType) const {
    RequireType(fromType);
    RequireType(toType);
    RequireArray(pairs, length);
    if (fromType == toType || length < 2) return;
    iMap->ConvertCoordArray(pairs, length, fromType, toType, ActivePerspectiveContext());
}

void Framework::ConvertCoordsOrThrow(double& x, double& y, int32_t fromType, int32_t toType) const {
    RequireType(fromType);
    RequireType(toType);
    if (fromType == toType) return;
    iMap->ConvertPoint(x, y, fromType, toType, ActivePerspectiveContext());
}

uint32_t Framework::ConvertGeometryCoords(TContourSet& set, int32_t toType) const {
    return Guarded([&] {
        RequireType(set.coordinateType);
        RequireType(toType);
        if (set.coordinateType == toType) return;
        for (std::vector<OutlinePointFP>& contour : set.contours) {
            if (contour.empty()) continue;
            const WritableCoordSet coords{&contour[0].x, &contour[0].y, sizeof(OutlinePointFP), contour.size()};
            iMap->ConvertCoords(coords, set.coordinateType, toType, ActivePerspectiveContext());
        }
        set.coordinateType = toType;
    });
}

Outline Framework::ContourSetToOutline(const TContourSet& set) const {
    if (set.coordinateType == CoordinateType::MapUnits) return set.ToOutline();
    TContourSet copy = set;
    if (const uint32_t code = ConvertGeometryCoords(copy, CoordinateType::MapUnits)) throw Result(code);
    Outline outline = copy.ToOutline();
    if (set.closed && set.coordinateType == CoordinateType::DisplayPixels) ReverseContours(outline);
    return outline;
}

Outline Framework::TrackGeometryToOutline(const TTrackGeometry& track) const {
    if (track.coordinateType == CoordinateType::MapUnits) return track.ToOutline();
    RequireType(track.coordinateType);
    TTrackGeometry copy = track;
    for (std::vector<TTrackPoint>& contour : copy.contours) {
        if (contour.empty()) continue;
        const WritableCoordSet coords{&contour[0].x, &contour[0].y, sizeof(TTrackPoint), contour.size()};
        if (const uint32_t code = ConvertCoords(coords, track.coordinateType, CoordinateType::MapUnits))
            throw Result(code);
    }
    Outline outline = copy.ToOutline();
    if (track.closed && track.coordinateType == CoordinateType::DisplayPixels) ReverseContours(outline);
    return outline;
}

uint32_t Framework::GetViewCorners(std::array<Point2<double>, 4>& corners, int32_t type) const {
    return Guarded([&] {
        RequireType(type);
        corners = ViewCorners(iMap->Width(), iMap->Height());
        if (type == CoordinateType::DisplayPixels) return;
        CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
        const std::array<std::vector<Point2<double>>, 4> seen = SeenCorners(*iMap, perspective);
        for (size_t i = 0; i < 4; ++i) corners[i] = seen[i].front();
        for (Point2<double>& corner : corners)
            iMap->ConvertPoint(corner.x, corner.y, CoordinateType::DisplayPixels, type, perspective);
    });
}

uint32_t Framework::GetViewBounds(double& minX, double& minY, double& maxX, double& maxY, int32_t type) const {
    return Guarded([&] {
        RequireType(type);
        std::vector<PointFP> points;
        if (type == CoordinateType::DisplayPixels) {
            const std::array<Point2<double>, 4> corners = ViewCorners(iMap->Width(), iMap->Height());
            points.assign(corners.begin(), corners.end());
        } else {
            CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
            for (const std::vector<Point2<double>>& corner : SeenCorners(*iMap, perspective))
                for (Point2<double> p : corner) {
                    iMap->ConvertPoint(p.x, p.y, CoordinateType::DisplayPixels, type, perspective);
                    points.push_back(p);
                }
        }
        Bounds(points.data(), points.size(), minX, minY, maxX, maxY);
    });
}

uint32_t Framework::GetViewBounds(RectFP& bounds, int32_t type) const {
    return GetViewBounds(bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, type);
}

uint32_t Framework::GetMapExtent(double& minX, double& minY, double& maxX, double& maxY, int32_t type) const {
    return Guarded([&] {
        RequireType(type);
        if (type == CoordinateType::Degrees) {
            RectFP extent;
            bool any = false;
            const CMapDataBaseArray& dataSet = iMap->DataSet();
            for (size_t i = 0; i < dataSet.Count(); ++i) {
                const RectFP e = dataSet[i].ExtentInDegrees();
                if (!(e.minX < e.maxX && e.minY < e.maxY)) continue;
                if (!any)
                    extent = e;
                else
                    extent = RectFP(std::min(extent.minX, e.minX), std::min(extent.minY, e.minY),
                                    std::max(extent.maxX, e.maxX), std::max(extent.maxY, e.maxY));
                any = true;
            }
            minX = extent.minX;
            minY = extent.minY;
            maxX = extent.maxX;
            maxY = extent.maxY;
            return;
        }
        const RectFP limits = iMap->ViewLimits();
        double pairs[8] = {limits.minX, limits.minY, limits.maxX, limits.maxY,
                           limits.minX, limits.maxY, limits.maxX, limits.minY};
        if (type != CoordinateType::MapUnits)
            iMap->ConvertCoordArray(pairs, 8, CoordinateType::MapUnits, type, ActivePerspectiveContext());
        const PointFP points[4] = {{pairs[0], pairs[1]}, {pairs[2], pairs[3]}, {pairs[4], pairs[5]}, {pairs[6], pairs[7]}};
        Bounds(points, 4, minX, minY, maxX, maxY);
    });
}

uint32_t Framework::GetMapExtent(RectFP& extent, int32_t type) const {
    return GetMapExtent(extent.minX, extent.minY, extent.maxX, extent.maxY, type);
}

}  // namespace OrvalisCore
