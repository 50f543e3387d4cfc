#pragma once
// What font a text wants: family, style, scripts, size with a transform, smoothing and
// colour.

#include <cstdint>

#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "graphics/Color.h"

namespace OrvalisCore {

// Style flags of fonts and typefaces.
namespace FontStyle {
inline constexpr uint32_t Bold = 1;
inline constexpr uint32_t Italic = 2;
inline constexpr uint32_t Serif = 4;
inline constexpr uint32_t Cursive = 8;
inline constexpr uint32_t Fantasy = 16;
inline constexpr uint32_t Monospace = 32;
}  // namespace FontStyle

// The em size in pixels and a transform applied to glyph outlines after they are scaled
// to it.
struct FontSize {
    double size = 12;
    TAffineTransform transform;

    // Clamps the size to 1..10000, rounds it to float precision and resets the
    // transform. Sizes that are not numbers count as the smallest.
    void Set(double newSize);
    bool operator==(const FontSize&) const = default;
};

struct FontSpec {
    uint32_t styleFlags = 0;
    uint32_t scriptMask = 0;  // scripts the typeface should cover (ScriptOf bits)
    String familyName;
    FontSize size;
    int32_t smoothing = 1;  // bit 0: anti-aliased 8-bit glyphs, else 1-bit
    TColor textColor = 0;
};

}  // namespace OrvalisCore
