// Whole SVG documents drawn into a small bitmap: each gives a bitmap no larger than the
// requested size or none, and never crashes, hangs or allocates without bound. The first
// byte picks the requested size; the rest is the document.
#include <cstddef>
#include <cstdint>

#include "base/InputStream.h"
#include "base/Result.h"
#include "graphics/Bitmap.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192) return 0;
    // Sizes from 1 to 64 a side, so that documents cannot ask for big bitmaps.
    const int32_t side = 1 + (data[0] & 63);
    CSvgXmlHandler handler(nullptr, side, side);
    MemoryInputStream stream(data + 1, size - 1);
    const auto bitmap = handler.RenderToBitmap(stream, nullptr);
    if (bitmap && (bitmap->Width() != uint32_t(side) || bitmap->Height() != uint32_t(side))) __builtin_trap();
    return 0;
}
