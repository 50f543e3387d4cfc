#pragma once
// What the text fuzz targets share: an engine with DejaVu Sans and WenQuanYi Micro Hei
// loaded, and a context that draws nothing (the layout is what they exercise).

#include <memory>

#include "engine/Engine.h"
#include "graphics/GraphicsContext.h"
#include "graphics/text/FreeTypeTypeface.h"

namespace OrvalisFuzz {

class TNullContext : public OrvalisCore::GraphicsContext {
public:
    TNullContext() : GraphicsContext(nullptr, OrvalisCore::Rect(0, 0, 64, 32), nullptr) {}
    int32_t DrawBitmap(const OrvalisCore::Bitmap&, const OrvalisCore::Point&) override { return 0; }
    int32_t FillPath(const OrvalisCore::MPath&) override { return 0; }
    int32_t DrawTexture(const OrvalisCore::Texture&, const OrvalisCore::Point2<double>&,
                        const OrvalisCore::TAffineTransform&) override {
        return 7;
    }
    int32_t Clear() override { return 0; }
};

inline std::shared_ptr<OrvalisCore::CEngine> MakeFontEngine() {
    auto engine = std::make_shared<OrvalisCore::CEngine>();
    engine->AddTypefaceAccessor(std::make_unique<OrvalisCore::CFreeTypeAccessor>());
    engine->LoadFont(OrvalisCore::String("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    engine->LoadFont(OrvalisCore::String("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
    return engine;
}

// Lets go of the glyph images the engine's ring still holds from the input just run, so that
// every input leaves the heap as it found it, apart from glyphs loaded for the first time.
// Otherwise most inputs end with more blocks allocated than freed, and libFuzzer then runs
// each of them again and scans the whole heap for leaks, which costs more than the input.
inline void ReleaseRecordedGlyphs(OrvalisCore::CEngine& engine) {
    OrvalisCore::TGlyphRing& ring = engine.GlyphRing();
    for (int32_t i = 0; i < OrvalisCore::TGlyphRing::kSize; ++i) ring.Queue(nullptr, OrvalisCore::Point(), 0);
    ring.MarkDrawn();
}

}  // namespace OrvalisFuzz
