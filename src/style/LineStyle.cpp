/*
 * Settles a line's final widths and colours and measures how far its drawing reaches from the
 * path. MergeFrom has to run before FinishWidths, because a border dropped there has width 0,
 * which a later merge would take as unset. Extent works through overlays recursively instead of
 * reading their stored extents, so they need not be finished first.
 */
#include "style/LineStyle.h"

#include <algorithm>
#include <cmath>

#include "graphics/PaintServer.h"
#include "style/Icon.h"

namespace OrvalisCore {

void BlendPaint(TPaint& paint, TColor blend) {
    if (blend.Alpha() == 0) return;
    paint.color.Blend(blend);
    if (paint.server) paint.server = paint.server->BlendedCopy(blend);
}

void TLineStyle::FinishWidths() {
    const bool borderKept = width >= 2 && borderWidth >= 0.5 && width >= 3 * borderWidth;
    if (!borderKept) {
        // Too thin to show as a border: its colour goes a third of the way into the line.
        if (borderWidth > 0 && !fill.server && !border.server) fill.color.Mix(border.color, 85);
        borderWidth = 0;
    }
    extent = Extent();
}

double TLineStyle::Extent() const {
    double e = width / 2;
    for (CIcon* icon : {symbol.get(), startIcon.get(), endIcon.get()})
        if (icon) e = std::max(e, icon->MaxRadius());
    // An overlay 2 wide at offset -3 reaches 1 + 3 = 4.
    for (const TLineOverlay* overlay = firstOverlay.get(); overlay; overlay = overlay->next.get())
        e = std::max(e, overlay->line.Extent() + std::fabs(overlay->offset));
    return e;
}

void TLineStyle::MergeFrom(const TLineStyle& other) {
    if (PaintIsUnset(fill)) fill = other.fill;
    if (PaintIsUnset(border)) border = other.border;
    if (width == 0) width = other.width;
    if (borderWidth == 0) borderWidth = other.borderWidth;
    // Flags and gap describe the symbol, so they are taken only together with it.
    if (!symbol) {
        symbol = other.symbol;
        symbolFlags = other.symbolFlags;
        symbolGap = other.symbolGap;
    }
    if (!startIcon) startIcon = other.startIcon;
    if (!endIcon) endIcon = other.endIcon;
    if (!dashArray) dashArray = other.dashArray;
    if (!firstOverlay) firstOverlay = other.firstOverlay;
    if (extent == 0) extent = other.extent;
    if (truncateStart == 0) truncateStart = other.truncateStart;
    if (truncateEnd == 0) truncateEnd = other.truncateEnd;
}

}  // namespace OrvalisCore
