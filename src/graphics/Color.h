#pragma once
// The engine's colour value: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (0
// transparent, 255 opaque). Colours from users and style sheets are straight; the pixels
// of 32-bit bitmaps and the tables of paint servers are premultiplied by alpha. Byte
// products are reduced by (p + 255) >> 8 throughout.

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

class MString;

class TColor {
public:
    // Opaque black.
    constexpr TColor() noexcept = default;
    constexpr TColor(uint32_t value) noexcept : iValue(value) {}
    // Opaque black changed by the colour expression, as far as it is understood.
    explicit TColor(const MString& text) { Parse(*this, text); }

    constexpr operator uint32_t() const noexcept { return iValue; }
    constexpr uint32_t Value() const noexcept { return iValue; }
    constexpr uint32_t Red() const noexcept { return iValue & 0xFF; }
    constexpr uint32_t Green() const noexcept { return (iValue >> 8) & 0xFF; }
    constexpr uint32_t Blue() const noexcept { return (iValue >> 16) & 0xFF; }
    constexpr uint32_t Alpha() const noexcept { return iValue >> 24; }

    // Moves each channel towards the other colour's by amount / 256 (rounded up, negative
    // differences towards minus infinity); 0 or less keeps this colour, 255 or more copies
    // the other.
    void Mix(TColor other, int32_t amount) noexcept;
    // Mixes the blend colour's red, green and blue in by the blend colour's alpha, keeping
    // this colour's alpha; nothing happens when either alpha is 0.
    void Blend(TColor blend) noexcept;
    // Alpha becomes (opacity * alpha + 255) >> 8.
    void ScaleAlpha(int32_t opacity) noexcept;
    // Red, green and blue multiplied by alpha, for a colour that is not opaque.
    void Premultiply() noexcept;

    // Reads a colour expression: "none"; or terms with nothing between them, the first a
    // name of the colour table or '#' with 3, 4, 6 or 8 hexadecimal digits, each later one
    // '+', an optional amount (a fraction up to 1, else 0-255; 128 when missing) and a
    // colour that the colour so far is mixed towards the term's colour by that amount.
    // The empty text and "none" give transparent 0, a failing term opaque black. Returns the
    // code units read by the terms that succeeded; never throws.
    static size_t Parse(TColor& color, const MString& text) noexcept;

private:
    uint32_t iValue = 0xFF000000;
};

// One entry of the colour-name table: the lower-case name and its opaque colour.
struct TColorName {
    const char* name;
    uint32_t color;
};

// The 147 CSS colour keywords and four further names, sorted by name in byte order.
extern const TColorName kColorNames[151];

}  // namespace OrvalisCore
