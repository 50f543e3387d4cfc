// The legend notice: offsets converted once, the panel drawn again when an input of the
// legend's drawing changed, the position taken from the anchor at every call.

#include "engine/LegendNotice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Result.h"
#include "engine/Map.h"

namespace OrvalisCore {

namespace {

// A unit of a fixed 8-byte field, which need not hold its terminating zero.
std::string FieldUnit(const char (&field)[8]) { return std::string(field, strnlen(field, sizeof field)); }

// Scales compare equal when both are NaN too (a view without height measures none), so
// that such a view does not draw the legend at every call.
bool SameScale(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

CLegendNotice::CLegendNotice(std::shared_ptr<MNoticeLegend> legend, double width, const char* unit,
                             const NoticePlacement& placement)
    : iLegend(std::move(legend)), iWidth(width), iUnit(unit ? unit : ""), iAnchor(placement.anchor) {
    if (!iLegend) throw Result(ErrorCode::InvalidArgument);
    iXOffset = iLegend->DimensionInPixels(placement.xOffset, FieldUnit(placement.xUnit).c_str());
    iYOffset = iLegend->DimensionInPixels(placement.yOffset, FieldUnit(placement.yUnit).c_str());
}

const CNotice::TBitmapAndPosition& CLegendNotice::GetBitmap(const CMap& map) {
    const double scale = std::max(kSmallestScale, map.ScaleDenominator());
    const double scaleInView = map.GetScaleDenominatorInView(nullptr);
    const int32_t count = iLegend->NavigationStateCount();
    const TBlendStyleSet& blendStyles = map.BlendStyle();
    if (!iBitmap.first || !SameScale(scale, iLastScale) || !SameScale(scaleInView, iLastScaleInView) ||
        !(blendStyles == iLastBlendStyles) || count != iLastNavigationStateCount) {
        iLastScale = scale;
        iLastScaleInView = scaleInView;
        iLastBlendStyles = blendStyles;
        iLastNavigationStateCount = count;
        iBitmap.first = iLegend->CreateBitmap(iWidth, iUnit.c_str(), scale, scaleInView, &blendStyles);
    }
    if (iBitmap.first)
        PlaceNotice(iAnchor, map.Width(), map.Height(), iBitmap.first->Width(), iBitmap.first->Height(), iXOffset,
                    iYOffset, iBitmap.second);
    return iBitmap;
}

std::shared_ptr<ThreadSafeNavigationState> CLegendNotice::NavigationState() const { return iLegend->NavigationState(); }

void CLegendNotice::TakeOver(const CNotice& previous) {
    CNotice::TakeOver(previous);
    if (std::shared_ptr<ThreadSafeNavigationState> state = previous.NavigationState())
        iLegend->SetNavigationState(std::move(state));
}

}  // namespace OrvalisCore
