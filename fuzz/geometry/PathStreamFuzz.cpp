// Outline records read from arbitrary bytes, in blocks of any size and with a known or
// unknown length, end in a Result or in an outline that writes and reads back unchanged
// and that the contour walk, flattening and point reduction handle.
#include <algorithm>
#include <cstdlib>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/OutputStream.h"
#include "geometry/Path.h"

using namespace OrvalisCore;

namespace {

class Blocks final : public MInputStream {
public:
    Blocks(const uint8_t* data, size_t size, size_t block, bool unknownLength)
        : iData(data), iSize(size), iBlock(block), iUnknownLength(unknownLength) {}
    void Read(const uint8_t*& data, size_t& length) override {
        if (iPosition >= iSize) throw Result(ErrorCode::EndOfData);
        data = iData + iPosition;
        length = std::min(iBlock, iSize - iPosition);
        iPosition += length;
    }
    bool EndOfData() const override { return iPosition >= iSize; }
    void Seek(int64_t position) override { iPosition = size_t(position); }
    int64_t Position() const override { return int64_t(iPosition); }
    int64_t Length() const override {
        if (iUnknownLength) throw Result(ErrorCode::Unimplemented);
        return int64_t(iSize);
    }

private:
    const uint8_t* iData;
    size_t iSize;
    size_t iBlock;
    bool iUnknownLength;
    size_t iPosition = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Blocks in(data, size, 1 + size % 7, size % 2);
    DataInputStream reader(in);
    Outline outline;
    try {
        outline = Outline(reader);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::EndOfData && r.Code() != ErrorCode::Corrupt) abort();
        return 0;
    }

    MemoryOutputStream out;
    DataOutputStream writer(out);
    outline.Write(writer);
    MemoryInputStream again(out.Data(), out.Size());
    DataInputStream reread(again);
    Outline back(reread);
    if (!(back == outline) || !again.EndOfData()) abort();
    for (size_t i = 0; i < outline.ContourCount(); ++i)
        if (back.Contour(i).Closed() != (outline.Contour(i).Closed() && outline.Contour(i).PointCount() > 0)) abort();

    // Coarse flattening keeps the work small even for curves across the whole int32 range.
    Outline flat = outline.Flatten(1 << 16);
    if (flat.HasCurves()) abort();
    for (Contour& c : outline.Contours()) c.ReducePoints(1000);
    return 0;
}
