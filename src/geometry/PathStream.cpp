// The byte form of contours and paths: a point count, flags (bit 0 closed, bit 1 every
// point carries its type) and delta-coded points, all as varints; a path is its contour
// count and then its contours.
#include <algorithm>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

constexpr uint32_t kClosed = 1;
constexpr uint32_t kTyped = 2;

// Arrays whose size the data does not vouch for grow in steps of at most this many.
constexpr size_t kUnboundedStep = 4096;

// The difference of two coordinates with 32-bit wrap-around, so that every point reads
// back exactly as written.
int32_t WrappedDelta(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t WrappedSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

}  // namespace

void MContour::Write(DataOutputStream& stream) const {
    size_t n = PointCount();
    stream.WriteVarUint(n);
    if (n == 0) return;
    uint32_t flags = Closed() ? kClosed : 0;
    for (size_t i = 0; i < n; ++i) {
        if (Point(i).type != PointType::OnCurve) {
            flags |= kTyped;
            break;
        }
    }
    stream.WriteVarUint(flags);
    OutlinePoint previous;
    for (size_t i = 0; i < n; ++i) {
        OutlinePoint p = Point(i);
        if (flags & kTyped) stream.WriteVarUint(uint32_t(p.type));
        if (i == 0) {
            stream.WriteVarInt(p.x);
            stream.WriteVarInt(p.y);
        } else {
            stream.WriteVarInt(WrappedDelta(p.x, previous.x));
            stream.WriteVarInt(WrappedDelta(p.y, previous.y));
        }
        previous = p;
    }
}

void MPath::Write(DataOutputStream& stream) const {
    size_t n = ContourCount();
    stream.WriteVarUint(n);
    for (size_t i = 0; i < n; ++i) Contour(i).Write(stream);
}

Contour::Contour(DataInputStream& stream) {
    uint32_t n = stream.ReadVarUint32();
    if (n == 0) return;
    uint32_t flags = stream.ReadVarUint32();
    bool typed = flags & kTyped;
    // Every point takes at least two bytes (three with its type): a count the data cannot
    // hold is refused before anything is allocated. When the length of the data is
    // unknown the array grows as the points arrive.
    uint64_t left = stream.BytesLeft();
    uint64_t least = uint64_t(n) * (typed ? 3 : 2);
    if (left != UINT64_MAX && least > left) throw Result(ErrorCode::EndOfData);
    bool sized = left != UINT64_MAX;
    if (sized)
        iPoints.resize(n);
    else
        iPoints.reserve(std::min<size_t>(n, kUnboundedStep));

    OutlinePoint p;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t type = typed ? int32_t(stream.ReadVarUint32()) : PointType::OnCurve;
        int32_t x = stream.ReadVarInt32();
        int32_t y = stream.ReadVarInt32();
        p = i == 0 ? OutlinePoint(x, y, type) : OutlinePoint(WrappedSum(p.x, x), WrappedSum(p.y, y), type);
        if (sized)
            iPoints[i] = p;
        else
            iPoints.push_back(p);
    }
    iClosed = flags & kClosed;
}

Outline::Outline(DataInputStream& stream) {
    uint32_t n = stream.ReadVarUint32();
    // Every contour takes at least one byte.
    uint64_t left = stream.BytesLeft();
    if (left != UINT64_MAX && n > left) throw Result(ErrorCode::EndOfData);
    iContours.reserve(left != UINT64_MAX ? n : std::min<size_t>(n, kUnboundedStep));
    for (uint32_t i = 0; i < n; ++i) iContours.emplace_back(stream);
}

TAffineTransform::TAffineTransform(DataInputStream& stream) {
    a = stream.ReadDouble();
    b = stream.ReadDouble();
    c = stream.ReadDouble();
    d = stream.ReadDouble();
    tx = stream.ReadDouble();
    ty = stream.ReadDouble();
}

void TAffineTransform::Write(DataOutputStream& stream) const {
    for (double v : {a, b, c, d, tx, ty}) stream.WriteDouble(v);
}

}  // namespace OrvalisCore
