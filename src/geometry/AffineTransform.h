#pragma once
// Two-dimensional affine transforms and 4 x 4 homogeneous matrices. "A then B" means A is
// applied to a point first.

#include <cstdint>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/Result.h"

namespace OrvalisCore {

class DataInputStream;
class DataOutputStream;

// A transform split into its parts (angles in radians).
struct TAffineDecomposition {
    double translationX = 0;
    double translationY = 0;
    double centreX = 0;
    double centreY = 0;
    double rotation = 0;
    double scaleX = 1;
    double scaleY = 1;
    double skewX = 0;
    double skewY = 0;
};

// Maps (x, y) to (a x + c y + tx, b x + d y + ty).
struct TAffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    constexpr TAffineTransform() = default;
    constexpr TAffineTransform(double aa, double ab, double ac, double ad, double atx, double aty)
        : a(aa), b(ab), c(ac), d(ad), tx(atx), ty(aty) {}
    // Six doubles a, b, c, d, tx, ty in the stream's byte order.
    explicit TAffineTransform(DataInputStream& stream);
    void Write(DataOutputStream& stream) const;
    // Exact comparison; a NaN is never equal.
    constexpr bool operator==(const TAffineTransform&) const = default;

    // This becomes this then other.
    void Concat(const TAffineTransform& other);
    // This becomes other then this.
    void PreConcat(const TAffineTransform& other);
    // Throws Result 12 when singular, leaving the transform unchanged.
    void Invert();
    // This then a rotation by angle radians.
    void Rotate(double angle);
    // This then a scale; nothing when either factor is exactly 0.
    void Scale(double sx, double sy);

    void Transform(PointFP& p) const;
    // Rounded half away from zero; Result 17 when a coordinate leaves int32.
    void TransformRounded(Point& p) const;
    // The bounds of the four transformed corners.
    void TransformRect(RectFP& r) const;
    // The same, each bound rounded half away from zero; Result 17 outside int32.
    void TransformIntRect(Rect& r) const;

    // Bit set: 2 translation, 1 a y flip (1, 0, 0, -1), 4 any other non-identity linear part.
    int32_t Classify() const;
    // Splits off the scale, leaving a transform of unit scale (Result 12 for a zero scale).
    void ExtractScale(double& sx, double& sy);
    // A point the transform leaves in place, (0, 0) when there is none.
    PointFP FixedPoint() const;
    TAffineDecomposition Decompose() const;
    // A transform the fraction of the way from one to the other.
    static void Interpolate(const TAffineTransform& from, TAffineTransform& result, const TAffineTransform& to,
                            double fraction);
};

// A homogeneous 4 x 4 matrix m[row][column]; a point is the column (x, y, z, 1).
struct TMatrix4x4 {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    constexpr TMatrix4x4() = default;
    explicit TMatrix4x4(const TAffineTransform& t);

    TAffineTransform ToAffine() const;
    // This becomes this then other (other x this).
    void Concat(const TMatrix4x4& other);
    double Determinant() const;
    // Throws Result 12 when the determinant is exactly 0, leaving the matrix unchanged.
    void Invert();
    // Each appends to this; nothing when all offsets are 0 or any scale factor is 0.
    void Translate(double dx, double dy, double dz);
    void Scale(double sx, double sy, double sz);
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);
    // y becomes 2h - y.
    void FlipY(double h);
    // Append a projection; Result 15 (nothing changed) for impossible parameters, else 0.
    Result Frustum(double left, double right, double bottom, double top, double nearZ, double farZ);
    Result Perspective(double fovyDegrees, double aspect, double nearZ, double farZ);
    // Divides by w when w is neither 0 nor 1.
    void Transform(double& x, double& y, double& z) const;
};

}  // namespace OrvalisCore
