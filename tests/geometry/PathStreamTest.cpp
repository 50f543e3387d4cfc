/*
 * Checks the byte form of contours, outlines and affine transforms by writing objects to memory
 * and reading them back. A contour is a point count and, unless empty, a flag byte and the points
 * as differences from the one before; an outline is a contour count and its contours. Written()
 * gives the bytes, ReadBack() rebuilds an object and ReadError() turns a failed read into its
 * code. Many reads are repeated through a stream of tiny blocks that refuses to tell its length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"

using namespace OrvalisCore;

namespace {

using Bytes = std::vector<uint8_t>;

// With asContour set, path must really be a contour, as the static_cast is not checked. The forms
// differ: an outline puts its contour count first.
Bytes Written(const MPath& path, bool asContour) {
    MemoryOutputStream out;
    DataOutputStream s(out);
    if (asContour)
        static_cast<const MContour&>(path).Write(s);
    else
        path.Write(s);
    return out.Bytes();
}

// Delivers a few bytes at a time and does not know its length, as a pipe would not.
class TrickleStream final : public MInputStream {
public:
    // Keeps a reference, so the bytes must outlive the stream. A block of 0 would never advance.
    TrickleStream(const Bytes& bytes, size_t block) : iBytes(bytes), iBlock(block) {}
    void Read(const uint8_t*& data, size_t& length) override {
        if (iPosition >= iBytes.size()) throw Result(ErrorCode::EndOfData);
        data = iBytes.data() + iPosition;
        length = std::min(iBlock, iBytes.size() - iPosition);
        iPosition += length;
    }
    bool EndOfData() const override { return iPosition >= iBytes.size(); }
    void Seek(int64_t position) override { iPosition = size_t(position); }
    int64_t Position() const override { return int64_t(iPosition); }
    int64_t Length() const override { throw Result(ErrorCode::Unimplemented); }

private:
    const Bytes& iBytes;
    size_t iBlock;
    size_t iPosition = 0;
};

// Block 0 reads from memory of known length; other values go through TrickleStream, that many
// bytes at a time.
template <class T>
T ReadBack(const Bytes& bytes, size_t block = 0) {
    if (block) {
        TrickleStream in(bytes, block);
        DataInputStream s(in);
        return T(s);
    }
    MemoryInputStream in(bytes.data(), bytes.size());
    DataInputStream s(in);
    return T(s);
}

// Returns 0 when the read succeeds. Other exceptions, such as std::bad_alloc, are not caught here
// and fail the test.
template <class T>
uint32_t ReadError(const Bytes& bytes, size_t block = 0) {
    try {
        ReadBack<T>(bytes, block);
    } catch (const Result& r) {
        return r.Code();
    }
    return 0;
}

Contour Make(std::vector<OutlinePoint> points, bool closed) {
    Contour c;
    // The contour grows first, so that its last index exists when SetPoint fills it.
    for (const OutlinePoint& p : points) c.SetSize(c.PointCount() + 1), c.SetPoint(c.PointCount() - 1, p);
    c.SetClosed(closed);
    return c;
}

}  // namespace

TEST(PathStream, ContourBytes) {
    struct Case {
        // A difference d is stored as 2d, or -2d - 1 when negative, in groups of 7 bits, lowest
        // first. In the second case 100 becomes 200, written C8 01, and -50 becomes 99, written
        // 63.
        Contour contour;
        Bytes bytes;
    } cases[] = {
        {Make({}, true), {0x00}},
        {Make({{0, 0}, {100, -50}, {100, 0}}, true), {0x03, 0x01, 0x00, 0x00, 0xC8, 0x01, 0x63, 0x00, 0x64}},
        {Make({{0, 0}, {64, 64, 1}, {128, 0}}, false),
         {0x03, 0x02, 0x00, 0x00, 0x00, 0x01, 0x80, 0x01, 0x80, 0x01, 0x00, 0x80, 0x01, 0x7F}},
        {Make({{5, 5}, {4, 5}}, false), {0x02, 0x00, 0x0A, 0x0A, 0x01, 0x00}},
        // Differences beyond 32 bits wrap: five bytes at most, and the point reads back.
        {Make({{INT32_MAX, 0}, {INT32_MIN, 0}}, false), {0x02, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x02, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(c.contour, true), c.bytes);
        Contour back = ReadBack<Contour>(c.bytes);
        // Equality does not settle the closed flag: the empty contour made closed equals the one
        // read back open. Closed() is therefore compared on its own.
        EXPECT_EQ(back, c.contour);
        EXPECT_EQ(back.Closed(), c.contour.Closed() && c.contour.PointCount() > 0);  // empty reads back open
        EXPECT_EQ(ReadBack<Contour>(c.bytes, 1), c.contour);
    }

    // Plain points never carry types.
    const Point plain[] = {{1, 2}, {3, 4}};
    EXPECT_EQ(Written(ContourView(plain, 2, true), true), (Bytes{0x02, 0x01, 0x02, 0x04, 0x04, 0x04}));
    // Types are stored as read, unusual ones too; unknown flag bits are ignored.
    Contour odd = ReadBack<Contour>({0x01, 0x7E, 0x07, 0x00, 0x00});
    // In 0x7E the types bit, 2, is set and the closed bit, 1, is clear, so a type is read and the
    // contour is open.
    EXPECT_EQ(odd.Point(0), OutlinePoint(0, 0, 7));
    EXPECT_FALSE(odd.Closed());
}

TEST(PathStream, OutlineRoundTrip) {
    EXPECT_EQ(Written(Outline(), false), Bytes{0x00});
    Outline empties;
    empties.AppendContour();
    empties.AppendContour().SetClosed(true);
    EXPECT_EQ(Written(empties, false), (Bytes{0x02, 0x00, 0x00}));

    Outline o;
    o.Contours().push_back(Make({{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN, 2}, {0, 0, 2}, {-7, 9}}, true));
    o.AppendContour();
    o.Contours().push_back(Make({{10, 10}, {10, 10}, {11, 10, 1}, {20, -30}}, false));
    Bytes bytes = Written(o, false);
    // Blocks of 1 and 3 bytes make longer values straddle block borders.
    for (size_t block : {0, 1, 3}) {
        Outline back = ReadBack<Outline>(bytes, block);
        ASSERT_EQ(back, o);
        for (size_t i = 0; i < o.ContourCount(); ++i) EXPECT_EQ(back.Contour(i).Closed(), o.Contour(i).Closed());
    }

    TAffineTransform t(1, 0.5, -2, 3, 1e6, -1e-6);
    MemoryOutputStream out;
    DataOutputStream s(out);
    t.Write(s);
    // Six doubles of 8 bytes each, highest byte first.
    ASSERT_EQ(out.Size(), 48u);
    EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + 8), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ReadBack<TAffineTransform>(out.Bytes()), t);
}

TEST(PathStream, BadRecords) {
    Outline o;
    o.Contours().push_back(Make({{0, 0}, {300, -70000, 1}, {1, 1}}, true));
    o.Contours().push_back(Make({{5, 5}, {6, 6}}, false));
    Bytes full = Written(o, false);
    // Every truncation is the end of the data.
    for (size_t n = 0; n < full.size(); ++n) {
        Bytes cut(full.begin(), full.begin() + n);
        // No prefix may pass as a shorter outline, since the counts at the front promise more than
        // is left.
        EXPECT_EQ(ReadError<Outline>(cut), ErrorCode::EndOfData) << n;
        EXPECT_EQ(ReadError<Outline>(cut, 2), ErrorCode::EndOfData) << n;
    }

    struct Case {
        // A 32-bit value needs at most five groups of 7 bits, so a sixth byte means corrupt data.
        // In the last row the third point has only one of its three bytes.
        Bytes bytes;
        uint32_t error;
    } contours[] = {
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, ErrorCode::Corrupt},                      // overlong count
        {{0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}, ErrorCode::Corrupt},    // overlong coordinate
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00}, ErrorCode::EndOfData},        // 2^32 - 1 points
        {{0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, ErrorCode::EndOfData},  // typed points need 3 bytes
    };
    for (const Case& c : contours) {
        EXPECT_EQ(ReadError<Contour>(c.bytes), c.error);
        EXPECT_EQ(ReadError<Contour>(c.bytes, 1), c.error);  // unknown length: grows as it reads
    }
    // The two zeros after the count are empty contours; then the data runs out, long before 2^32 -
    // 1 of them.
    EXPECT_EQ(ReadError<Outline>({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00}), ErrorCode::EndOfData);
    EXPECT_EQ(ReadError<Outline>({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00}, 1), ErrorCode::EndOfData);
}

TEST(PathStream, UnusualTypesEndTheWalk) {
    // Read from data, a type above 2 is kept, and flattening stops at it.
    Outline o =
        ReadBack<Outline>({0x01, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x05, 0x00, 0x14, 0x00, 0x00, 0x14});
    ASSERT_EQ(o.Contour(0).Point(2).type, 5);
    // The two points before the type 5 stay; that point and the plain one after it are dropped.
    Outline flat = o.Flatten(1);
    ASSERT_EQ(flat.ContourCount(), 1u);
    EXPECT_EQ(flat.Contour(0).PointCount(), 2u);
}
