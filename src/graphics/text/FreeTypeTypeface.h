#pragma once
// Typefaces read through FreeType: the accessor that opens font data, the resource of
// all faces of one font, one face with its metrics and outline cache, and an outline
// glyph rendered to a cached image on demand. FreeType's own headers stay in the .cpp.

#include <cstdint>
#include <memory>

#include "graphics/text/Typeface.h"

struct FT_FaceRec_;
struct FT_GlyphRec_;

namespace OrvalisCore {

// One FreeType library with its memory pool and the mutex every use of it holds. Faces
// and glyphs share it, so it outlives the last of them.
class TFreeTypeLibrary;
class TFreeTypeMemoryPool;

class CFreeTypeAccessor : public CTypefaceAccessor {
public:
    // Result 1 (or 2 for exhausted memory) when FreeType cannot be set up.
    CFreeTypeAccessor();
    ~CFreeTypeAccessor() override;

    std::unique_ptr<CTypefaceResource> CreateResource(const TTypefaceSource& source) override;
    int32_t MemoryUsed() const override { return 512; }

    // The pool FreeType allocates from, for tests.
    const TFreeTypeMemoryPool& MemoryPool() const;

private:
    std::shared_ptr<TFreeTypeLibrary> iLibrary;
};

class CFreeTypeResource : public CTypefaceResource {};

class CFreeTypeFace : public CTypeface {
public:
    // Opens one face of the source and reports how many faces the font has. A small file
    // (up to 32768 bytes) is read into memory; a larger one is mapped.
    CFreeTypeFace(std::shared_ptr<TFreeTypeLibrary> library, const TTypefaceSource& source, int32_t faceIndex,
                  int32_t& faceCount);
    ~CFreeTypeFace() override;

    std::unique_ptr<CGlyph> GetGlyph(uint32_t code) override;
    bool HasGlyph(uint32_t code) const override;
    void ApplySize() override;
    int32_t MemoryUsed() const override { return 4464; }
    void ClearGlyphCache() override;
    void* NativeFace() const override { return iFace; }

    // The source as opened: with the file's bytes when it was read into memory.
    const TTypefaceSource& Source() const { return iSource; }
    double CapHeightRatio() const { return iCapRatio; }
    double DescentRatio() const { return iDescentRatio; }
    double XHeightRatio() const { return iXHeightRatio; }
    // The char size last set, in 1/64 pixel.
    int64_t CharSize() const { return iCharSize; }
    // Whether the outline of the code is in the cache.
    bool HasCachedOutline(uint32_t code) const;

private:
    struct Slot {
        int64_t code = -1;
        FT_GlyphRec_* outline = nullptr;
    };

    void ApplyFamilyRule();

    std::shared_ptr<TFreeTypeLibrary> iLibrary;
    FT_FaceRec_* iFace = nullptr;
    TTypefaceSource iSource;
    double iCapRatio = 0;
    double iDescentRatio = 0;
    double iXHeightRatio = 0;
    int64_t iCharSize = 0;
    Slot iSlots[256];
};

class CFreeTypeOutlineGlyph : public CGlyph {
public:
    // Takes the outline (in font units).
    CFreeTypeOutlineGlyph(std::shared_ptr<TFreeTypeLibrary> library, FT_GlyphRec_* outline, int32_t unitsPerEm);
    ~CFreeTypeOutlineGlyph() override;

    int32_t Draw(GraphicsContext* context, const FontSize& size, int32_t smoothing, double x, double y,
                 Rect* bounds) override;

    // How often an image was rendered, for tests of the image cache.
    int32_t RenderCount() const { return iRenderCount; }

private:
    void Render(const FontSize& size, int32_t smoothing, int32_t subX, int32_t subY);

    std::shared_ptr<TFreeTypeLibrary> iLibrary;
    FT_GlyphRec_* iOutline;
    int32_t iUnitsPerEm;
    bool iRendered = false;
    FontSize iRenderedSize;
    int32_t iRenderedSmoothing = 1;
    int32_t iSubX = 0;
    int32_t iSubY = 0;
    Rect iImageBounds;
    int32_t iRenderCount = 0;
};

// FreeType's error codes as Results: 0 none, 2 (unknown file format) 11, 64 (out of
// memory) 2, anything else 1.
uint32_t FreeTypeResult(int error);

}  // namespace OrvalisCore
