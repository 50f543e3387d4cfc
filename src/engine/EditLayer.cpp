#include "engine/EditLayer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

MWritableMapDataBase& RequireWritable(CMapDataBase& database) {
    MWritableMapDataBase* writable = database.Writable();
    if (!writable) throw Result(ErrorCode::ReadOnlyDataBase);
    return *writable;
}

// Inside the area with its maximum sides excluded.
bool InArea(const Rect& area, int32_t x, int32_t y) {
    return area.minX <= x && x < area.maxX && area.minY <= y && y < area.maxY;
}

// Inserts p at index in the contour, moving the points from there on up by one.
void InsertPoint(Contour& contour, size_t index, const OutlinePoint& p) {
    const size_t n = contour.PointCount();
    contour.SetSize(n + 1);
    OutlinePoint* points = contour.OutlinePointData();
    std::copy_backward(points + index, points + n, points + n + 1);
    points[index] = p;
}

void RemovePoint(Contour& contour, size_t index) {
    const size_t n = contour.PointCount();
    OutlinePoint* points = contour.OutlinePointData();
    std::copy(points + index + 1, points + n, points + index);
    contour.ReduceSize(n - 1);
}

}  // namespace

CEditLayer::CEditLayer(CMapDataBase& database) : iDataBase(&database), iWritable(&RequireWritable(database)) {}

void CEditLayer::SetDataBase(CMapDataBase& database) {
    iWritable = &RequireWritable(database);
    iDataBase = &database;
    iGeometry = Outline();
    iObjectId = 0;
    iKind = 1;
}

void CEditLayer::RequireCurrentObject() const {
    if (iObjectId == 0) throw Result(ErrorCode::NotFound);
}

void CEditLayer::NewObject(int32_t kind, const Point& point, size_t count) {
    iGeometry = Outline();
    Contour& contour = iGeometry.AppendContour();
    // Set point by point: appending would drop the repeated positions.
    contour.SetSize(count);
    for (size_t i = 0; i < count; ++i) contour.SetPoint(i, OutlinePoint(point));
    contour.SetClosed(kind == 2);
    iKind = kind;
    iCurrentContour = 0;
    iCurrentPoint = count - 1;
    // The previous object stays in "edit"; this one is current once it is stored.
    iObjectId = 0;
    uint64_t id = 0;
    iWritable->InsertMapObject(iKind, Text(LayerName), iGeometry, Text(),
                               FeatureInfo::FromValue(FeatureInfo::DefaultValue), id, true);
    iObjectId = id;
}

void CEditLayer::NewLineObject(const Point& point) { NewObject(1, point, 2); }

void CEditLayer::NewPolygonObject(const Point& point) { NewObject(2, point, 3); }

void CEditLayer::Write() {
    iWritable->InsertMapObject(iKind, Text(LayerName), iGeometry, iAttributes, iFeatureInfo, iObjectId, true);
}

void CEditLayer::AddPoint() {
    RequireCurrentObject();
    Contour& contour = CurrentContourRef();
    const OutlinePoint copy = contour.Point(iCurrentPoint);
    InsertPoint(contour, iCurrentPoint + 1, copy);
    ++iCurrentPoint;
}

void CEditLayer::SetCurrentPoint(const Point& point) {
    RequireCurrentObject();
    CurrentContourRef().SetPoint(iCurrentPoint, OutlinePoint(point));
    Write();
}

void CEditLayer::DeleteCurrentPoint() {
    RequireCurrentObject();
    Contour& contour = CurrentContourRef();
    const size_t minimum = iKind == 2 ? 3 : 2;
    if (contour.PointCount() <= minimum) throw Result(ErrorCode::General);
    RemovePoint(contour, iCurrentPoint);
    if (iCurrentPoint > 0) --iCurrentPoint;
    Write();
}

void CEditLayer::DeleteCurrentObject() {
    RequireCurrentObject();
    uint64_t deleted = 0;
    iWritable->DeleteMapObjects(iObjectId, iObjectId, deleted, Text());
    iGeometry = Outline();
    iObjectId = 0;
    iKind = 1;
}

bool CEditLayer::IsStored(uint64_t id) const {
    try {
        return iDataBase->LoadObject(id) != nullptr;
    } catch (const Result& error) {
        if (error.Code() == uint32_t(ErrorCode::NotFound)) return false;
        throw;
    }
}

