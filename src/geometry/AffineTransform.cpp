/*
 * Does the arithmetic of 2D affine transforms and 4 x 4 matrices. In both, Concat and the
 * scalings, rotations and projections built on it act after what the object already does, so a
 * point meets the steps in the order of the calls. Interpolate blends two transforms by forming
 * their difference with Invert and Concat, splitting it with Decompose, which takes a centre from
 * FixedPoint, and appending a fraction of its translation, scale and rotation. Inverting something
 * with a zero determinant throws.
 */
#include "geometry/AffineTransform.h"

#include <cmath>
#include <numbers>

#include "base/Rounding.h"
#include "geometry/Line.h"

namespace OrvalisCore {

namespace {

TAffineTransform Translation(double x, double y) { return TAffineTransform(1, 0, 0, 1, x, y); }

// t then a rotation by angle about (cx, cy).
void RotateAbout(TAffineTransform& t, double cx, double cy, double angle) {
    // Rotate turns about the origin only, so the centre is moved there first and moved back
    // afterwards.
    t.Concat(Translation(-cx, -cy));
    t.Rotate(angle);
    t.Concat(Translation(cx, cy));
}

}  // namespace

void TAffineTransform::Concat(const TAffineTransform& o) {
    // A point maps to x' = a x + c y + tx, y' = b x + d y + ty. As o comes second, it acts on the
    // old translation too: a shift by 1 followed by a scale of 2 gives tx = 2. The result is built
    // apart because its terms need the old fields.
    TAffineTransform r(a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                       tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty);
    *this = r;
}

void TAffineTransform::PreConcat(const TAffineTransform& other) {
    // Here the other transform comes first and the present one acts on its result.
    TAffineTransform r = other;
    r.Concat(*this);
    *this = r;
}

void TAffineTransform::Invert() {
    double det = a * d - b * c;
    // Thrown before a field changes. Otherwise a scale of 2 with tx = 6 has determinant 4 and
    // inverts to a scale of 0.5 with tx = -12 / 4 = -3.
    if (det == 0) throw Result(ErrorCode::NoInverse);
    *this = TAffineTransform(d / det, -b / det, -c / det, a / det, (ty * c - tx * d) / det, (tx * b - ty * a) / det);
}

void TAffineTransform::Rotate(double angle) {
    // A positive angle turns the x axis towards the y axis; the existing translation is turned
    // with the rest.
    double s = std::sin(angle), k = std::cos(angle);
    Concat(TAffineTransform(k, s, -s, k, 0, 0));
}

void TAffineTransform::Scale(double sx, double sy) {
    // One zero factor cancels the whole call, so the transform is not made singular.
    if (sx == 0 || sy == 0) return;
    Concat(TAffineTransform(sx, 0, 0, sy, 0, 0));
}

void TAffineTransform::Transform(PointFP& p) const {
    // Kept aside because the line for y still needs the old x.
    double x = a * p.x + c * p.y + tx;
    p.y = b * p.x + d * p.y + ty;
    p.x = x;
}

void TAffineTransform::TransformRounded(Point& p) const {
    PointFP q(p.x, p.y);
    Transform(q);
    p = Point(RoundChecked(q.x, ErrorCode::Overflow), RoundChecked(q.y, ErrorCode::Overflow));
}

void TAffineTransform::TransformRect(RectFP& r) const {
    PointFP corners[4] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
    RectFP out;
    for (int i = 0; i < 4; ++i) {
        Transform(corners[i]);
        if (i == 0) {
            // The first corner starts the box, so that it spans transformed points only. A quarter
            // turn takes the rectangle (0, 0)-(2, 1) to (-1, 0)-(0, 2), which is why all four
            // corners are needed.
            out = RectFP(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
        } else {
            out.minX = std::fmin(out.minX, corners[i].x);
            out.maxX = std::fmax(out.maxX, corners[i].x);
            out.minY = std::fmin(out.minY, corners[i].y);
            out.maxY = std::fmax(out.maxY, corners[i].y);
        }
    }
    r = out;
}

void TAffineTransform::TransformIntRect(Rect& r) const {
    RectFP f(r);
    TransformRect(f);
    // Edges go to the nearest integer, not outwards, so the result can be up to half a unit inside
    // the exact box.
    r = Rect(RoundChecked(f.minX, ErrorCode::Overflow), RoundChecked(f.minY, ErrorCode::Overflow),
             RoundChecked(f.maxX, ErrorCode::Overflow), RoundChecked(f.maxY, ErrorCode::Overflow));
}

int32_t TAffineTransform::Classify() const {
    // Bit 2 marks a translation, bit 1 a plain flip of y, and bit 4 any other linear part than the
    // identity; 1 and 4 exclude each other. A flip with ty = 100 gives 3. The comparisons are
    // exact, so a tiny rounding remainder in b already gives 4.
    int32_t kind = (tx != 0 || ty != 0) ? 2 : 0;
    if (a == 1 && b == 0 && c == 0 && d == -1)
        kind |= 1;
    else if (!(a == 1 && b == 0 && c == 0 && d == 1))
        kind |= 4;
    return kind;
}

void TAffineTransform::ExtractScale(double& sx, double& sy) {
    if (b == 0 && c == 0) {
        // Without rotation or skew the scales are magnitudes, and the signs stay behind in the
        // transform as 1 or -1.
        sx = std::fabs(a);
        sy = std::fabs(d);
        a = a >= 0 ? 1 : -1;
        d = d >= 0 ? 1 : -1;
        return;
    }
    // The angle that turns the image of the x axis back onto the axis. After it, a is the length
    // of (a, b) and d is the determinant over that length, negative for a mirrored transform.
    double theta = (-b != 0 || a < 0) ? std::atan2(-b, a) : 0;
    TAffineTransform unrotated = *this;
    unrotated.Rotate(theta);
    double x = unrotated.a, y = unrotated.d;
    TAffineTransform r(x, 0, 0, y, 0, 0);
    // Putting the inverse scale in front leaves a remainder that, applied after the scale, gives
    // the old transform; its translation is unchanged. A zero scale throws here, before anything
    // is stored.
    r.Invert();
    r.Concat(*this);
    *this = r;
    sx = x;
    sy = y;
}

PointFP TAffineTransform::FixedPoint() const {
    const PointFP probes[3] = {{0, 0}, {1000, 1000}, {0, 1000}};
    PointFP images[3];
    for (int i = 0; i < 3; ++i) {
        images[i] = probes[i];
        Transform(images[i]);
        // A probe that does not move is itself a fixed point, and it has no displacement to build
        // a bisector from.
        if (images[i] == probes[i]) return probes[i];
    }
    // The perpendicular bisector of a point and its image: from their midpoint, across
    // the displacement.
    auto bisector = [&](int i, PointFP& from, PointFP& direction) {
        // A rotation's centre is equally far from a point and its image, so it lies on this line.
        // For a quarter turn about (100, 0), the first line runs from (50, -50) along (100, 100),
        // the second from (50, 950) along (100, -1900), and they cross at (100, 0).
        from = PointFP((probes[i].x + images[i].x) / 2, (probes[i].y + images[i].y) / 2);
        direction = PointFP(-(images[i].y - probes[i].y), images[i].x - probes[i].x);
    };
    PointFP m0, d0, m1, d1;
    bisector(0, m0, d0);
    bisector(1, m1, d1);
    // Probes in line with the centre give the same bisector; the third probe is off the line
    // through the first two.
    if (std::fabs(d0.x * d1.y - d0.y * d1.x) < 0.0001) bisector(2, m1, d1);
    PointFP out;
    Result r = LineIntersection(out.x, out.y, m0.x, m0.y, m0.x + d0.x, m0.y + d0.y, m1.x, m1.y, m1.x + d1.x,
                                m1.y + d1.y, nullptr);
    // A pure translation has parallel bisectors and no centre, so the origin stands in.
    if (r.Code() == ErrorCode::ParallelLines) return PointFP(0, 0);
    return out;
}

TAffineDecomposition TAffineTransform::Decompose() const {
    TAffineDecomposition r;
    double det = a * d - b * c;
    if (a != 0 || b != 0) {
        // The image of the x axis gives the rotation and the x scale, the determinant the y scale.
        // With a = 0, b = 2, c = -3, d = 0 that is a quarter turn, 2 and 6 / 2 = 3.
        double g = std::sqrt(a * a + b * b);
        r.rotation = std::acos(a / g);
        // The arc cosine covers only 0 to pi; the sign of b tells the direction of the turn.
        if (b < 0) r.rotation = -r.rotation;
        r.scaleX = g;
        r.scaleY = det / g;
        r.skewX = std::atan2(a * c + b * d, g * g);
    } else if (c != 0 || d != 0) {
        // With a and b both zero the second pair gives the angle instead; the determinant, and so
        // scaleX, is zero.
        double g = std::sqrt(c * c + d * d);
        double h = d >= 0 ? std::acos(-c / g) : -std::acos(c / g);
        r.rotation = std::numbers::pi / 2 - h;
        r.scaleX = det / g;
        r.scaleY = g;
        r.skewY = std::atan2(a * c + b * d, g * g);
    }
    PointFP centre = FixedPoint();
    r.centreX = centre.x;
    r.centreY = centre.y;
    // Undoing the rotation and then the scale leaves the translation as it was before both: a
    // scale of 2 with tx = 6 gives 3. Interpolate relies on this order.
    TAffineTransform rest = *this;
    if (r.rotation != 0) RotateAbout(rest, centre.x, centre.y, -r.rotation);
    double ix = 1 / r.scaleX, iy = 1 / r.scaleY;
    if (ix != 0 && iy != 0) rest.Scale(ix, iy);
    r.translationX = rest.tx;
    r.translationY = rest.ty;
    return r;
}

void TAffineTransform::Interpolate(const TAffineTransform& from, TAffineTransform& result, const TAffineTransform& to,
                                   double fraction) {
    // The ends are copied, so they are exact and need no inverse; between them a singular start
    // throws.
    if (fraction <= 0) {
        result = from;
        return;
    }
    if (fraction >= 1) {
        result = to;
        return;
    }
    // The transform that, applied after the start, gives the end.
    TAffineTransform difference = from;
    difference.Invert();
    difference.Concat(to);
    TAffineDecomposition dec = difference.Decompose();
    // A mirrored or collapsed difference has no gradual scale from 1, so the start is kept.
    if (dec.scaleX <= 0 || dec.scaleY <= 0) {
        result = from;
        return;
    }
    TAffineTransform r = from;
    // The parts are appended as translation, scale, rotation, the reverse of the order in which
    // Decompose removes them.
    r.tx += fraction * dec.translationX;
    r.ty += fraction * dec.translationY;
    if (dec.scaleX != 1 || dec.scaleY != 1) {
        // The reciprocal of the scale moves linearly: for a scale of 2 at one half, 1 / (-0.5 x
        // 0.5 + 1) = 1.33, not 1.5.
        double sx = 1 / ((1 / dec.scaleX - 1) * fraction + 1);
        double sy = 1 / ((1 / dec.scaleY - 1) * fraction + 1);
        if (sx != 0 && sy != 0) r.Scale(sx, sy);
    }
    if (dec.rotation != 0) RotateAbout(r, dec.centreX, dec.centreY, dec.rotation * fraction);
    // Stored last, so the result may be the same object as either input.
    result = r;
}

// The translation moves to the last column. Depth is scaled by the length of (a, c), which under a
// rotation with uniform scale is that scale.
TMatrix4x4::TMatrix4x4(const TAffineTransform& t)
    : m{{t.a, t.c, 0, t.tx}, {t.b, t.d, 0, t.ty}, {0, 0, std::sqrt(t.a * t.a + t.c * t.c), 0}, {0, 0, 0, 1}} {}

TAffineTransform TMatrix4x4::ToAffine() const {
    // Keeps the x and y terms only; depth and the perspective row are dropped.
    return TAffineTransform(m[0][0], m[1][0], m[0][1], m[1][1], m[0][3], m[1][3]);
}

void TMatrix4x4::Concat(const TMatrix4x4& other) {
    // Rows are taken from the other matrix, so it acts second, as in the affine Concat.
    TMatrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                other.m[i][0] * m[0][j] + other.m[i][1] * m[1][j] + other.m[i][2] * m[2][j] + other.m[i][3] * m[3][j];
    *this = r;
}

namespace {

// The 2 x 2 minors of rows 0-1 and rows 2-3, from which every cofactor follows.
struct Minors {
    double s[6];
    double c[6];
    explicit Minors(const double (&m)[4][4]) {
        s[0] = m[0][0] * m[1][1] - m[1][0] * m[0][1];
        s[1] = m[0][0] * m[1][2] - m[1][0] * m[0][2];
        s[2] = m[0][0] * m[1][3] - m[1][0] * m[0][3];
        s[3] = m[0][1] * m[1][2] - m[1][1] * m[0][2];
        s[4] = m[0][1] * m[1][3] - m[1][1] * m[0][3];
        s[5] = m[0][2] * m[1][3] - m[1][2] * m[0][3];
        c[5] = m[2][2] * m[3][3] - m[3][2] * m[2][3];
        c[4] = m[2][1] * m[3][3] - m[3][1] * m[2][3];
        c[3] = m[2][1] * m[3][2] - m[3][1] * m[2][2];
        c[2] = m[2][0] * m[3][3] - m[3][0] * m[2][3];
        c[1] = m[2][0] * m[3][2] - m[3][0] * m[2][2];
        c[0] = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    }
    double Determinant() const {
        // Each minor of the upper rows meets the one of the lower rows with the two remaining
        // columns, hence indices that add up to 5. For the identity only s[0] x c[5] = 1 remains.
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

}  // namespace

double TMatrix4x4::Determinant() const { return Minors(m).Determinant(); }

void TMatrix4x4::Invert() {
    Minors k(m);
    double det = k.Determinant();
    if (det == 0) throw Result(ErrorCode::NoInverse);
    const double* s = k.s;
    const double* c = k.c;
    double r[4][4];
    // The transposed cofactors, gathered apart because they read the old matrix throughout. For a
    // shift of 5 in x, s[4] = -5 and so r[0][3] = -5.
    r[0][0] = (m[1][1] * c[5] - m[1][2] * c[4] + m[1][3] * c[3]);
    r[0][1] = (-m[0][1] * c[5] + m[0][2] * c[4] - m[0][3] * c[3]);
    r[0][2] = (m[3][1] * s[5] - m[3][2] * s[4] + m[3][3] * s[3]);
    r[0][3] = (-m[2][1] * s[5] + m[2][2] * s[4] - m[2][3] * s[3]);
    r[1][0] = (-m[1][0] * c[5] + m[1][2] * c[2] - m[1][3] * c[1]);
    r[1][1] = (m[0][0] * c[5] - m[0][2] * c[2] + m[0][3] * c[1]);
    r[1][2] = (-m[3][0] * s[5] + m[3][2] * s[2] - m[3][3] * s[1]);
    r[1][3] = (m[2][0] * s[5] - m[2][2] * s[2] + m[2][3] * s[1]);
    r[2][0] = (m[1][0] * c[4] - m[1][1] * c[2] + m[1][3] * c[0]);
    r[2][1] = (-m[0][0] * c[4] + m[0][1] * c[2] - m[0][3] * c[0]);
    r[2][2] = (m[3][0] * s[4] - m[3][1] * s[2] + m[3][3] * s[0]);
    r[2][3] = (-m[2][0] * s[4] + m[2][1] * s[2] - m[2][3] * s[0]);
    r[3][0] = (-m[1][0] * c[3] + m[1][1] * c[1] - m[1][2] * c[0]);
    r[3][1] = (m[0][0] * c[3] - m[0][1] * c[1] + m[0][2] * c[0]);
    r[3][2] = (-m[3][0] * s[3] + m[3][1] * s[1] - m[3][2] * s[0]);
    r[3][3] = (m[2][0] * s[3] - m[2][1] * s[1] + m[2][2] * s[0]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = r[i][j] / det;
}

void TMatrix4x4::Translate(double dx, double dy, double dz) {
    if (dx == 0 && dy == 0 && dz == 0) return;
    // This and the methods below change only a few entries, relying on a new matrix being the
    // identity.
    TMatrix4x4 t;
    t.m[0][3] = dx;
    t.m[1][3] = dy;
    t.m[2][3] = dz;
    Concat(t);
}

void TMatrix4x4::Scale(double sx, double sy, double sz) {
    // One zero factor drops the other two as well.
    if (sx == 0 || sy == 0 || sz == 0) return;
    TMatrix4x4 t;
    t.m[0][0] = sx;
    t.m[1][1] = sy;
    t.m[2][2] = sz;
    Concat(t);
}

void TMatrix4x4::RotateX(double angle) {
    // A positive angle turns y towards z.
    TMatrix4x4 t;
    double s = std::sin(angle), k = std::cos(angle);
    t.m[1][1] = k, t.m[1][2] = -s, t.m[2][1] = s, t.m[2][2] = k;
    Concat(t);
}

void TMatrix4x4::RotateY(double angle) {
    // A positive angle turns z towards x, hence the sine signs opposite to the other two
    // rotations.
    TMatrix4x4 t;
    double s = std::sin(angle), k = std::cos(angle);
    t.m[0][0] = k, t.m[0][2] = s, t.m[2][0] = -s, t.m[2][2] = k;
    Concat(t);
}

void TMatrix4x4::RotateZ(double angle) {
    TMatrix4x4 t;
    double s = std::sin(angle), k = std::cos(angle);
    t.m[0][0] = k, t.m[0][1] = -s, t.m[1][0] = s, t.m[1][1] = k;
    Concat(t);
}

void TMatrix4x4::FlipY(double h) {
    // Mirrors about the line y = h, so y becomes 2h - y: with h = 100, 30 goes to -70, 70 and then
    // 170.
    Translate(0, -h, 0);
    TMatrix4x4 flip;
    flip.m[1][1] = -1;
    Concat(flip);
    if (h != 0) Translate(0, h, 0);
}

Result TMatrix4x4::Frustum(double left, double right, double bottom, double top, double nearZ, double farZ) {
    // Written as negated comparisons so that a NaN is refused too; the matrix is then unchanged.
    if (!(left < right) || !(bottom < top) || !(nearZ < farZ) || !(nearZ > 0) || !(farZ > 0))
        return Result(ErrorCode::InvalidArgument);
    TMatrix4x4 f;
    f.m[0][0] = 2 * nearZ / (right - left);
    f.m[0][2] = (right + left) / (right - left);
    f.m[1][1] = 2 * nearZ / (top - bottom);
    f.m[1][2] = (top + bottom) / (top - bottom);
    // Depth -nearZ ends at -1 and -farZ at 1 after the division: for 1 and 3 the entries are -2
    // and -3, and z = -3 gives 3 / 3.
    f.m[2][2] = -(farZ + nearZ) / (farZ - nearZ);
    f.m[2][3] = -2 * farZ * nearZ / (farZ - nearZ);
    // Makes w the negated depth, which Transform divides by.
    f.m[3][2] = -1;
    f.m[3][3] = 0;
    Concat(f);
    return Result();
}

Result TMatrix4x4::Perspective(double fovyDegrees, double aspect, double nearZ, double farZ) {
    if (!(fovyDegrees > 0) || fovyDegrees > 180 || !(aspect > 0) || !(nearZ > 0) || !(farZ > 0) || !(nearZ < farZ))
        return Result(ErrorCode::InvalidArgument);
    // Half the angle in radians gives the lower edge on the near plane: 90 degrees at nearZ 1
    // gives -1, and an aspect of 2 a left edge of -2.
    double e = -nearZ * std::tan(fovyDegrees * std::numbers::pi / 360);
    double g = e * aspect;
    // Very small inputs can underflow to zero, which would leave the frustum without width or
    // height.
    if (!(e < 0) || !(g < 0)) return Result(ErrorCode::InvalidArgument);
    return Frustum(g, -g, e, -e, nearZ, farZ);
}

void TMatrix4x4::Transform(double& x, double& y, double& z) const {
    double nx = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
    double ny = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
    double nz = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
    double w = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3];
    // A w of zero leaves the coordinates undivided.
    if (w != 0 && w != 1) {
        nx /= w;
        ny /= w;
        nz /= w;
    }
    x = nx;
    y = ny;
    z = nz;
}

}  // namespace OrvalisCore
