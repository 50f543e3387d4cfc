// Drawing of the legend panel: placeholders until the drawing lands.
#include "engine/legend/Legend.h"
#include "graphics/text/TextBox.h"

namespace OrvalisCore {

std::unique_ptr<CVerticalTextBox> LegendLine::CreateTextBox(std::shared_ptr<MTextEngine> /*engine*/,
                                                            int32_t /*maxWidth*/) const {
    return nullptr;
}

std::unique_ptr<Bitmap> Legend::CreateBitmap(double width, const char* unit, double scale, double scaleInView,
                                             const TBlendStyleSet* blendStyles) {
    return DrawLegend(width, unit, scale, scaleInView, blendStyles);
}

std::unique_ptr<Bitmap> Legend::DrawLegend(double /*width*/, const char* /*unit*/, double /*scale*/,
                                           double /*scaleInView*/, const TBlendStyleSet* /*blendStyles*/) {
    return std::make_unique<Bitmap>();
}

void Legend::DrawScaleBar(GraphicsContext& /*context*/, const LegendLine& /*row*/, int32_t /*x*/, int32_t /*y*/,
                          int32_t /*width*/, TColor /*blendColor*/) {}

void Legend::DrawBackground(GraphicsContext& /*context*/, const Rect& /*rect*/, int32_t /*borderWidth*/,
                            int32_t /*cornerRadius*/, TColor /*borderColor*/, TColor /*backgroundColor*/) {}

}  // namespace OrvalisCore
