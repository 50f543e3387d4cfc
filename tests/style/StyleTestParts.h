#pragma once
// Parts that style tests put into styles: an icon whose drawing can be read back, and a
// paint server that notes how it was blended.

#include "base/Rect.h"
#include "graphics/GraphicsContext.h"
#include "graphics/PaintServer.h"
#include "style/Icon.h"

namespace OrvalisTest {

// An icon of given bounds and reach that fills its bounds with its colour and marks the hot
// spot with one pixel of another.

class TRectIcon : public OrvalisCore::CIcon {
public:
    TRectIcon(OrvalisCore::Rect bounds, double maxRadius, OrvalisCore::TColor color = 0xFF0000FF,
              OrvalisCore::TColor hotSpot = 0xFFFF0000)
        : iBounds(bounds), iMaxRadius(maxRadius), iColor(color), iHotSpot(hotSpot) {}

    int32_t Draw(OrvalisCore::GraphicsContext& context, const OrvalisCore::Point& p, OrvalisCore::TColor) override {
        using OrvalisCore::Rect;
        context.SetColor(iColor);
        int32_t code = context.FillRect(
            Rect(p.x + iBounds.minX, p.y + iBounds.minY, p.x + iBounds.maxX, p.y + iBounds.maxY));
        context.SetColor(iHotSpot);
        return code ? code : context.FillRect(Rect(p.x, p.y, p.x + 1, p.y + 1));
    }
    int32_t TestOverlap(OrvalisCore::CLabelGraphicsContext&, const OrvalisCore::Point&, bool) override { return 0; }
    OrvalisCore::Rect Bounds() override { return iBounds; }
    double MaxRadius() override { return iMaxRadius; }
    int32_t DrawTransformed(const OrvalisCore::TIconDrawParam&, const OrvalisCore::TAffineTransform&) override {
        return 0;
    }
    double PathStartOffset() override { return 0; }

private:
    OrvalisCore::Rect iBounds;
    double iMaxRadius;
    OrvalisCore::TColor iColor;
    OrvalisCore::TColor iHotSpot;
};

// A paint server that only notes the colour its copies were blended with.
class TNoteServer : public OrvalisCore::PaintServer {
public:
    explicit TNoteServer(OrvalisCore::TColor blended = 0) : blendedWith(blended) {}
    OrvalisCore::TColor ColorAt(int32_t, int32_t) const override { return 0; }
    std::shared_ptr<const OrvalisCore::Bitmap> TileBitmap() const override { return nullptr; }
    std::shared_ptr<OrvalisCore::PaintServer> BlendedCopy(OrvalisCore::TColor blend) const override {
        return std::make_shared<TNoteServer>(blend);
    }
    OrvalisCore::TColor blendedWith;
};

}  // namespace OrvalisTest
