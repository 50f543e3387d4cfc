/*
 * Completes a style once its elements are read and recolours it from a blend entry. Finish derives
 * the bridge, the tunnel and the overall extent from the line, so the line must be fully read
 * before it runs.
 */
#include "style/ObjectStyle.h"

#include <algorithm>

#include "graphics/BlendStyle.h"
#include "style/Icon.h"

namespace OrvalisCore {

// Meant to run once: a second call would lift an above-path label by another half line width.
void TObjectStyle::Finish() {
    // A label above the path sits half the line's width higher.
    if (label.position == LabelPosition::AbovePath) label.baselineOffset -= line.width / 2;

    line.FinishWidths();

    bridge.line.MergeFrom(line);
    if (bridge.borderWidth < 0.5) {
        bridge.borderWidth = 0;
        bridge.extent = 0;
    } else {
        // A width of 8, a border of 2 and no end icon give 4 + 0 + 1 = 5.
        bridge.extent = bridge.width / 2 + (bridge.endIcon ? bridge.endIcon->MaxRadius() : 0) + bridge.borderWidth / 2;
    }
    bridge.line.FinishWidths();
    bridge.extent = std::max(bridge.extent, bridge.line.extent);

    // Merged before fading, so that colours taken over from the line are mixed with white too.
    tunnel.line.MergeFrom(line);
    if (tunnel.fade != 0) {
        const TColor white = 0xFFFFFFFF;
        tunnel.line.fill.color.Mix(white, tunnel.fade);
        tunnel.line.border.color.Mix(white, tunnel.fade);
    }
    tunnel.line.FinishWidths();
    tunnel.extent = tunnel.line.extent;

    extent = std::max({borderWidth / 2, icon ? icon->MaxRadius() : 0.0, line.extent, bridge.extent, tunnel.extent});
}

void TObjectStyle::Blend(const TBlendStyle& entry, TBlendedLabels& done) {
    for (TPaint* paint : {&fill, &line.fill, &bridge.line.fill, &bridge.shadow, &tunnel.line.fill})
        BlendPaint(*paint, entry.fill);
    for (TPaint* paint : {&border, &line.border, &bridge.line.border, &bridge.border, &tunnel.line.border})
        BlendPaint(*paint, entry.border);
    label.Blend(entry, done);
    iconColor = entry.icon;
}

// The record starts empty on each call, so styles sharing labels need the other overload with one
// common record, or those labels are blended repeatedly.
void TObjectStyle::Blend(const TBlendStyle& entry) {
    TBlendedLabels done;
    Blend(entry, done);
}

}  // namespace OrvalisCore
