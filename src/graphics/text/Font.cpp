/*
 * Finds typefaces and glyphs for a font through its engine, and buffers glyph bitmaps in a ring
 * until they are drawn. A font picks its typeface on first use and keeps it; glyph lookup starts
 * from a given typeface and widens to a remembered fallback, then to a search for the single
 * character.
 */
#include "graphics/text/Font.h"

#include "base/CodePoint.h"
#include "base/Result.h"
#include "graphics/text/TextEngine.h"

namespace OrvalisCore {

void TGlyphRing::Queue(std::shared_ptr<Bitmap> bitmap, const Point& position, TColor color) {
    // With the ring full, the slot at iIndex holds the oldest undrawn glyph, so the queue is
    // drained before that slot is overwritten. Without a drainer the oldest glyph is lost and the
    // count stays at kSize.
    if (iUndrawn == kSize && iDrainer) iDrainer->DrawQueuedGlyphs();
    TQueuedGlyph& entry = iEntries[size_t(iIndex)];
    entry.bitmap = std::move(bitmap);
    entry.position = position;
    entry.color = color;
    iIndex = iIndex + 1 == kSize ? 0 : iIndex + 1;
    if (iUndrawn < kSize) ++iUndrawn;
}

Font::Font(std::shared_ptr<MTextEngine> engine, const FontSpec& spec) : iEngine(std::move(engine)), iSpec(spec) {}

Font::~Font() = default;

void ApplyFontSize(CTypeface& typeface, const FontSize& size, int32_t smoothing) {
    if (typeface.Smoothing() == smoothing && typeface.Size() == size.size && typeface.Transform() == size.transform)
        return;
    typeface.SetRequestedSize(size, smoothing);
    typeface.ApplySize();
}

std::shared_ptr<CTypeface> Font::Typeface() const {
    // Only a found typeface is remembered; after a null result the next call searches again.
    if (!iTypeface && iEngine) iTypeface = iEngine->FindBestTypeface(iSpec, 0);
    return iTypeface;
}

int32_t Font::PixelSize() const { return Metrics().pixelSize; }

TTypefaceMetrics Font::Metrics() const {
    std::shared_ptr<CTypeface> typeface = Typeface();
    if (!typeface) return {};
    // Another user of the same typeface may have left it at a different size, so the size is
    // applied before each reading.
    ApplyFontSize(*typeface, iSpec.size, iSpec.smoothing);
    return typeface->Metrics();
}

std::shared_ptr<CGlyph> Font::GetGlyph(uint32_t code, const std::shared_ptr<CTypeface>& typeface) const {
    if (!iEngine) return nullptr;
    const int32_t c = int32_t(code);
    if (std::shared_ptr<CGlyph> glyph = iEngine->GetGlyph(c, typeface)) return glyph;
    // Another script: the last fallback serves while it covers the script.
    const uint32_t script = ScriptOf(code);
    FontSpec spec;
    if (typeface) {
        spec.styleFlags = typeface->StyleFlags();
        spec.familyName = typeface->FamilyName();
    }
    spec.scriptMask = script;
    // The fallback is replaced only when its mask lacks the script, so a run of characters in one
    // script reuses one search.
    if (!iFallback || !(iFallback->ScriptMask() & script)) iFallback = iEngine->FindBestTypeface(spec, 0);
    if (iFallback)
        if (std::shared_ptr<CGlyph> glyph = iEngine->GetGlyph(c, iFallback)) return glyph;
    // This last search names the character itself, and its result is not kept as the fallback.
    return iEngine->GetGlyph(c, iEngine->FindBestTypeface(spec, c));
}

bool Font::CanDrawText(const MString& text) const {
    std::shared_ptr<CTypeface> typeface = Typeface();
    if (!typeface) throw Result(ErrorCode::NullFont);
    for (size_t i = 0, n = text.Length(); i < n; ++i) {
        const uint16_t unit = text[i];
        // These ranges pass without a glyph lookup; other units without a glyph are judged by
        // category.
        if ((unit >= 0x200B && unit <= 0x200F) || (unit >= 0xF000 && unit <= 0xF200)) continue;
        if (GetGlyph(unit, typeface)) continue;
        const uint32_t category = TCodePoint::Category(unit);
        if (!(category & (CharCategory::Cc | CharCategory::Cf | CharCategory::Cn))) return false;
    }
    return true;
}

}  // namespace OrvalisCore
