// Bitmap icons and SVG drawn straight into contexts: an SVG document of arbitrary bytes
// drawn into a context under a transform, and as an icon of a style sheet (drawn again for
// each transform it is turned by); a bitmap of arbitrary pixels as an application's icon.
// Each icon is drawn at a position, drawn transformed into an area (checked against the
// area or tested against a label layer), tested for overlap with and without clipping,
// and measured. Every call ends in a code or a Result, never a crash, an overrun, a huge
// allocation or a hang.
//
// Input: a selector byte (bit 0: a bitmap icon instead of SVG; bits 1-2 the bitmap type),
// a width and a height byte (SVG icons: 0 is the document's own, then up to 63 pixels;
// bitmaps up to 31), a colour (4 bytes), a position (two int8 pixels), a transform (six
// bytes, each a small multiple of 1/8 or, from 0xF0, a hostile value), a flags byte (bit
// 0 test labels, bit 1 allow outside, bit 2 clip the overlap test), then the SVG document
// or the pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "FuzzNumbers.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/BitmapIcon.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kSide = 48;  // the contexts' pixels each way
constexpr size_t kHeader = 17;

double Coefficient(uint8_t b) { return OrvalisFuzz::SmallOrHostile(b); }

template <class F>
void Try(F f) {
    try {
        f();
    } catch (const Result&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size > 8192) return 0;
    const uint8_t selector = data[0];
    const bool bitmapIcon = selector & 1;
    int32_t width = data[1] & 63, height = data[2] & 63;
    TColor color(uint32_t(data[3]) << 24 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 8 | data[6]);
    const Point position{int8_t(data[7]), int8_t(data[8])};
    // Translations are in 1/64 pixel: the small values of the input are taken in pixels.
    TAffineTransform transform(Coefficient(data[9]), Coefficient(data[10]), Coefficient(data[11]),
                               Coefficient(data[12]), Coefficient(data[13]) * 64, Coefficient(data[14]) * 64);
    const uint8_t flags = data[15];
    const uint8_t* body = data + kHeader;
    const size_t bodySize = size - kHeader;

    C32BitColorBitmapGraphicsContext target(nullptr, kSide, kSide);
    C32BitColorBitmapGraphicsContext labels(nullptr, kSide, kSide);

    std::unique_ptr<CBitmapIcon> icon;
    if (bitmapIcon) {
        static const uint32_t types[] = {Bitmap::kAlpha8, Bitmap::kArgb, Bitmap::kBgr, Bitmap::kRgb565};
        width &= 31, height &= 31;
        auto bitmap = std::make_unique<Bitmap>(types[selector >> 1 & 3], uint32_t(width), uint32_t(height), 0);
        const size_t bytes = size_t(bitmap->RowBytes()) * bitmap->Height();
        if (bytes) std::memcpy(bitmap->Data(), body, std::min(bytes, bodySize));
        icon = std::make_unique<CBitmapIcon>(std::move(bitmap), Point(data[16] & 31, data[16] >> 3 & 31),
                                             Point(int8_t(data[16]), 0));
    } else {
        // The document straight into the context, under the transform.
        {
            CSvgXmlHandler handler(nullptr, width, height);
            MemoryInputStream document(body, bodySize);
            handler.Draw(document, &transform, &target);
        }
        // A style sheet's icon: the SVG bytes up to the document's final "</svg>" (or the end
        // of the input), which the icon adds itself.
        const char* hotSpots[] = {"50%", "0", "3px", "120%", "-2", "x"};
        constexpr char kEnd[] = "</svg>";
        const size_t endLength = sizeof kEnd - 1;
        const bool ended = bodySize >= endLength && std::memcmp(body + bodySize - endLength, kEnd, endLength) == 0;
        const size_t end = size - (ended ? endLength : 0);
        MemoryInputStream sheet(data, size);
        try {
            icon = std::make_unique<CBitmapIcon>(nullptr, sheet, int64_t(kHeader), int64_t(end), width, height,
                                                 String(hotSpots[data[16] % 6]), String(hotSpots[data[16] / 6 % 6]),
                                                 String(hotSpots[data[16] / 36 % 6]), String("50%"));
        } catch (const Result&) {
            return 0;
        }
    }

    Try([&] { icon->Draw(target, position, color); });
    Try([&] { icon->TestOverlap(labels, position, flags & 4); });
    TIconDrawParam param;
    param.target = &target;
    param.labelContext = &labels;
    param.area = Rect(0, 0, kSide, kSide);
    param.testLabels = flags & 1;
    param.allowOutside = flags & 2;
    Try([&] { icon->DrawTransformed(param, transform); });
    Try([&] { icon->DrawTransformed(param, TAffineTransform(1, 0, 0, 1, position.x * 64, position.y * 64)); });
    Try([&] { icon->Bounds(); });
    Try([&] { icon->LabelPosition(); });
    Try([&] { icon->MaxRadius(); });
    Try([&] { icon->PathStartOffset(); });
    Try([&] { icon->TestOverlap(labels, position, !(flags & 4)); });
    return 0;
}
