#pragma once
// A font: a request (FontSpec) bound to an engine, with the typeface chosen for it and a
// fallback typeface for characters of other scripts.

#include <cstdint>
#include <memory>

#include "graphics/text/FontSpec.h"
#include "graphics/text/Typeface.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

class GraphicsContext;
class MTextEngine;
struct TextDrawParam;
struct TextMetrics;

class Font : public MTextCoverage {
public:
    // No engine: every query answers as for an engine without fonts.
    Font() = default;
    Font(std::shared_ptr<MTextEngine> engine, const FontSpec& spec);
    ~Font() override;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;

    const FontSpec& Spec() const { return iSpec; }
    const std::shared_ptr<MTextEngine>& Engine() const { return iEngine; }

    // The typeface chosen for the spec (chosen on first use); null when there is none.
    std::shared_ptr<CTypeface> Typeface() const;
    // The typeface's pixels per em at the font's size; 0 without a typeface.
    int32_t PixelSize() const;
    // The typeface's metrics at the font's size; zeros without a typeface.
    TTypefaceMetrics Metrics() const;
    // The glyph of a code in the typeface, else in a typeface of the code's script, else
    // in any typeface that has it; null when none has.
    std::shared_ptr<CGlyph> GetGlyph(uint32_t code, const std::shared_ptr<CTypeface>& typeface) const;
    // Whether every unit of the text that is drawn has a glyph (controls, formats and
    // unassigned units need none). Result 32 when there is no typeface.
    bool CanDrawText(const MString& text) const override;
    // Draws the run into the context, or only measures it without one (TextRun.h). Returns
    // 0, a glyph's drawing code or a TextRunCode; Result 32 is thrown when the font has no
    // engine, or no typeface for a text that is not empty.
    int32_t DrawText(GraphicsContext* context, const MString& text, const Point2<double>& start,
                     const TextDrawParam& param, TextMetrics& metrics) const;

private:
    std::shared_ptr<MTextEngine> iEngine;
    FontSpec iSpec;
    mutable std::shared_ptr<CTypeface> iTypeface;
    mutable std::shared_ptr<CTypeface> iFallback;
};

// Brings a typeface to a font's size, transform and smoothing; nothing when it is there.
void ApplyFontSize(CTypeface& typeface, const FontSize& size, int32_t smoothing);

}  // namespace OrvalisCore
