#pragma once
// Drawing resources that count the strokes made with them: a solid stroke takes the
// stroking envelope once, so a dashed stroke's count is the number of dashes stroked.

#include <cstdint>
#include <vector>

#include "geometry/FastPath.h"
#include "graphics/DrawingResources.h"
#include "graphics/ScanlineRasterizer.h"

namespace OrvalisTest {

class StrokeCountingResources final : public OrvalisCore::MDrawingResources {
public:
    StrokeCountingResources() : iCells(kCellPoolSize), iRasterizer(iCells.data(), kCellPoolSize) {}
    uint8_t* CellPool() override { return iCells.data(); }
    OrvalisCore::TScanlineRasterizer& Rasterizer() override { return iRasterizer; }
    OrvalisCore::CEnvelope& ScratchEnvelope() override {
        ++strokes;
        return iEnvelope;
    }

    int32_t strokes = 0;

private:
    std::vector<uint8_t> iCells;
    OrvalisCore::TScanlineRasterizer iRasterizer;
    OrvalisCore::CEnvelope iEnvelope;
};

}  // namespace OrvalisTest
