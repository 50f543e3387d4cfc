/*
 * Checks TViewTransform, which joins an affine map-to-display matrix with a count of fractional
 * bits in the map coordinates. Expected values are worked out by hand from the matrix: display
 * results come in 64ths of a pixel when the last argument is true and in whole pixels when it is
 * false. The tests go from the derived scale figures, through conversions both ways, to edits of
 * the view, where each step starts from the state the one before left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/Result.h"
#include "geometry/ViewTransform.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;

namespace {

using OrvalisTest::CodeOf;

}  // namespace

TEST(ViewTransform, PixelLengthAndPointStep) {
    struct Case {
        TAffineTransform transform;
        int32_t f;
        double length;
        int32_t step;
    };
    const Case cases[] = {
        {{2, 0, 0, -2, 0, 0}, 5, 1, 1},
        {{0.001, 0, 0, -0.001, 0, 0}, 5, 0.0005, 2000},
        {{0, 0.3, 0.3, 0, 0, 0}, 0, 0.3 / 64, 213},
        {{64, 0, 0, 64, 7, 7}, 0, 1, 1},
        {{1e-300, 0, 0, 1e300, 0, 0}, 0, 0, INT32_MAX},  // a squared underflows
    };
    for (const Case& c : cases) {
        TViewTransform v(c.f, &c.transform);
        EXPECT_DOUBLE_EQ(v.PixelLength(), c.length);
        EXPECT_EQ(v.PointStep(), c.step);
        EXPECT_EQ(v.FractionalBits(), c.f);
        EXPECT_EQ(v.Update(), v.PixelLength());
    }
    TViewTransform plain;
    EXPECT_EQ(plain.MapToDisplayTransform(), TAffineTransform());
    EXPECT_EQ(plain.PointStep(), 64);
}

TEST(ViewTransform, Conversions) {
    const TAffineTransform t(2, 0, 0, -2, 640, 6400);
    TViewTransform v(5, &t);
    PointFP d, m;
    v.MapToDisplay({10, 20}, d, true);
    EXPECT_EQ(d, PointFP(660, 6360));
    v.MapToDisplay({10, 20}, d, false);
    EXPECT_EQ(d, PointFP(660.0 / 64, 6360.0 / 64));
    v.DisplayToMap(d, m, false);
    EXPECT_EQ(m, PointFP(10, 20));

    Point p;
    v.MapPointToDisplay({-321, 0}, p, true);  // -2 + 640 ... exact
    EXPECT_EQ(p, Point(-2, 6400));
    v.MapPointToDisplay({-320, 0}, p, false);  // 0 and 100
    EXPECT_EQ(p, Point(0, 100));
    v.MapPointToDisplay({-336, 0}, p, false);  // -32 / 64 = -0.5 rounds to -1
    EXPECT_EQ(p, Point(-1, 100));
    v.DisplayPointToMap({0, 100}, p, false);
    EXPECT_EQ(p, Point(-320, 0));

    Rect r;
    // The matrix flips y, so the corners must be put back in order: display y 0 maps to 3200 and y
    // 100 (6400 64ths) to 0.
    v.DisplayRectToMap(Rect(0, 0, 10, 100), r, false);
    EXPECT_EQ(r, Rect(-320, 0, 0, 3200));
    RectFP rf;
    v.DisplayRectToMapFP(RectFP(0, 0, 1, 1), rf, true);
    EXPECT_EQ(rf, RectFP(-320, 3199.5, -319.5, 3200));
    v.MapRectToDisplay(Rect(-320, 0, 0, 3200), r, false);
    EXPECT_EQ(r, Rect(0, 0, 10, 100));
    v.MapRectToDisplayFP(RectFP(0, 0, 32, 32), rf, false);
    EXPECT_EQ(rf, RectFP(10, 99, 11, 100));

    const TAffineTransform huge(1e9, 0, 0, 1e9, 0, 0);
    TViewTransform big(0, &huge);
    // 10 * 1e9 does not fit an int32 coordinate, which must be reported rather than wrapped.
    EXPECT_EQ(CodeOf([&] { big.MapPointToDisplay({10, 0}, p, true); }), ErrorCode::Overflow);
}

TEST(ViewTransform, ViewChanges) {
    const TAffineTransform start(2, 0, 0, -2, 100, 50);
    TViewTransform v(5, &start);
    v.RotateAndScaleAbout(0, 1, 320, 240);
    EXPECT_EQ(v.MapToDisplayTransform(), start);
    // Rotation counts as 0 although the y axis is flipped, so setting it to 0 changes nothing.
    v.SetRotation(0, 320, 240);
    EXPECT_EQ(v.MapToDisplayTransform(), start);

    // Rotating and scaling about a display point keeps the map point under it in place.
    PointFP centre, after;
    v.DisplayToMap({320, 240}, centre, false);
    v.RotateAndScaleAbout(0.3, 1.5, 320, 240);
    v.MapToDisplay(centre, after, false);
    EXPECT_NEAR(after.x, 320, 1e-9);
    EXPECT_NEAR(after.y, 240, 1e-9);
    EXPECT_NEAR(v.Rotation(), 0.3, 1e-12);
    EXPECT_NEAR(v.PixelLength(), 1.5, 1e-12);

    for (double angle : {-2.5, 0.0, 1.0, 3.0}) {
        // The angle is absolute, not added to the last one, so each pass must undo the rotation
        // before it.
        v.SetRotation(angle, 320, 240);
        EXPECT_NEAR(v.Rotation(), angle, 1e-12);
        v.MapToDisplay(centre, after, false);
        EXPECT_NEAR(after.x, 320, 1e-9);
        EXPECT_NEAR(after.y, 240, 1e-9);
        const TAffineTransform before = v.MapToDisplayTransform();
        v.SetRotation(angle, 320, 240);
        EXPECT_NEAR(v.MapToDisplayTransform().a, before.a, 1e-15);
    }

    TViewTransform w(0, &start);
    // The shift is in map units and applies before the matrix: the origin now lands where (10, -5)
    // did, at (120, 60).
    w.Translate(10, -5);
    PointFP a, b;
    w.MapToDisplay({0, 0}, a, true);
    TViewTransform(0, &start).MapToDisplay({10, -5}, b, true);
    EXPECT_EQ(a, b);
    w.TranslateDisplay(1, 2, false);
    w.MapToDisplay({0, 0}, b, true);
    EXPECT_EQ(b, a + PointFP(64, 128));
    w.TranslateDisplay(1, 2, true);
    w.MapToDisplay({0, 0}, a, true);
    EXPECT_EQ(a, b + PointFP(1, 2));
    w.Scale(0.5);
    // The scale of 2 is halved to 1, and with no fractional bits that gives 1 / 64.
    EXPECT_DOUBLE_EQ(w.PixelLength(), 1.0 / 64);
    EXPECT_EQ(w.PointStep(), 64);
    EXPECT_DOUBLE_EQ(w.Rotation(), 0);

    // A change that leaves no inverse changes nothing.
    const TAffineTransform singular(1, 2, 2, 4, 0, 0);
    const TAffineTransform before = w.MapToDisplayTransform();
    EXPECT_EQ(CodeOf([&] { w.Set(3, &singular); }), ErrorCode::NoInverse);
    // The determinant would be about -1e-400, which underflows to zero although the factor itself
    // is not zero.
    EXPECT_EQ(CodeOf([&] { w.Scale(1e-200); }), ErrorCode::NoInverse);
    // Still 0, not the 3 passed to Set along with the singular matrix.
    EXPECT_EQ(w.FractionalBits(), 0);
    EXPECT_EQ(w.MapToDisplayTransform(), before);
    EXPECT_EQ(w.PointStep(), 64);
    EXPECT_EQ(CodeOf([&] { TViewTransform(0, &singular); }), ErrorCode::NoInverse);
}
