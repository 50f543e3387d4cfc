#pragma once
// The PNG and JPEG decoders behind Bitmap(MInputStream&), and the limits every decoded
// image keeps to.

#include <cstdint>

#include "graphics/Bitmap.h"

namespace OrvalisCore {

class DataInputStream;

namespace ImageCode {
inline constexpr uint32_t NoPalette = 22;
inline constexpr uint32_t PngRead = 36;
inline constexpr uint32_t JpegRead = 37;
inline constexpr uint32_t PngWrite = 55;
}  // namespace ImageCode

// Images are refused before any row is allocated when a side exceeds 32767 pixels or the
// whole 2^26 pixels.
inline constexpr uint32_t kMaxImageSide = 32767;
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;
inline bool ImageSizeAllowed(uint64_t width, uint64_t height) {
    return width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

// Throw Result 36 (PNG) or 37 (JPEG) for what the decoder refuses, 7 for an image kind
// without a bitmap type.
Bitmap DecodePng(DataInputStream& stream);
Bitmap DecodeJpeg(MInputStream& stream);

}  // namespace OrvalisCore