void CEditLayer::InsertCurrentObject(const MString& layer, uint64_t* id, bool replace) {
    RequireCurrentObject();
    if (layer.IsEmpty() || layer.View() == LayerName) throw Result(ErrorCode::InvalidArgument);
    const uint64_t requested = id ? *id : 0;
    uint64_t stored = requested;
    if (requested == iObjectId) {
        // The caller's identifier is the edited object's own: replacing it moves it out of
        // "edit" in one write, and there is nothing left to delete.
        iWritable->InsertMapObject(iKind, layer, iGeometry, iAttributes, iFeatureInfo, stored, true);
    } else {
        // Without replace the database keeps an object already stored under the caller's
        // identifier and drops the copy; deleting the edited object after that would lose
        // the edit, so such an identifier is refused while nothing is written yet.
        if (requested != 0 && !replace && IsStored(requested)) throw Result(ErrorCode::InvalidArgument);
        // The copy is stored first, so that a failure leaves the edited object where it was.
        iWritable->InsertMapObject(iKind, layer, iGeometry, iAttributes, iFeatureInfo, stored, replace);
        try {
            uint64_t deleted = 0;
            iWritable->DeleteMapObjects(iObjectId, iObjectId, deleted, Text());
        } catch (...) {
            // A copy stored under a new identifier is taken back, so that trying again does
            // not leave two; one that replaced or kept a caller's object stays.
            if (requested == 0 && stored != 0) {
                try {
                    uint64_t deleted = 0;
                    iWritable->DeleteMapObjects(stored, stored, deleted, Text());
                } catch (...) {
                }
            }
            throw;
        }
    }
    if (id) *id = stored;
    iObjectId = 0;
}

void CEditLayer::SetCurrentObjectFeatureInfo(uint32_t featureInfo) {
    RequireCurrentObject();
    iFeatureInfo = FeatureInfo::FromValue(featureInfo);
    Write();
}

void CEditLayer::SetCurrentObjectStringAttribute(const MString& key, const MString& value) {
    RequireCurrentObject();
    iAttributes.SetAttribute(key, value);
    Write();
}

std::pair<double, double> CEditLayer::GetCurrentObjectAreaAndLength() const {
    RequireCurrentObject();
    const std::shared_ptr<Projection>& projection = iDataBase->Projection();
    if (!projection) throw Result(ErrorCode::NoProjection);
    double area = 0, length = 0;
    iGeometry.GetGeodesicAreaAndLength(*projection, &area, &length);
    return {std::fabs(area), length};
}

void CEditLayer::SelectNearestPoint(const Rect& area) {
    std::vector<std::unique_ptr<MapObject>> found;
    iDataBase->FindObjectsInto(Text(LayerName), TClipRegion(area), found);
    const PointFP centre(Midpoint(area.minX, area.maxX), Midpoint(area.minY, area.maxY));

    // The outline nearest to the centre; a polygon counts by its rings, not its inside, so
    // that the point found lies on the outline and a vertex put there keeps the shape.
    const MapObject* best = nullptr;
    double bestDistance = DBL_MAX;
    PointFP bestNearest;
    size_t bestContour = 0;
    double bestPosition = 0;
    for (const std::unique_ptr<MapObject>& object : found) {
        const int32_t kind = int32_t(object->Type());
        if (kind != 1 && kind != 2) continue;
        PointFP nearest;
        size_t contour = 0;
        double position = 0;
        const double distance = object->DistanceFromPoint(centre, &nearest, &contour, nullptr, &position, true);
        if (!(distance < bestDistance)) continue;
        if (!InArea(area, RoundClamped(nearest.x), RoundClamped(nearest.y))) continue;
        best = object.get();
        bestDistance = distance;
        bestNearest = nearest;
        bestContour = contour;
        bestPosition = position;
    }
    if (!best) throw Result(ErrorCode::NotFound);

    iObjectId = best->Id();
    iKind = int32_t(best->Type());
    iAttributes.Set(best->StringAttributes());
    iFeatureInfo = best->GetFeatureInfo();
    iGeometry.Assign(*best);
    iCurrentContour = bestContour;
    Contour& contour = CurrentContourRef();
    const size_t count = contour.PointCount();
    const size_t rounded = size_t(Round64(bestPosition));
    iCurrentPoint = rounded >= count ? 0 : rounded;

    const OutlinePoint vertex = contour.Point(iCurrentPoint);
    if (!InArea(area, vertex.x, vertex.y)) {
        const size_t index = std::min(size_t(std::floor(bestPosition)) + 1, count);
        InsertPoint(contour, index, OutlinePoint(RoundClamped(bestNearest.x), RoundClamped(bestNearest.y)));
        iCurrentPoint = index;
    }
}

}  // namespace OrvalisCore
