#include "style/TextIcon.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "graphics/GraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/text/TextRun.h"

namespace OrvalisCore {

namespace {

// One straight run, vertically centred on its start point.
TextDrawParam IconTextParam() {
    TextDrawParam param;
    param.baselineKind = BaselineKind::Middle;
    return param;
}

}  // namespace

CTextIcon::CTextIcon(const MString& text, const Font& font) : iText(text), iDefaultText(text), iFont(font) {
    Measure();
}

void CTextIcon::Measure() {
    TextMetrics metrics;
    iFont.DrawText(nullptr, iText, {0, 0}, IconTextParam(), metrics);
    const Rect& b = metrics.bounds;
    iHalfWidth = int32_t((int64_t(b.maxX) - b.minX) / 2);
    iBounds = {b.minX - iHalfWidth, b.minY, b.maxX - iHalfWidth, b.maxY};
}

void CTextIcon::SetText(const MString& text) {
    if (text.Length() == 0 ? iText == iDefaultText : iText == text) return;
    iText = text.Length() == 0 ? iDefaultText : String(text);
    Measure();
}

int32_t CTextIcon::Draw(GraphicsContext& context, const Point& position, TColor color) {
    if (color.Alpha() == 0) color = iFont.Spec().textColor;
    context.SetColor(color);
    context.SetShadow(0, 0, {0, 0});
    TextMetrics metrics;
    // Started half the width left of the hot spot, the text's image lies on the bounds.
    return iFont.DrawText(&context, iText, {double(position.x) - iHalfWidth, double(position.y)}, IconTextParam(),
                          metrics);
}

int32_t CTextIcon::TestOverlap(CLabelGraphicsContext& context, const Point& position, bool clip) {
    // Saturated: a rectangle beyond int32 is outside any context all the same.
    const Rect moved(
        SaturateInt32(int64_t(iBounds.minX) + position.x), SaturateInt32(int64_t(iBounds.minY) + position.y),
        SaturateInt32(int64_t(iBounds.maxX) + position.x), SaturateInt32(int64_t(iBounds.maxY) + position.y));
    return context.TestRectOverlap(moved, clip, 1);
}

int32_t CTextIcon::DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) {
    // Whole pixels from 1/64 pixel, as for the other kinds; beyond what a context can show
    // the answer is outside.
    constexpr double kLimit = 1 << 30;
    const double tx = std::floor(transform.tx / 64), ty = std::floor(transform.ty / 64);
    if (!(std::abs(tx) < kLimit && std::abs(ty) < kLimit)) return int32_t(ErrorCode::Overflow);
    const int64_t x = int64_t(tx), y = int64_t(ty);
    const int64_t x0 = x - iHalfWidth;
    // The text's image lies on the bounds moved to the hot spot.
    const int64_t minX = iBounds.minX + x, minY = iBounds.minY + y, maxX = iBounds.maxX + x, maxY = iBounds.maxY + y;
    if (minX < INT32_MIN || maxX > INT32_MAX || minY < INT32_MIN || maxY > INT32_MAX)
        return int32_t(ErrorCode::Overflow);
    const Rect rect{int32_t(minX), int32_t(minY), int32_t(maxX), int32_t(maxY)};
    if (param.testLabels) {
        if (!param.labelContext) return int32_t(ErrorCode::General);
        if (const int32_t code = param.labelContext->TestRectOverlap(rect, false, 1)) return code;
    } else if (!param.allowOutside) {
        const Rect& area = param.area;
        if (rect.minX < area.minX || rect.minY < area.minY || rect.maxX > area.maxX || rect.maxY > area.maxY) return 2;
    }
    if (!param.target) return int32_t(ErrorCode::General);
    param.target->SetColor(iFont.Spec().textColor);
    param.target->SetShadow(0, 0, {0, 0});
    TextMetrics metrics;
    return iFont.DrawText(param.target, iText, {double(x0), double(y)}, IconTextParam(), metrics);
}

}  // namespace OrvalisCore
