#pragma once
// Colours as SVG documents write them: the engine's colour expressions (Color.h), and
// besides them rgb(r, g, b) with integers or percentages and colour keywords in any letter
// case, which documents from drawing programs use. Style sheets keep the engine's grammar
// alone.

#include "base/String.h"
#include "graphics/Color.h"

namespace OrvalisCore::Svg {

// Reads the whole text (spaces around it ignored) into color: false, with opaque black,
// when part of it is not understood. rgb() channels beyond 0..255 (or 0%..100%) are
// clamped.
bool ParseDocumentColor(TColor& color, const MString& text);
// The same, Result 10 when the text is not understood.
TColor DocumentColor(const MString& text);

}  // namespace OrvalisCore::Svg
