#pragma once
// What a framework tells the objects that show or mirror its map (the legend, the tile
// server, an application's window): the navigator's reports, and one call per kind of
// change of the view, the data, the style, the layers or the notices.

#include "routing/route/Navigator.h"

namespace OrvalisCore {

class MFrameworkObserver : public MNavigatorObserver {
public:
    // The view moved, turned, zoomed, was resized or changed its perspective, or a drawing
    // option that only affects the picture changed.
    virtual void OnViewChange() {}
    // Maps were loaded, unloaded or enabled, or the configuration was applied.
    virtual void OnMainDataChange() {}
    // Objects of a writable database changed, or the route and track display changed.
    virtual void OnDynamicDataChange() {}
    // Style sheets, style variables, blend style, night mode, fonts or icons changed.
    virtual void OnStyleChange() {}
    // Layers were enabled or disabled, or a layer drawing option changed.
    virtual void OnLayerChange() {}
    // The legend, scale bar, turn instructions or copyright notice changed.
    virtual void OnNoticeChange() {}
};

}  // namespace OrvalisCore
