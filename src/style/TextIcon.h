#pragma once
// An icon that is a text drawn with a font, centred on its hot spot horizontally and on
// the middle of the text vertically; its text can be changed per object and falls back to
// the text it was made with.

#include <cstdint>

#include "graphics/text/Font.h"
#include "style/Icon.h"

namespace OrvalisCore {

class CTextIcon final : public CIcon {
public:
    // Result 32 when the font has no typeface for the text.
    CTextIcon(const MString& text, const Font& font);

    int32_t Draw(GraphicsContext& context, const Point& position, TColor color) override;
    int32_t TestOverlap(CLabelGraphicsContext& context, const Point& position, bool clip) override;
    Rect Bounds() override { return iBounds; }
    // An empty text restores the default text.
    void SetText(const MString& text) override;
    // Only the translation (1/64 pixel, taken to whole pixels) counts: text icons are not
    // turned.
    int32_t DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) override;
    double PathStartOffset() override { return iBounds.minX; }

    const String& CurrentText() const { return iText; }

private:
    void Measure();

    String iText;
    String iDefaultText;
    Font iFont;
    Rect iBounds;         // of the text's image around the hot spot
    int32_t iHalfWidth = 0;  // where the text starts left of the hot spot
};

}  // namespace OrvalisCore
