// PNG and JPEG decoding of arbitrary bytes: a bitmap within the image limits or a Result,
// never a crash; a decoded colour or indexed bitmap is written as PNG again.
#include <cstddef>
#include <cstdint>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "graphics/Bitmap.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryInputStream in(data, size);
    try {
        const Bitmap b(in);
        if (b.Width() > 32767 || b.Height() > 32767 || uint64_t(b.Width()) * b.Height() > (uint64_t(1) << 26))
            __builtin_trap();
        if ((uint64_t(b.Width()) + 1) * (uint64_t(b.Height()) + 1) <= 1 << 16) {
            MemoryOutputStream out;
            uint32_t result = 0;
            b.WritePng(result, out, size & 1);
            if (result == 0 && (b.Type() == 96 || b.Type() == 136)) {
                MemoryInputStream written(out.Data(), out.Size());
                const Bitmap back(written);
                if (back.Width() != b.Width() || back.Height() != b.Height()) __builtin_trap();
            }
        }
    } catch (const Result&) {
    }
    return 0;
}
