#pragma once
// The line parts of an object style: the line itself, the highlights and centre lines
// drawn along it, and the bridge and tunnel forms of a road. Widths are in pixels at the
// scale the style was built for.

#include <cstdint>
#include <memory>

#include "geometry/Stroke.h"
#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

class CIcon;
struct TLabelStyle;
struct TLineOverlay;

// Bits of TLineStyle::symbolFlags.
namespace LineSymbol {
inline constexpr int32_t OneWayArrow = 1;
inline constexpr int32_t CountsAsLabel = 2;
}  // namespace LineSymbol

// A paint not set by any style: transparent, without a server.
inline bool PaintIsUnset(const TPaint& paint) { return !paint.server && paint.color.Alpha() == 0; }

// Blends the colour into the paint, and the paint's server by a blended copy; nothing for
// a transparent blend colour.
void BlendPaint(TPaint& paint, TColor blend);

struct TLineStyle {
    TPaint fill{0, nullptr};
    TPaint border{0, nullptr};
    double width = 0;
    double borderWidth = 0;
    // Repeated along the line every symbolGap pixels.
    std::shared_ptr<CIcon> symbol;
    int32_t symbolFlags = 0;
    double symbolGap = 0;
    std::shared_ptr<CIcon> startIcon;
    std::shared_ptr<CIcon> endIcon;
    std::shared_ptr<const DashArray> dashArray;
    std::shared_ptr<TLineOverlay> firstOverlay;
    // How far drawing reaches from the path, set by FinishWidths.
    double extent = 0;
    double truncateStart = 0;
    double truncateEnd = 0;

    // A thin line, or one whose border would be too thin beside it, is drawn as one line:
    // the border colour is mixed into the fill and the border dropped. Then the extent.
    void FinishWidths();
    // Half the width, or the farthest reach of an icon or overlay when that is more.
    double Extent() const;
    // Takes what is still unset here from the other line.
    void MergeFrom(const TLineStyle& other);
};

// A highlight or centre line drawn along the same path as the line that holds it.
struct TLineOverlay {
    TLineStyle line;
    std::shared_ptr<TLineOverlay> next;
    double offset = 0;
    bool centreLine = false;
};

struct TBridgeStyle {
    TLineStyle line;
    std::shared_ptr<TLabelStyle> label;
    double width = 0;
    double shadowWidth = 0;
    TPaint shadow{0, nullptr};
    double shadowOffsetX = 0;
    double shadowOffsetY = 0;
    double borderWidth = 0;
    TPaint border{0, nullptr};
    std::shared_ptr<CIcon> endIcon;
    double extent = 0;
};

struct TTunnelStyle {
    // Its start and end icons are the tunnel mouths.
    TLineStyle line;
    std::shared_ptr<TLabelStyle> label;
    double extent = 0;
    // How far, in 256ths, the tunnel's colours fade towards white.
    uint8_t fade = 128;
};

}  // namespace OrvalisCore
