#pragma once
// Polygons rasterised into 8-bit masks for geometry's own pixel searches (the interior
// label path). Geometry has no rasterizer: the drawing library fills masks with its
// monochrome context, and the engine installs that fill when it is made.

#include <cstdint>
#include <memory>

namespace OrvalisCore {

class CEngine;
class MPath;

// Fills the path (26.6, non-zero winding) white into a zeroed mask of width x height
// bytes, rows width apart: 255 where a pixel is wholly covered. The engine may be null.
using MaskFill = void (*)(const std::shared_ptr<CEngine>& engine, const MPath& path, uint8_t* pixels, int32_t width,
                          int32_t height);

// Installs the fill for every later use; installing again replaces it.
void InstallMaskFill(MaskFill fill);
// The installed fill; Result 7 when none is installed.
void FillMask(const std::shared_ptr<CEngine>& engine, const MPath& path, uint8_t* pixels, int32_t width,
              int32_t height);

}  // namespace OrvalisCore
