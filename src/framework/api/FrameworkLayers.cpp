// What is drawn: the background, raised objects, layers and maps, and whether an object
// would be drawn at all.

#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

// The previous setting is returned so that a caller can put it back later. Setting the same value
// again tells the observers nothing.
bool Framework::SetDrawBackground(bool draw) {
    const bool previous = iDrawParam->drawBackground;
    if (previous == draw) return previous;
    iDrawParam->drawBackground = draw;
    Changed(&MFrameworkObserver::OnViewChange);
    return previous;
}

bool Framework::SetDrawExtrudedObjects(bool draw) {
    const bool previous = iDrawParam->threeDimensional;
    iDrawParam->threeDimensional = draw;
    if (previous != draw) Changed(&MFrameworkObserver::OnLayerChange);
    return previous;
}

// The early return spares the observers, and so a redraw, when the layer is already in the wanted
// state.
void Framework::EnableLayer(const MString& layer, bool enable) {
    if (iDrawParam->LayerIsEnabled(layer) == enable) return;
    if (enable)
        iDrawParam->EnableLayer(layer);
    else
        iDrawParam->DisableLayer(layer);
    Changed(&MFrameworkObserver::OnLayerChange);
}

bool Framework::LayerIsEnabled(const MString& layer) const { return iDrawParam->LayerIsEnabled(layer); }

void Framework::SetDisabledLayers(const std::set<String, std::less<>>& layers) {
    // A copy, because EnableLayer takes names out of the very set that the loop would otherwise be
    // walking.
    const std::set<String, std::less<>> present = iDrawParam->DisabledLayers();
    for (const String& layer : present) iDrawParam->EnableLayer(layer);
    // The given set replaces the old one: with A and B disabled before and B and C given, A is
    // drawn again while B and C are not.
    for (const String& layer : layers) iDrawParam->DisableLayer(layer);
    Changed(&MFrameworkObserver::OnLayerChange);
}

uint32_t Framework::EnableMapByHandle(uint32_t handle, bool enable) {
    return Guarded([&] {
        // Handle 0 names the default writable database, as everywhere.
        if (handle == 0) handle = iMapDataSet->MemoryMapHandle();
        if (iDrawParam->MapIsEnabled(handle) == enable) return;
        if (enable)
            iDrawParam->EnableMap(handle);
        else
            iDrawParam->DisableMap(handle);
        HandleMainDataChange();
    });
}

uint32_t Framework::EnableAllMaps() {
    return Guarded([&] {
        if (iDrawParam->DisabledMaps().empty()) return;
        // Copied for the same reason as the layers above: enabling a map changes the set of
        // disabled ones.
        const std::set<uint32_t> disabled = iDrawParam->DisabledMaps();
        for (const uint32_t handle : disabled) iDrawParam->EnableMap(handle);
        // Makes the next request for a bitmap draw afresh. It comes first so that this holds even
        // if the handling of the change throws.
        iDrawnState = 0;
        HandleMainDataChange();
    });
}

void Framework::EnableDrawingMemoryDataBase(bool enable) {
    // Index 1 is the in-memory database, the same one that DrawnBitmap leaves enabled for its
    // labels.
    const uint32_t memory = iMapDataSet->MapHandle(1);
    if (enable)
        iDrawParam->EnableMap(memory);
    else
        iDrawParam->DisableMap(memory);
    // A view change like any other: the view is brought back within its limits first. A
    // failure there leaves the view as it was, which drawing still shows.
    Guarded([&] { ViewChanged(); });
}

// False with no error means the object wouldn't be drawn; false also comes with a failure, so the
// code must be looked at first.
bool Framework::ObjectWouldBeDrawn(uint32_t& code, uint64_t id, int32_t kind, const MString& layer,
                                   uint32_t featureInfo, const MString& attributes) {
    bool drawn = false;
    code = Guarded([&] {
        // These cheap tests come first: with objects or the layer switched off, no style has to be
        // looked up.
        if (!iDrawParam->drawObjects || !iDrawParam->LayerIsEnabled(layer)) return;
        drawn = iMap->FindObjectStyle(iDrawParam.get(), id, kind, layer, featureInfo, attributes) != nullptr;
    });
    return drawn;
}

}  // namespace OrvalisCore
