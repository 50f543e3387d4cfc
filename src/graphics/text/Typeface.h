#pragma once
// The abstract typeface classes: a typeface accessor opens font data into a typeface
// resource, which holds one typeface per face of the font; a typeface makes glyphs, and a
// glyph draws itself at a pen position. FreeType's kinds are in FreeTypeTypeface.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "graphics/text/FontSpec.h"

namespace OrvalisCore {

class Bitmap;
class CTypeface;
class GraphicsContext;

// Where a font comes from: a file by name, or bytes in memory (borrowed, or copied so
// that the caller's buffer may go away).
struct TTypefaceSource {
    TTypefaceSource() = default;
    explicit TTypefaceSource(const MString& name) : fileName(name) {}
    // Result 15 for a null pointer with a non-zero count.
    TTypefaceSource(const uint8_t* bytes, size_t count, bool copyData);

    String fileName;  // empty for data in memory
    const uint8_t* data = nullptr;
    std::shared_ptr<std::vector<uint8_t>> ownedCopy;
    // A font file mapped into memory, which data points into.
    std::shared_ptr<const void> mappedFile;
    size_t length = 0;
};

// The metrics of a typeface at its current size, in pixels, y downwards.
struct TTypefaceMetrics {
    int32_t pixelSize = 0;   // pixels per em
    int32_t capY = 0;        // top of a capital letter (negative)
    int32_t descentY = 0;    // bottom of a descender (positive)
    int32_t xHeightY = 0;    // top of a lower-case letter (negative)
    int32_t ascenderY = 0;   // the font's own ascender (negative)
    int32_t descenderY = 0;  // the font's own descender (positive)
    bool operator==(const TTypefaceMetrics&) const = default;
};

class CGlyph {
public:
    virtual ~CGlyph() = default;
    CGlyph(const CGlyph&) = delete;
    CGlyph& operator=(const CGlyph&) = delete;

    // Renders the glyph with its pen at (x, y) pixels for the size and smoothing, into
    // the context when one is given, and reports the pixel bounds of its image.
    virtual int32_t Draw(GraphicsContext* context, const FontSize& size, int32_t smoothing, double x, double y,
                         Rect* bounds) = 0;

    // The image of the last rendering; null before the first and for blank glyphs.
    const std::shared_ptr<Bitmap>& Image() const { return iImage; }
    // In ems: the advance, the top of the outline above the baseline and its bottom
    // below it (positive downwards).
    float Advance() const { return iAdvance; }
    float Ascent() const { return iAscent; }
    float Descent() const { return iDescent; }
    // The key the engine's glyph cache filed the glyph under.
    uint32_t Code() const { return iCode; }
    const std::shared_ptr<CTypeface>& Typeface() const { return iTypeface; }
    void SetKey(uint32_t code, std::shared_ptr<CTypeface> typeface) {
        iCode = code;
        iTypeface = std::move(typeface);
    }

protected:
    CGlyph() = default;

    std::shared_ptr<Bitmap> iImage;
    float iAdvance = 0;
    float iAscent = 0;
    float iDescent = 0;
    uint32_t iCode = 0;
    std::shared_ptr<CTypeface> iTypeface;
};

class CTypeface {
public:
    virtual ~CTypeface() = default;
    CTypeface(const CTypeface&) = delete;
    CTypeface& operator=(const CTypeface&) = delete;

    // The glyph of a code; null when the typeface has none.
    virtual std::unique_ptr<CGlyph> GetGlyph(uint32_t code) = 0;
    virtual bool HasGlyph(uint32_t code) const = 0;
    // Re-sizes to the size, transform and smoothing stored in the typeface and
    // recomputes the metrics.
    virtual void ApplySize() = 0;
    virtual int32_t MemoryUsed() const = 0;
    virtual void ClearGlyphCache() = 0;
    // The library's own face handle; null where there is none.
    virtual void* NativeFace() const { return nullptr; }

    const TTypefaceMetrics& Metrics() const { return iMetrics; }
    int32_t PixelSize() const { return iMetrics.pixelSize; }
    uint32_t StyleFlags() const { return iStyleFlags; }
    uint32_t ScriptMask() const { return iScriptMask; }
    void SetScriptMask(uint32_t mask) { iScriptMask = mask; }
    const String& FamilyName() const { return iFamilyName; }
    double Size() const { return iSize; }
    const TAffineTransform& Transform() const { return iTransform; }
    int32_t Smoothing() const { return iSmoothing; }
    // Stores the size, transform and smoothing that ApplySize brings the typeface to.
    void SetRequestedSize(const FontSize& size, int32_t smoothing) {
        iSize = size.size;
        iTransform = size.transform;
        iSmoothing = smoothing;
    }
    // Unique among the typefaces of one engine; keys its glyph cache.
    int32_t IndexNumber() const { return iIndexNumber; }
    void SetIndexNumber(int32_t n) { iIndexNumber = n; }

protected:
    CTypeface() = default;

    TTypefaceMetrics iMetrics;
    uint32_t iStyleFlags = 0;
    uint32_t iScriptMask = 0;
    String iFamilyName;
    double iSize = 12;
    TAffineTransform iTransform;
    int32_t iSmoothing = 1;
    int32_t iIndexNumber = 0;
};

// The typefaces of one font file or buffer, in face order.
class CTypefaceResource {
public:
    CTypefaceResource() = default;
    virtual ~CTypefaceResource() = default;
    CTypefaceResource(const CTypefaceResource&) = delete;
    CTypefaceResource& operator=(const CTypefaceResource&) = delete;

    // Takes the typeface, measures which scripts it covers and appends it.
    void Add(std::unique_ptr<CTypeface> typeface);
    // Gives each typeface in order the counter's value as its index number, advancing
    // the counter once per typeface.
    void NumberTypefaces(int32_t& counter);
    void ClearGlyphCaches();
    int32_t MemoryUsed() const;
    const std::vector<std::shared_ptr<CTypeface>>& Typefaces() const { return iTypefaces; }

private:
    std::vector<std::shared_ptr<CTypeface>> iTypefaces;
};

// Opens font data.
class CTypefaceAccessor {
public:
    virtual ~CTypefaceAccessor() = default;
    CTypefaceAccessor(const CTypefaceAccessor&) = delete;
    CTypefaceAccessor& operator=(const CTypefaceAccessor&) = delete;

    // The typefaces of the source; Result 11 when the data is not a font the accessor
    // reads, which tells the engine to try the next accessor.
    virtual std::unique_ptr<CTypefaceResource> CreateResource(const TTypefaceSource& source) = 0;
    virtual int32_t MemoryUsed() const = 0;
    // A hook for accessors that keep work to finish; nothing by default.
    virtual void Flush() {}

protected:
    CTypefaceAccessor() = default;
};

// The script bit of a character (Script::Latin ...); every character has exactly one.
uint32_t ScriptOf(uint32_t code);

namespace Script {
inline constexpr uint32_t Latin = 0x1;
inline constexpr uint32_t Greek = 0x2;
inline constexpr uint32_t Cyrillic = 0x4;
inline constexpr uint32_t Han = 0x10000000;
inline constexpr uint32_t Other = 0x80000000;
}  // namespace Script

}  // namespace OrvalisCore
