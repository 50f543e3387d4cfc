#pragma once
// Replaying the glyphs that text drawing recorded in the engine's ring: a label is
// rendered once, into a context that only tests where it would go, and when its place is
// taken the recorded glyph images are drawn instead of rendering the text again.

#include <cstdint>

namespace OrvalisCore {

class GraphicsContext;
class TGlyphRing;

// Draws the ring's entries from index from up to (not including) the ring's present index,
// wrapping after the last entry, each at its recorded position. With colours, an entry
// whose colour has alpha is drawn in that colour and one without in the context's own
// paint, which is put back at the end. When the context is a label context with a bitmap
// observer, the entries are also drawn into one new bitmap covering them (grown by the
// context's shadow), which the observer receives with its rectangle and the context's
// object position. 0, or the first non-zero code of a drawing.
int32_t DrawRecordedGlyphs(GraphicsContext& context, const TGlyphRing& ring, int32_t from, bool useColors);

}  // namespace OrvalisCore
