#pragma once
// How the objects of one style layer, or of one condition in it, are drawn: fill and
// border of areas, the line with its bridge and tunnel forms, the label and the icon.

#include <cstdint>
#include <memory>

#include "base/String.h"
#include "style/LabelStyle.h"
#include "style/LineStyle.h"

namespace OrvalisCore {

class CIcon;
struct TBlendStyle;

// Bits of TObjectStyle::flags.
namespace ObjectStyleFlag {
inline constexpr uint8_t SmoothLines = 1;
inline constexpr uint8_t SmoothShapes = 2;
}  // namespace ObjectStyleFlag

// Copies share the icons, paint servers, dash arrays, overlays and the extra, bridge and
// tunnel labels with the original.
struct TObjectStyle {
    TObjectStyle() { label.enabled = false; }

    TPaint fill{0, nullptr};
    TPaint border{0, nullptr};
    double borderWidth = 0;
    // Areas are raised by their heights.
    bool height = false;
    TLineStyle line;
    bool hasLabel = false;
    TLabelStyle label;
    int32_t priority = 0;
    TBridgeStyle bridge;
    TTunnelStyle tunnel;
    std::shared_ptr<CIcon> icon;
    bool canOverlap = false;
    bool canCombine = false;
    // The attributes that name an object's icon, give its colour and a text icon's text.
    String iconNameAttribute;
    String iconColorAttribute;
    TColor iconColor = 0;
    String iconTextAttribute;
    String iconText;
    std::shared_ptr<const DashArray> borderDashArray;
    // How far, in pixels, drawing reaches from an object's path; set by Finish.
    double extent = 0;
    uint8_t flags = 0;

    // Once the style is read: the label lifted over a line drawn beneath it, thin borders
    // merged, bridge and tunnel completed from the line, and the extent.
    void Finish();
    // Blends the fills with the entry's fill colour, the borders with its border colour,
    // the label (each shared label once, by done) and replaces the icon colour.
    void Blend(const TBlendStyle& entry, TBlendedLabels& done);
    void Blend(const TBlendStyle& entry);
};

}  // namespace OrvalisCore
