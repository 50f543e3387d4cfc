#pragma once
// The drawing options of a map: maps and layers switched off, and the flags the drawing
// and the map view read. Copies are taken where a drawing changes a flag.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "base/String.h"

namespace OrvalisCore {

class CMapDrawParam {
public:
    CMapDrawParam() = default;
    virtual ~CMapDrawParam() = default;
    CMapDrawParam(const CMapDrawParam&) = default;
    CMapDrawParam& operator=(const CMapDrawParam&) = default;

    void DisableMap(uint32_t handle) { iDisabledMaps.insert(handle); }
    // The number of entries erased, 0 or 1.
    size_t EnableMap(uint32_t handle) { return iDisabledMaps.erase(handle); }
    bool MapIsEnabled(uint32_t handle) const { return !iDisabledMaps.contains(handle); }
    void SetDisabledMaps(std::set<uint32_t> handles) { iDisabledMaps = std::move(handles); }

    void DisableLayer(const MString& name) { iDisabledLayers.emplace(name); }
    // The number of entries erased, 0 or 1.
    size_t EnableLayer(const MString& name);
    bool LayerIsEnabled(const MString& name) const {
        return iDisabledLayers.empty() || iDisabledLayers.find(name) == iDisabledLayers.end();
    }

    const std::set<uint32_t>& DisabledMaps() const { return iDisabledMaps; }
    const std::set<String, std::less<>>& DisabledLayers() const { return iDisabledLayers; }

    bool drawBackground = true;
    bool clearFirst = true;
    // The background is filled only inside the map's view limits.
    bool backgroundWithinViewLimits = false;
    // Without it nothing is drawn, not even the background, and no object has a style.
    bool drawObjects = true;
    bool drawLabels = true;
    // With drawLabels: the store takes whole objects, and places inside areas are looked
    // for beyond the view.
    bool wideSearch = false;
    // Areas of styles with a height are raised.
    bool threeDimensional = false;
    // Set while a navigation update redraws.
    bool navigationRedraw = false;
    // Whether point icons are moved into the view and how they are tested against labels.
    uint8_t pointIconMode = 1;
    double drawValue = 2.0;

private:
    std::set<uint32_t> iDisabledMaps;
    // Ordered code unit by code unit.
    std::set<String, std::less<>> iDisabledLayers;
};

}  // namespace OrvalisCore
