#pragma once
// A legend notice: a legend, scale bar or turn-instructions panel drawn by its legend at a
// width and placed by an anchor, drawn again only when the scale, the scale in view, the
// blend styles or the legend's navigation state changed.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Notice.h"
#include "engine/NoticeLegend.h"
#include "graphics/BlendStyle.h"

namespace OrvalisCore {

class CLegendNotice final : public CNotice {
public:
    // Scales below this draw the legend's samples as at this scale.
    static constexpr double kSmallestScale = 5000;

    // The offsets are converted to pixels now by the legend; the width and its unit (null
    // is empty) at each drawing. A null legend gives Result 15.
    CLegendNotice(std::shared_ptr<MNoticeLegend> legend, double width, const char* unit,
                  const NoticePlacement& placement);

    // A legend that cannot draw its panel gives a null bitmap, whose position is then not
    // computed; the position of a bitmap follows the display size at every call.
    const TBitmapAndPosition& GetBitmap(const CMap& map) override;
    std::shared_ptr<ThreadSafeNavigationState> NavigationState() const override;
    // The flags, and the previous notice's navigation state given to this legend, so that
    // a rebuilt turn panel keeps the current turn.
    void TakeOver(const CNotice& previous) override;

    const std::shared_ptr<MNoticeLegend>& Legend() const { return iLegend; }
    int32_t Anchor() const { return iAnchor; }
    int32_t XOffset() const { return iXOffset; }
    int32_t YOffset() const { return iYOffset; }

private:
    std::shared_ptr<MNoticeLegend> iLegend;
    double iWidth = 0;
    std::string iUnit;
    int32_t iAnchor = NoticeAnchor::TopLeft;
    int32_t iXOffset = 0;
    int32_t iYOffset = 0;
    double iLastScale = 0;
    double iLastScaleInView = 0;
    TBlendStyleSet iLastBlendStyles;
    int32_t iLastNavigationStateCount = 0;
};

}  // namespace OrvalisCore
