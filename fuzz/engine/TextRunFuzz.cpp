// Runs of random UTF-16 text (lone surrogates, private-use switches, long runs) measured
// and drawn with DejaVu Sans and WenQuanYi Micro Hei along straight baselines and random
// flat paths, under random sizes, rotations, spacings, baselines and flags: measured, drawn
// into a small 32-bit colour context and tested against its label layer through the label
// test context. Each run ends in a code, never a crash, a hang or a huge allocation.
//
// Input: flags, size, letter and word spacing, rotation, maximum turn, maximum advance,
// start distance, a point count and that many (x, y) bytes, then the text's units.
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "TextFuzzSupport.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/GraphicsContext.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeTypeface.h"
#include "graphics/text/TextRun.h"

using namespace OrvalisCore;

namespace {

int8_t Signed(uint8_t b) { return int8_t(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<CEngine> engine = OrvalisFuzz::MakeFontEngine();
    if (size < 9) return 0;
    const uint8_t flags = data[0];
    FontSpec spec;
    spec.size.Set(1 + data[1] % 64);
    spec.smoothing = (flags >> 7) & 1;
    if (data[4]) spec.size.transform.Rotate(data[4] * (2 * std::numbers::pi / 256));
    TextDrawParam param;
    param.letterSpacing = Signed(data[2]) / 4.0;
    param.wordSpacing = Signed(data[3]) / 4.0;
    param.maximumTurn = data[5] / 255.0;
    if (data[6]) param.maximumAdvance = data[6] * 4;
    param.startDistance = Signed(data[7]);
    param.baselineKind = (flags >> 3) & 15;
    param.baselineOffset = (flags & 4) ? -3.5 : 0;
    param.flags = flags & 3;
    FontSpec alternateSpec = spec;
    alternateSpec.textColor = 0x800000FF;
    alternateSpec.scriptMask = Script::Han;
    const Font alternates[] = {Font(engine, alternateSpec)};
    param.alternateFonts = alternates;
    param.alternateFontCount = 1;

    size_t at = 9;
    const size_t points = std::min<size_t>(data[8] % 16, (size - at) / 2);
    TFlatPath path;
    if (points) {
        Outline outline;
        Contour& contour = outline.AppendContour();
        for (size_t i = 0; i < points; ++i, at += 2)
            contour.AppendPoint(OutlinePoint(Point(Signed(data[at]) * 64, Signed(data[at + 1]) * 64)));
        path.Set(outline, 6, 0.25, nullptr);
        param.baselinePath = &path;
    }
    TextBuffer<512> text;
    for (; at + 1 < size && text.Length() < 512; at += 2) text.Append(uint16_t(data[at] | data[at + 1] << 8));

    // Fonts remember the fallback typeface they found last, so each run gets a new one.
    OrvalisFuzz::TNullContext context;
    TextMetrics measured, drawn;
    const int32_t first = Font(engine, spec).DrawText(nullptr, text, {3.5, 20}, param, measured);
    const int32_t second = Font(engine, spec).DrawText(&context, text, {3.5, 20}, param, drawn);
    // Measuring and drawing lay out the same glyphs.
    if (first != second || measured.count != drawn.count || !(measured.bounds == drawn.bounds)) std::abort();
    // And into a small colour bitmap, the label layer of maps: a drawing code ends the run
    // early, never later.
    C32BitColorBitmapGraphicsContext colour(engine, 64, 32);
    colour.SetColor(0xC0336699);
    TextMetrics painted;
    Font(engine, spec).DrawText(&colour, text, {3.5, 20}, param, painted);
    if (painted.count > measured.count) std::abort();
    // Tested against that layer: each glyph image becomes an overlap test, 0, 1 or 2.
    TTestLabelGraphicsContext labels(engine, 64, 32, &colour);
    TextMetrics tested;
    const int32_t test = Font(engine, spec).DrawText(&labels, text, {3.5, 20}, param, tested);
    if (tested.count > measured.count || (first == 0 && test != 0 && test != 1 && test != 2)) std::abort();
    OrvalisFuzz::ReleaseRecordedGlyphs(*engine);
    return 0;
}
