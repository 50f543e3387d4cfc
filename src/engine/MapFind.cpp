// Finding map objects: the general find and the points or polygons in an area.

#include "base/String.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

// Turns searches given in display, degree or map coordinates into searches of the map's data bases
// in map units. Find converts the clip and the location to outlines through the context and passes
// both on as clip regions. The two area searches convert their contours themselves, wrap the
// outline as a clip in map units and call Find with a null context, so that perspective is applied
// only once.
std::vector<std::unique_ptr<MapObject>> CMap::Find(const TFindParam& param, GraphicsContext* context) const {
    const Outline clip = ContourSetToOutline(param.clip, context, false);
    const Outline location = ContourSetToOutline(param.location, context, false);
    const std::vector<CMapDataBase*> dataBases = iDataSet->Pointers();
    if (dataBases.empty()) return {};
    return CMapDataBaseArray::Find(dataBases, WithLocationInMapUnits(param, location), TClipRegion(clip),
                                   TClipRegion(location));
}

namespace {

// The area as a clip in map units, the condition replaced; every other parameter kept.
TFindParam AreaParam(const Outline& outline, bool closed, const TFindParam* given, const char16_t* condition) {
    TFindParam param = given ? *given : TFindParam();
    param.clip = TContourSet(outline, CoordinateType::MapUnits, closed);
    param.condition = String(Text(condition));
    return param;
}

}  // namespace

std::vector<std::unique_ptr<MapObject>> CMap::FindPointsInPath(const TContourSet& area, GraphicsContext* context,
                                                               const TFindParam* param) const {
    // Only the first contour is looked at: if it has no points, nothing is found, whatever later
    // contours hold.
    if (area.contours.empty() || area.contours.front().empty()) return {};
    const Outline outline = ContourSetToOutline(area, context, false);
    return Find(AreaParam(outline, true, param, u"@=0"), nullptr);
}

std::vector<std::unique_ptr<MapObject>> CMap::FindPolygonsInPath(const TContourSet& area, GraphicsContext* context,
                                                                 const TFindParam* param) const {
    if (area.contours.empty() || area.contours.front().empty()) return {};
    const Outline outline = ContourSetToOutline(area, context, true);
    // The first contour decides for the whole area whether the clip is closed; an outline without
    // contours counts as open.
    const bool closed = outline.ContourCount() > 0 && outline.Contour(0).Closed();
    return Find(AreaParam(outline, closed, param, u"@=2"), nullptr);
}

}  // namespace OrvalisCore
