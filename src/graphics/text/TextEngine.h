#pragma once
// What fonts and text drawing need of the engine they belong to: the best typeface for a
// request, the glyph cache, the ring of drawn glyphs and the abbreviation dictionaries.
// The engine implements it; fonts keep a shared pointer to it.

#include <array>
#include <cstdint>
#include <memory>

#include "base/Point.h"
#include "graphics/text/FontSpec.h"

namespace OrvalisCore {

class Bitmap;
class CGlyph;
class CTypeface;
class TAbbreviationDictionary;
class TTitleCaseWords;

// A glyph image waiting to be drawn: its top-left corner and colour.
struct TQueuedGlyph {
    std::shared_ptr<Bitmap> bitmap;
    Point position;
    TColor color = 0xFF000000;  // opaque black
};

// Whoever draws queued glyphs: called before the ring overwrites one not yet drawn.
class MGlyphRingDrainer {
public:
    virtual ~MGlyphRingDrainer() = default;
    // Draws the undrawn entries and marks them drawn (TGlyphRing::MarkDrawn).
    virtual void DrawQueuedGlyphs() = 0;
};

// A ring of 1025 glyph images recorded while a text run is laid out. Text drawing notes
// the index before a run and later draws the entries from there to the current index.
// The ring counts the entries not yet drawn; when all of them are and a drainer is set,
// the drainer draws them before the next one is written, so a long run is drawn in
// chunks instead of losing its first glyphs.
class TGlyphRing {
public:
    static constexpr int32_t kSize = 1025;

    void Queue(std::shared_ptr<Bitmap> bitmap, const Point& position, TColor color);
    // The entry the next glyph goes to.
    int32_t Index() const { return iIndex; }
    const TQueuedGlyph& Entry(int32_t i) const { return iEntries[size_t(i)]; }
    // Entries queued since the last MarkDrawn, at most kSize.
    int32_t Undrawn() const { return iUndrawn; }
    void MarkDrawn() { iUndrawn = 0; }
    // Null for none; the caller removes it before it goes away.
    void SetDrainer(MGlyphRingDrainer* drainer) { iDrainer = drainer; }

private:
    std::array<TQueuedGlyph, kSize> iEntries;
    int32_t iIndex = 0;
    int32_t iUndrawn = 0;
    MGlyphRingDrainer* iDrainer = nullptr;
};

class MTextEngine {
public:
    virtual ~MTextEngine() = default;

    // The loaded typeface that best matches the request, preferring one with a glyph for
    // code when it is not 0; null only when no font is loaded.
    virtual std::shared_ptr<CTypeface> FindBestTypeface(const FontSpec& spec, int32_t code) = 0;
    // The glyph of a code in a typeface, cached; null for a null typeface or a code the
    // typeface has no glyph for.
    virtual std::shared_ptr<CGlyph> GetGlyph(int32_t code, const std::shared_ptr<CTypeface>& typeface) = 0;
    // Records the glyph's last image with its top-left corner and colour in the ring.
    virtual void QueueGlyph(const CGlyph& glyph, const Point& position, TColor color) = 0;
    virtual TGlyphRing& GlyphRing() = 0;

    virtual const TAbbreviationDictionary& AbbreviationDictionary() const = 0;
    virtual const TAbbreviationDictionary& NoticeAbbreviationDictionary() const = 0;
    virtual const TTitleCaseWords& TitleCaseWords() const = 0;
};

}  // namespace OrvalisCore
