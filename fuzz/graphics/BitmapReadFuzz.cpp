// Stored bitmaps from arbitrary bytes: reading gives a bitmap whose pixels fit its bytes or
// a code with the empty bitmap; what was read is written and read back unchanged, and its
// pixels, trimmed and copied forms can be read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "graphics/Bitmap.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryInputStream in(data, size);
    DataInputStream reader(in);
    uint32_t result = 0;
    const Bitmap b = Bitmap::Read(result, reader);
    if (result) {
        if (!b.IsEmpty() || b.Type() != 8 || b.GetPalette()) __builtin_trap();
        return 0;
    }
    if (uint64_t(b.RowBytes()) * b.Height() > size) __builtin_trap();

    MemoryOutputStream out;
    DataOutputStream writer(out);
    if (b.Write(writer)) __builtin_trap();
    MemoryInputStream again(out.Data(), out.Size());
    DataInputStream reader2(again);
    const Bitmap c = Bitmap::Read(result, reader2);
    if (result || c.Type() != b.Type() || c.Width() != b.Width() || c.Height() != b.Height() ||
        c.RowBytes() != b.RowBytes())
        __builtin_trap();
    const size_t bytes = size_t(b.RowBytes()) * b.Height();
    if (bytes && std::memcmp(b.Data(), c.Data(), bytes)) __builtin_trap();

    // Walks over the pixels, bounded so that a wide bitmap stays quick.
    if ((uint64_t(b.Width()) + 1) * (uint64_t(b.Height()) + 1) <= 1 << 16) {
        const PixelReader read = b.TiledPixelReader();
        uint32_t sum = 0;
        for (uint32_t y = 0; y < b.Height(); ++y)
            for (uint32_t x = 0; x < b.Width(); ++x) sum += read(b, x, y);
        Rect r;
        const Bitmap t = b.Trim(true, true, true, true, r);
        if (!t.IsEmpty() && (r.minX < 0 || r.minY < 0 || uint32_t(r.maxY) > b.Height())) __builtin_trap();
        b.CopyRect(Rect(1, 1, 7, 5));
        b.CopyWithMargin(2);
        b.PalettedCopy();
        b.ColorCopy();
        if (b.Width() <= 256 && b.Height() <= 256) b.Blur(size & 1, double(size % 9) / 2);
        (void)sum;
    }
    return 0;
}
