// Interactive editing of one line or polygon through the edit layer, with positions in
// display pixels. Each operation that changes the edited object marks the map for drawing
// and tells of a dynamic-data change.

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "engine/EditLayer.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

namespace {

constexpr double kMillimetresPerInch = 25.4;

}  // namespace

// The layer is made at first use, over the default writable database that handle 0 names.
// Operations fetch it through here each time instead of keeping the reference, so the check for an
// unloaded database comes before every use.
CEditLayer& Framework::Editor() {
    if (!iEditLayer) {
        iEditLayer = std::make_unique<CEditLayer>(*iMapDataSet->MapDataBase(0, false));
        iEditLayerHandle = iMapDataSet->MemoryMapHandle();
    }
    RebindEditLayerIfUnloaded();
    return *iEditLayer;
}

// The observers are told only after the change has returned. If it throws, they hear nothing and
// the caller gets the code. Editor() is called inside Guarded because making the layer can fail as
// well.
uint32_t Framework::Edited(const std::function<void(CEditLayer&)>& change) {
    return Guarded([&] {
        change(Editor());
        Changed(&MFrameworkObserver::OnDynamicDataChange);
    });
}

// Both checks come before the layer is touched, so a refused handle leaves editing on the database
// it had. The edited object itself isn't changed, so no dynamic-data change is told.
uint32_t Framework::EditSetMap(uint32_t mapHandle) {
    return Guarded([&] {
        CMapDataBase* dataBase = iMapDataSet->MapDataBase(mapHandle, true);
        if (!dataBase) throw Result(ErrorCode::InvalidArgument);
        if (!dataBase->Writable()) throw Result(ErrorCode::ReadOnlyDataBase);
        Editor().SetDataBase(*dataBase);
        iEditLayerHandle = dataBase->Handle();
    });
}

// The position is converted inside the function, so a conversion that throws is returned as a code
// and no line is started.
uint32_t Framework::EditStartLine(double x, double y) {
    return Edited([&](CEditLayer& editor) { editor.NewLineObject(MapPointOf(x, y, CoordinateType::DisplayPixels)); });
}

uint32_t Framework::EditStartPolygon(double x, double y) {
    return Edited(
        [&](CEditLayer& editor) { editor.NewPolygonObject(MapPointOf(x, y, CoordinateType::DisplayPixels)); });
}

// No position is passed: the editor keeps the current point itself, and EditMovePoint is what
// gives that point a position.
uint32_t Framework::EditAppendPoint() {
    return Edited([](CEditLayer& editor) { editor.AddPoint(); });
}

uint32_t Framework::EditMovePoint(double x, double y) {
    return Edited([&](CEditLayer& editor) { editor.SetCurrentPoint(MapPointOf(x, y, CoordinateType::DisplayPixels)); });
}

uint32_t Framework::EditDeletePoint() {
    return Edited([](CEditLayer& editor) { editor.DeleteCurrentPoint(); });
}

uint32_t Framework::EditSelectNearestPoint(double x, double y, double radiusMillimetres) {
    return Edited([&](CEditLayer& editor) {
        // ConvertPoint overwrites its arguments, and x and y are still needed in pixels for the
        // edge point below.
        double mapX = x;
        double mapY = y;
        GraphicsContext* perspective = ActivePerspectiveContext();
        iMap->ConvertPoint(mapX, mapY, CoordinateType::DisplayPixels, CoordinateType::MapUnits, perspective);
        // The radius in display pixels at the map's resolution, then in map units at the
        // present scale, measured from the point along the display's x axis.
        const double radius = std::max(radiusMillimetres, 0.5);
        // 72 divided by the pixel size is the number of pixels per inch. With a pixel size of 0.75
        // that is 96, so a radius of 5 mm becomes 5 * 96 / 25.4, about 18.9 pixels.
        double edgeX = x + radius * (72 / iMap->PixelSize()) / kMillimetresPerInch;
        double edgeY = y;
        iMap->ConvertPoint(edgeX, edgeY, CoordinateType::DisplayPixels, CoordinateType::MapUnits, perspective);
        // On a turned map the display's x axis runs aslant in map units, so both differences
        // count: 30 and 40 give 50.
        const double half = std::hypot(edgeX - mapX, edgeY - mapY);
        // The area is a square around the point, not a circle. Near the end of the coordinate
        // range a side may not fit an integer, and that fails as an invalid argument instead of
        // wrapping round.
        const Rect area(RoundChecked(mapX - half, ErrorCode::InvalidArgument),
                        RoundChecked(mapY - half, ErrorCode::InvalidArgument),
                        RoundChecked(mapX + half, ErrorCode::InvalidArgument),
                        RoundChecked(mapY + half, ErrorCode::InvalidArgument));
        editor.SelectNearestPoint(area);
    });
}

uint32_t Framework::EditSetFeatureInfo(uint32_t featureInfo) {
    return Edited([&](CEditLayer& editor) { editor.SetCurrentObjectFeatureInfo(featureInfo); });
}

uint32_t Framework::EditSetAttribute(const MString& key, const MString& value) {
    return Edited([&](CEditLayer& editor) { editor.SetCurrentObjectStringAttribute(key, value); });
}

uint32_t Framework::EditDeleteObject() {
    return Edited([](CEditLayer& editor) { editor.DeleteCurrentObject(); });
}

uint32_t Framework::EditCommitObject(const MString& layer, uint64_t& id, bool replace) {
    return Edited([&](CEditLayer& editor) { editor.InsertCurrentObject(layer, &id, replace); });
}

// Measuring changes nothing, so this uses Guarded directly and tells no observer. Both results are
// 0 after any failure, including when there is no current object.
uint32_t Framework::EditObjectAreaAndLength(double& area, double& length) {
    area = 0;
    length = 0;
    return Guarded([&] {
        CEditLayer& editor = Editor();
        if (!editor.HasCurrentObject()) throw Result(ErrorCode::NotFound);
        const std::pair<double, double> measures = editor.GetCurrentObjectAreaAndLength();
        area = measures.first;
        length = measures.second;
    });
}

}  // namespace OrvalisCore
