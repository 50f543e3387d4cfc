// Images into bitmaps: PNG or JPEG, told apart by their signatures.

#include <cstring>

#include "base/DataInputStream.h"
#include "base/Result.h"
#include "graphics/ImageCodecs.h"

namespace OrvalisCore {

namespace {

// Up to n bytes; a stream that ends early, even by throwing, gives fewer.
size_t ReadUpTo(DataInputStream& data, uint8_t* buffer, size_t n) {
    size_t count = 0;
    try {
        for (size_t one = 1; count < n && one == 1; count += one) data.Read(buffer + count, 1, &one);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::EndOfData) throw;
    }
    return count;
}

Bitmap DecodeImage(MInputStream& stream) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
    DataInputStream data(stream);
    uint8_t start[8];
    const size_t count = ReadUpTo(data, start, sizeof start);
    data.Seek(0);
    if (count == 8 && std::memcmp(start, kPng, 8) == 0) return DecodePng(data);
    if (count >= 3 && std::memcmp(start, kJpeg, 3) == 0) {
        stream.Seek(0);
        return DecodeJpeg(stream);
    }
    throw Result(ErrorCode::UnknownDataFormat);
}

}  // namespace

Bitmap::Bitmap(MInputStream& stream) : Bitmap(DecodeImage(stream)) {}

}  // namespace OrvalisCore
