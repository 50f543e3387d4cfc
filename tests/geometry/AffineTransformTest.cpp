/*
 * Tests the plane transform and the 4 x 4 matrix by applying them to points and rectangles whose
 * images can be worked out by hand, or by building the same map in two ways. Transforming changes
 * the argument in place, so a helper works on a copy of the point, and another turns a thrown
 * error into its code. Where an inversion or a projection is refused, the object is also checked
 * for being left as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/AffineTransform.h"

using namespace OrvalisCore;

namespace {

constexpr double kPi = std::numbers::pi;

PointFP Apply(const TAffineTransform& t, PointFP p) {
    t.Transform(p);
    return p;
}

void ExpectNear(const PointFP& a, const PointFP& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// Zero stands for no exception; one that is not a Result passes through and fails the test.
uint32_t Thrown(auto&& f) {
    try {
        f();
    } catch (const Result& r) {
        return r.Code();
    }
    return 0;
}

}  // namespace

TEST(AffineTransform, ComposesInOrder) {
    TAffineTransform t;
    t.Rotate(kPi / 2);
    ExpectNear(Apply(t, {1, 0}), {0, 1});

    // Concat applies its argument after the transform, PreConcat before it. For x = 1 that is (1 +
    // 10) x 2 = 22 against 1 x 2 + 10 = 12.
    TAffineTransform shiftThenScale(1, 0, 0, 1, 10, 0);
    shiftThenScale.Concat(TAffineTransform(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(Apply(shiftThenScale, {1, 1}), PointFP(22, 2));
    TAffineTransform scaleThenShift(1, 0, 0, 1, 10, 0);
    scaleThenShift.PreConcat(TAffineTransform(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(Apply(scaleThenShift, {1, 1}), PointFP(12, 2));

    TAffineTransform s(1, 2, 3, 4, 5, 6);
    s.Scale(0, 3);  // a zero factor changes nothing
    EXPECT_EQ(s, TAffineTransform(1, 2, 3, 4, 5, 6));
    // The numbers alternate between parts of the new x and parts of the new y. So 1, 3, 5 double
    // and 2, 4, 6 triple, the shift included, because the scale applies after what is already
    // there.
    s.Scale(2, 3);
    EXPECT_EQ(s, TAffineTransform(2, 6, 6, 12, 10, 18));
    EXPECT_FALSE(TAffineTransform(NAN, 0, 0, 1, 0, 0) == TAffineTransform(NAN, 0, 0, 1, 0, 0));
}

TEST(AffineTransform, Invert) {
    // The determinant is 2 x 0 - 0 x 0 = 0, and the error must leave every entry as it was.
    TAffineTransform singular(2, 0, 0, 0, 0, 0);
    EXPECT_EQ(Thrown([&] { singular.Invert(); }), ErrorCode::NoInverse);
    EXPECT_EQ(singular, TAffineTransform(2, 0, 0, 0, 0, 0));

    TAffineTransform t(1.5, -0.25, 0.75, 2, 30, -40);
    TAffineTransform inverse = t;
    inverse.Invert();
    TAffineTransform product = t;
    product.Concat(inverse);
    ExpectNear(Apply(product, {123, -456}), {123, -456});
}

TEST(AffineTransform, RoundedAndRectangleTransforms) {
    TAffineTransform half(1, 0, 0, 1, 0.5, 0);
    // Halves round away from zero on both sides; floor(x + 0.5) would turn -0.5 into 0 instead of
    // -1.
    struct Case {
        int32_t x, expected;
    } cases[] = {{-1, -1}, {0, 1}, {-2, -2}, {1, 2}};  // -0.5 rounds to -1, 0.5 to 1
    for (const Case& c : cases) {
        Point p(c.x, 0);
        half.TransformRounded(p);
        EXPECT_EQ(p.x, c.expected) << c.x;
    }
    Point far(INT32_MAX, 0);
    EXPECT_EQ(Thrown([&] { half.TransformRounded(far); }), ErrorCode::Overflow);

    TAffineTransform quarter;
    quarter.Rotate(kPi / 2);
    RectFP r(0, 0, 10, 20);
    // A quarter turn maps (x, y) to (-y, x), so y from 0 to 20 becomes x from -20 to 0. Corners
    // change places, which is why minimum and maximum have to be found again.
    quarter.TransformRect(r);
    EXPECT_NEAR(r.minX, -20, 1e-9);
    EXPECT_NEAR(r.maxX, 0, 1e-9);
    EXPECT_NEAR(r.minY, 0, 1e-9);
    EXPECT_NEAR(r.maxY, 10, 1e-9);

    Rect ir(0, 0, 3, 5);
    TAffineTransform(0.5, 0, 0, -0.5, 0, 0).TransformIntRect(ir);
    EXPECT_EQ(ir, Rect(0, -3, 2, 0));  // 1.5 -> 2, -2.5 -> -3
    Rect huge(0, 0, 1 << 30, 1);
    EXPECT_EQ(Thrown([&] { TAffineTransform(4, 0, 0, 1, 0, 0).TransformIntRect(huge); }), ErrorCode::Overflow);
}

TEST(AffineTransform, Classify) {
    // The kinds in this table add up like flags: 1 for the flip of y, 2 for a shift, 4 for the
    // scale and the quarter turn. A shifted flip is 1 + 2 = 3, a shifted turn 4 + 2 = 6.
    struct Case {
        TAffineTransform t;
        int32_t kind;
    } cases[] = {
        {TAffineTransform(), 0},
        {TAffineTransform(1, 0, 0, -1, 0, 5), 3},
        {TAffineTransform(1, 0, 0, -1, 0, 0), 1},
        {TAffineTransform(2, 0, 0, 2, 0, 0), 4},
        {TAffineTransform(1, 0, 0, 1, -3, 0), 2},
        {TAffineTransform(0, 1, -1, 0, 1, 1), 6},
    };
    for (const Case& c : cases) EXPECT_EQ(c.t.Classify(), c.kind);
}

TEST(AffineTransform, ExtractScale) {
    TAffineTransform t(-2, 0, 0, 3, 7, 8);
    double sx, sy;
    // Scales come out positive, so the mirroring of x stays behind as -1. The shift is left alone.
    t.ExtractScale(sx, sy);
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 3);
    EXPECT_EQ(t, TAffineTransform(-1, 0, 0, 1, 7, 8));

    // Scale, then rotate, then translate: the rotation and translation remain.
    TAffineTransform r(2, 0, 0, 3, 0, 0);
    r.Rotate(0.7);
    r.Concat(TAffineTransform(1, 0, 0, 1, 10, 20));
    r.ExtractScale(sx, sy);
    EXPECT_NEAR(sx, 2, 1e-12);
    EXPECT_NEAR(sy, 3, 1e-12);
    TAffineTransform expected;
    expected.Rotate(0.7);
    expected.Concat(TAffineTransform(1, 0, 0, 1, 10, 20));
    ExpectNear(Apply(r, {5, -9}), Apply(expected, {5, -9}));
}

TEST(AffineTransform, FixedPointDecomposeInterpolate) {
    // A rotation about (100, 50).
    TAffineTransform about(1, 0, 0, 1, -100, -50);
    about.Rotate(0.6);
    about.Concat(TAffineTransform(1, 0, 0, 1, 100, 50));
    ExpectNear(about.FixedPoint(), {100, 50}, 1e-6);
    // (0, 0) is also the answer when there is no fixed point, so a caller cannot tell this case
    // from the true centre in the next check.
    EXPECT_EQ(TAffineTransform(1, 0, 0, 1, 5, 5).FixedPoint(), PointFP(0, 0));  // none: parallel bisectors
    EXPECT_EQ(TAffineTransform(2, 0, 0, 2, 0, 0).FixedPoint(), PointFP(0, 0));
    EXPECT_EQ(TAffineTransform(2, 0, 0, 2, -1000, -1000).FixedPoint(), PointFP(1000, 1000));

    TAffineTransform sr(2, 0, 0, 3, 0, 0);
    sr.Rotate(0.5);
    TAffineDecomposition d = sr.Decompose();
    EXPECT_NEAR(d.rotation, 0.5, 1e-12);
    EXPECT_NEAR(d.scaleX, 2, 1e-12);
    EXPECT_NEAR(d.scaleY, 3, 1e-12);
    EXPECT_NEAR(d.skewX, 0, 1e-12);
    // The x axis collapses to zero here, so the angle has to come from the y axis, which points
    // the opposite way: half a turn.
    EXPECT_NEAR(TAffineTransform(0, 0, 0, -2, 0, 0).Decompose().rotation, kPi, 1e-12);

    TAffineTransform result;
    // The result is the second argument, between start and end. Halfway along a rotation about
    // (100, 50) is half the angle about the same centre, which blending the six numbers would not
    // give.
    TAffineTransform::Interpolate(TAffineTransform(), result, about, 0.5);
    TAffineTransform halfway(1, 0, 0, 1, -100, -50);
    halfway.Rotate(0.3);
    halfway.Concat(TAffineTransform(1, 0, 0, 1, 100, 50));
    ExpectNear(Apply(result, {300, -20}), Apply(halfway, {300, -20}), 1e-6);
    // The reciprocal of the scale runs evenly, so halfway from 1 to 4 is 1.6 and not 2.5.
    TAffineTransform::Interpolate(TAffineTransform(), result, TAffineTransform(4, 0, 0, 4, 0, 0), 0.5);
    ExpectNear(Apply(result, {1, 1}), {1.6, 1.6});  // 1 / ((1/4 - 1) / 2 + 1)
    TAffineTransform::Interpolate(TAffineTransform(), result, about, -1);
    EXPECT_EQ(result, TAffineTransform());
    TAffineTransform::Interpolate(TAffineTransform(), result, about, 1);
    EXPECT_EQ(result, about);
}

TEST(Matrix4x4, AffineRoundTripAndTransforms) {
    TAffineTransform a(1, 2, 3, 4, 5, 6);
    TMatrix4x4 m(a);
    EXPECT_EQ(m.ToAffine(), a);
    EXPECT_DOUBLE_EQ(m.m[2][2], std::sqrt(10.0));

    // Perspective puts -z into w: at z = -10 the division makes y = 5 / 10 = 0.5 and takes the far
    // plane to 1, while the near plane at z = -1 goes to -1. FlipY(10) mirrors at y = 10, so 3
    // becomes 2 x 10 - 3 = 17. A scale with a zero factor is ignored, as in the plane.
    struct Case {
        void (*apply)(TMatrix4x4&);
        double in[3], out[3];
    } cases[] = {
        {[](TMatrix4x4& t) { t.RotateZ(kPi / 2); }, {1, 0, 0}, {0, 1, 0}},
        {[](TMatrix4x4& t) { t.RotateX(kPi / 2); }, {0, 1, 0}, {0, 0, 1}},
        {[](TMatrix4x4& t) { t.RotateY(kPi / 2); }, {0, 0, 1}, {1, 0, 0}},
        {[](TMatrix4x4& t) { t.FlipY(10); }, {1, 3, 2}, {1, 17, 2}},
        {[](TMatrix4x4& t) { t.FlipY(0); }, {1, 3, 2}, {1, -3, 2}},
        {[](TMatrix4x4& t) { t.Translate(1, 2, 3), t.Scale(2, 2, 2); }, {1, 1, 1}, {4, 6, 8}},
        {[](TMatrix4x4& t) { t.Scale(2, 0, 2); }, {1, 1, 1}, {1, 1, 1}},
        {[](TMatrix4x4& t) { t.m[3][3] = 0; }, {1, 2, 3}, {1, 2, 3}},  // w = 0: undivided
        {[](TMatrix4x4& t) { t.m[3][3] = 2; }, {1, 2, 3}, {0.5, 1, 1.5}},
        {[](TMatrix4x4& t) { (void)t.Perspective(90, 1, 1, 10); }, {1, 0, -1}, {1, 0, -1}},  // w = 1
        {[](TMatrix4x4& t) { (void)t.Perspective(90, 1, 1, 10); }, {0, 5, -10}, {0, 0.5, 1}},
    };
    for (const Case& c : cases) {
        TMatrix4x4 t;
        c.apply(t);
        double x = c.in[0], y = c.in[1], z = c.in[2];
        t.Transform(x, y, z);
        EXPECT_NEAR(x, c.out[0], 1e-12);
        EXPECT_NEAR(y, c.out[1], 1e-12);
        EXPECT_NEAR(z, c.out[2], 1e-12);
    }
}

TEST(Matrix4x4, DeterminantAndInverse) {
    TMatrix4x4 d;
    d.m[0][0] = 2, d.m[1][1] = 3, d.m[2][2] = 4;
    EXPECT_EQ(d.Determinant(), 24);
    std::swap(d.m[0], d.m[1]);
    EXPECT_EQ(d.Determinant(), -24);

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> v(-3, 3);
    for (int n = 0; n < 20; ++n) {
        TMatrix4x4 m;
        for (auto& row : m.m)
            for (double& e : row) e = v(rng);
        TMatrix4x4 inverse = m;
        inverse.Invert();
        inverse.Concat(m);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(inverse.m[i][j], i == j ? 1 : 0, 1e-9);
    }
    TMatrix4x4 singular;
    singular.m[2][2] = 0;
    EXPECT_EQ(Thrown([&] { singular.Invert(); }), ErrorCode::NoInverse);
    EXPECT_EQ(singular.m[0][0], 1);
}

TEST(Matrix4x4, ProjectionArguments) {
    TMatrix4x4 m;
    EXPECT_EQ(m.Perspective(180, 1, 1, 10).Code(), 0u);
    TMatrix4x4 n;
    // 180 degrees is still accepted above, anything beyond is not. NaN compares false with every
    // limit, so a check that only looks for values out of range would let it through.
    struct Case {
        double fovy, aspect, nearZ, farZ;
    } bad[] = {{180.0001, 1, 1, 10}, {0, 1, 1, 10}, {60, 0, 1, 10}, {60, 1, 0, 10}, {60, 1, 10, 10}, {NAN, 1, 1, 2}};
    for (const Case& c : bad)
        EXPECT_EQ(n.Perspective(c.fovy, c.aspect, c.nearZ, c.farZ).Code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(n.Frustum(1, 1, -1, 1, 1, 2).Code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(n.Frustum(-1, 1, -1, 1, 2, 1).Code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(n.Determinant(), 1);  // unchanged
    EXPECT_EQ(n.Frustum(-1, 1, -1, 1, 1, 3).Code(), 0u);
    EXPECT_EQ(n.m[3][2], -1);
    EXPECT_EQ(n.m[3][3], 0);
}
