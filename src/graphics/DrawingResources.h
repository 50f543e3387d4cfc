#pragma once
// What bitmap graphics contexts share through the engine they draw for: the scanline
// rasterizer with its cell pool and the envelope that strokes paths. One engine draws one thing at a time, so
// they are used without locking. The engine implements it.

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

class CEnvelope;
class TScanlineRasterizer;

class MDrawingResources {
public:
    static constexpr size_t kCellPoolSize = 65536;

    virtual ~MDrawingResources() = default;
    // kCellPoolSize bytes of working memory, the rasterizer's own: it keeps cells zero there
    // between drawings, so nothing else may write to it.
    virtual uint8_t* CellPool() = 0;
    // The rasterizer, initialised once over the cell pool.
    virtual TScanlineRasterizer& Rasterizer() = 0;
    // Reused for every stroke, so that stroking allocates no new paths.
    virtual CEnvelope& ScratchEnvelope() = 0;
};

}  // namespace OrvalisCore
