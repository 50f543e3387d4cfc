#pragma once
// A run of text (one line of UTF-16 units) drawn or measured with a Font: its parameters,
// what it measured, and the baselines it can sit on. Font::DrawText lays it out.

#include <cstdint>
#include <limits>

#include "base/Point.h"
#include "base/Rect.h"

namespace OrvalisCore {

class Font;
class TFlatPath;
struct TTypefaceMetrics;

// The baseline a run sits on, selected in style sheets by the keyword named beside it.
namespace BaselineKind {
inline constexpr int32_t Alphabetic = 0;        // "alphabetic"
inline constexpr int32_t Ideographic = 1;       // "ideographic"
inline constexpr int32_t Hanging = 2;           // "hanging"
inline constexpr int32_t Mathematical = 3;      // "mathematical"
inline constexpr int32_t Central = 4;           // "central"
inline constexpr int32_t Middle = 5;            // "middle"
inline constexpr int32_t TextBeforeEdge = 6;    // "text-before-edge"
inline constexpr int32_t TextAfterEdge = 7;     // "text-after-edge"
inline constexpr int32_t CentralCaps = 8;       // "central-caps"
}  // namespace BaselineKind

// The vertical offset (pixels, y downwards) that moves the pen from the alphabetic
// baseline to the kind's; kinds outside 0..8 count as alphabetic.
double BaselineOffset(const TTypefaceMetrics& metrics, int32_t kind);

// Codes a run ends with besides 0 and a glyph's drawing code.
namespace TextRunCode {
inline constexpr int32_t SharpTurn = 3;  // the path turns back, or more than the maximum turn under a glyph
inline constexpr int32_t PathEnded = 4;  // the path ends before the centre of the next glyph
inline constexpr int32_t NoGlyph = 5;    // a character no typeface can draw
}  // namespace TextRunCode

struct TextDrawParam {
    enum : uint8_t { FromPathEnd = 1, Justify = 2 };

    // The run stops before a glyph that would take the advance above this.
    int32_t maximumAdvance = std::numeric_limits<int32_t>::max();
    // Null: a straight baseline from the start point along the font's transform. Else the
    // run follows the path, whose points are relative to the start point.
    TFlatPath* baselinePath = nullptr;
    double startDistance = 0;  // along the path; negative counts as 0
    // The largest sine of the angle between two path segments a glyph may straddle.
    double maximumTurn = 0.707106781;
    int32_t baselineKind = BaselineKind::Alphabetic;
    double baselineOffset = 0;  // pixels, y downwards, added to the kind's offset
    double letterSpacing = 0;   // added to every glyph's advance but the last
    double wordSpacing = 0;     // added as well to a space's
    double maximumStretch = 4;  // justification may grow the run to this multiple
    uint64_t alternateFontCount = 0;
    const Font* alternateFonts = nullptr;  // selected by U+F000 + index
    uint8_t flags = 0;
};

struct TextMetrics {
    double endX = 0;  // where the next run would start, relative to the start point
    double endY = 0;
    double advance = 0;  // the glyph advances with spacing
    Rect bounds;         // the pixel bounds of the glyph images
    int64_t count = 0;   // glyphs drawn and alternate-font switches
};

}  // namespace OrvalisCore
