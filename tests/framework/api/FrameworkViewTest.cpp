// The framework's view: panning, zooming and rotating with the change tail, limit
// geometries that refit or shift the view, fitting, sizes, resolution, follow mode, view
// states, and perspective with its matrix against a camera built here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FrameworkFixture.h"
#include "base/Result.h"
#include "engine/Map.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/ViewState.h"
#include "geometry/AffineTransform.h"
#include "geometry/Projection.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Where a map point (map units) is shown.
Point2<double> Shown(const Framework& framework, Point2<double> map) {
    // ConvertCoords overwrites its arguments. The point is taken by value, so the caller's copy
    // stays in map units and can be shown again after the view has changed.
    EXPECT_EQ(framework.ConvertCoords(map.x, map.y, CoordinateType::MapUnits, CoordinateType::DisplayPixels), 0u);
    return map;
}

Point2<double> MapPointAt(const Framework& framework, Point2<double> display) {
    // The inverse of Shown. Tests take a map point with it before a view change and then ask Shown
    // where that point went.
    EXPECT_EQ(framework.ConvertCoords(display.x, display.y, CoordinateType::DisplayPixels, CoordinateType::MapUnits),
              0u);
    return display;
}

// A closed rectangle of display pixels as map units now.
TContourSet DisplayRectInMapUnits(const Framework& framework, RectFP rect) {
    // The result is tied to the ground at the time of the call: a later pan or zoom moves and
    // scales the rectangle on the display, which is what the limit tests measure with BoxShown.
    TContourSet set(rect, CoordinateType::DisplayPixels);
    EXPECT_EQ(framework.ConvertGeometryCoords(set, CoordinateType::MapUnits), 0u);
    return set;
}

// The set is taken by value because the conversion works in place. The caller's set must stay in
// map units for the next measurement.
RectFP BoxShown(const Framework& framework, TContourSet set) {
    EXPECT_EQ(framework.ConvertGeometryCoords(set, CoordinateType::DisplayPixels), 0u);
    // The box starts inside out, so the first point replaces all four sides. A set without points
    // would return it unchanged.
    RectFP box(1e300, 1e300, -1e300, -1e300);
    for (const auto& contour : set.contours)
        for (const OutlinePointFP& p : contour)
            box = RectFP(std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x),
                         std::max(box.maxY, p.y));
    return box;
}

}  // namespace

TEST_F(FrameworkTest, PanMovesTheContentAndTellsOnce) {
    const Point2<double> map = MapPointAt(*framework, {100, 100});
    // A positive x moves the view to the right, so the content goes left and the point at 100 is
    // shown at 90.
    ASSERT_EQ(framework->Pan(10, 0), 0u);
    const Point2<double> shown = Shown(*framework, map);
    EXPECT_NEAR(shown.x, 90, 1e-6);
    EXPECT_NEAR(shown.y, 100, 1e-6);
    EXPECT_EQ(recorder->heard, "v");
    EXPECT_EQ(framework->DrawnState(), 0);

    // This form drags the first point to the second, the opposite sense of the form above: the
    // content moves by (+10, +20), and y goes from 100 to 120.
    ASSERT_EQ(framework->Pan(Point(90, 100), Point(100, 120)), 0u);
    EXPECT_NEAR(Shown(*framework, map).y, 120, 1e-6);
    ASSERT_EQ(framework->SetViewCenter(map.x, map.y, CoordinateType::MapUnits), 0u);
    // The display is 256 pixels wide, so a point made the centre is shown at 128.
    EXPECT_NEAR(Shown(*framework, map).x, 128, 1e-6);
    EXPECT_EQ(framework->Pan(0, 0, CoordinateType::DisplayPixels, NAN, 0, CoordinateType::DisplayPixels), 15u);
    EXPECT_EQ(framework->Pan(0, 0, 9, 0, 0, CoordinateType::DisplayPixels), 15u);
    // Three calls succeeded and two were refused, the NaN and the unknown coordinate type 9, so
    // exactly three notices are heard.
    EXPECT_EQ(recorder->heard, "vvv");
}

// A pan or centre that would take the view's centre beyond the projection's range (past
// the int32 map units, or off the earth), or that names a point in degrees off the earth,
// is refused with 15 and changes nothing: not the view, the drawn state or the observers.
TEST_F(FrameworkTest, PansAndCentresBeyondTheProjectionsRangeChangeNothing) {
    uint32_t code = 1;
    // Drawing once brings the drawn state to 1. Without that it would already be 0, and a refused
    // call that wrongly reset it would go unseen.
    ASSERT_NE(framework->MapBitmap(code), nullptr);
    ASSERT_EQ(framework->DrawnState(), 1);
    recorder->heard.clear();
    const ViewState before = framework->GetViewState();
    const Point2<double> town = MapPointAt(*framework, {30, 40});
    // The coordinate types are given as numbers here: 0 for degrees, 1 for display pixels and 2
    // for map units. The map unit case uses -3e9 because int32 ends at -2147483648.
    const std::pair<const char*, std::function<uint32_t()>> cases[] = {
        {"pan by 1e300 pixels", [&] { return framework->Pan(0, 0, 1, 1e300, 0, 1); }},
        {"pan by -1e300 pixels up", [&] { return framework->Pan(0, 0, 1, 0, -1e300, 1); }},
        {"pan by the most int32 pixels", [&] { return framework->Pan(INT32_MAX, 0); }},
        {"pan past the int32 map units", [&] { return framework->Pan(0, 0, 2, -3e9, 0, 2); }},
        {"pan to a longitude off the earth", [&] { return framework->Pan(0, 0, 0, 200, 0, 0); }},
        {"centre at 1e300 map units", [&] { return framework->SetViewCenter(1e300, 0, 2); }},
        {"centre at 1e12 pixels", [&] { return framework->SetViewCenter(0, 1e12, 1); }},
        {"centre at longitude 1e10", [&] { return framework->SetViewCenter(1e10, 0, 0); }},
        {"centre at latitude 95", [&] { return framework->SetViewCenter(0, 95, 0); }},
    };
    // The cases run one after another on the same framework, each compared with the state before
    // the first, so a change left by one would also show in those that follow.
    for (const auto& [what, run] : cases) {
        EXPECT_EQ(run(), 15u) << what;
        EXPECT_EQ(framework->GetViewState(), before) << what;
        EXPECT_EQ(framework->DrawnState(), 1) << what;
    }
    EXPECT_EQ(recorder->heard, "");
    // The view can still be put anywhere on the map, exactly.
    ASSERT_EQ(framework->Pan(0, 0, 1, 1000, 0, 1), 0u);
    ASSERT_EQ(framework->SetViewCenter(town.x, town.y, CoordinateType::MapUnits), 0u);
    const Point2<double> shown = Shown(*framework, town);
    EXPECT_NEAR(shown.x, framework->Map()->Width() / 2, 1e-6);
    EXPECT_NEAR(shown.y, framework->Map()->Height() / 2, 1e-6);
}

TEST_F(FrameworkTest, SmallLimitAreasRefitAndLargeOnesOnlyShift) {
    ASSERT_EQ(framework->Resize(500, 500), 0u);
    // 100 x 100 pixels: any view change fits the view to it again.
    TContourSet small = DisplayRectInMapUnits(*framework, RectFP(200, 200, 300, 300));
    ASSERT_EQ(framework->SetViewLimits(0, 0, small), 0u);
    ASSERT_EQ(framework->Pan(7, 3), 0u);
    // The 100 pixel square must fill the 500 pixel view, five times its former size, and its
    // middle must be at 250, so the pan of (7, 3) itself is lost in the refit.
    RectFP box = BoxShown(*framework, small);
    EXPECT_NEAR(std::max(box.maxX - box.minX, box.maxY - box.minY), 500, 2);
    EXPECT_NEAR((box.minX + box.maxX) / 2, 250, 2);

    // 100 wide and 900 high: nothing to refit, and no gap facing an overhang.
    ASSERT_EQ(framework->SetViewToRect(0, 0, 500, 500, CoordinateType::DisplayPixels, 0, 0), 0u);
    // The area overhangs the top and bottom by 200 pixels and leaves gaps of 200 at both sides.
    // With no overhang across from a gap there is nothing to shift, and the pan of 10 stays as
    // asked: 200 becomes 190.
    TContourSet tall = DisplayRectInMapUnits(*framework, RectFP(200, -200, 300, 700));
    ASSERT_EQ(framework->SetViewLimits(0, 0, tall), 0u);
    ASSERT_EQ(framework->Pan(10, 0), 0u);
    box = BoxShown(*framework, tall);
    EXPECT_NEAR(box.minX, 190, 1e-6);
    EXPECT_NEAR(box.minY, -200, 1e-6);

    // A gap of 20 or 50 pixels at the left while the area overhangs the right.
    struct Case {
        double left, right, shift;
    };
    // The shift is the smaller of gap and overhang, in whole pixels. With the sides at 20.25 and
    // 800 the gap is 20 and the overhang 300, so 20. With 300.25 and 550 the overhang is just 50,
    // so 50, which puts the right side on the display's edge at 500.
    for (const Case& c : {Case{20.25, 800, 20}, Case{300.25, 550, 50}}) {
        TContourSet wide = DisplayRectInMapUnits(*framework, RectFP(c.left, -100, c.right, 600));
        ASSERT_EQ(framework->SetViewLimits(0, 0, wide), 0u);
        // The redraw is enough to have the limits applied, without a pan that would blur the
        // measured shift. Above and below, the area overhangs by 100 pixels each, so y must not
        // move.
        framework->ForceRedraw();
        box = BoxShown(*framework, wide);
        EXPECT_NEAR(box.minX, c.left - c.shift, 1e-6) << c.left;
        EXPECT_NEAR(box.minY, -100, 1e-6) << c.left;
    }
}

TEST_F(FrameworkTest, SwitchingTheMemoryDataBaseBringsTheViewBackWithinItsLimits) {
    ASSERT_EQ(framework->Resize(500, 500), 0u);
    TContourSet small = DisplayRectInMapUnits(*framework, RectFP(200, 200, 300, 300));
    ASSERT_EQ(framework->SetViewLimits(0, 0, small), 0u);
    // The map moved behind the framework's back, 300 pixels to the right.
    framework->Map()->Pan(250, 250, CoordinateType::DisplayPixels, 550, 250, CoordinateType::DisplayPixels, nullptr);
    ASSERT_GT(BoxShown(*framework, small).minX, 400);
    // Neither size nor position is asked for here. The switch alone must run the limit check,
    // which fits the 100 pixel area to the 500 pixel view again.
    framework->EnableDrawingMemoryDataBase(false);
    const RectFP box = BoxShown(*framework, small);
    EXPECT_NEAR(std::max(box.maxX - box.minX, box.maxY - box.minY), 500, 2);
    EXPECT_NEAR((box.minX + box.maxX) / 2, 250, 2);
}

TEST_F(FrameworkTest, LimitsAndFittingRefuseGeometryWithoutAPoint) {
    const ViewState before = framework->GetViewState();
    TContourSet empty(CoordinateType::MapUnits, true);
    // The set now has two contours and still no point, so counting contours is not enough to find
    // it empty. The set called none below has no contour at all.
    empty.contours.emplace_back();
    EXPECT_EQ(framework->SetViewLimits(1000, 2000, empty), 15u);
    // The refused call also carried scale limits of 1000 and 2000. The minimum still being 100
    // shows that the geometry is checked before they are stored.
    EXPECT_EQ(framework->Map()->MinScaleDenominator(), 100);
    EXPECT_EQ(framework->SetViewToGeometry(empty, 0, 0), 15u);
    TContourSet none(CoordinateType::MapUnits, true);
    none.contours.clear();
    EXPECT_EQ(framework->SetViewToGeometry(none, 0, 0), 15u);

    // Objects that are null, or none at all, leave the view alone.
    const MapObject* nulls[2] = {nullptr, nullptr};
    // A null pointer with a count of 3 and an array of null entries must both be survived, and
    // they count as success: there is nothing to fit, so the view stays and nobody is told.
    EXPECT_EQ(framework->SetViewToObjects(nulls, 2, 0, 0), 0u);
    EXPECT_EQ(framework->SetViewToObjects(nullptr, 3, 0, 0), 0u);
    EXPECT_EQ(framework->SetViewToObjects(std::vector<std::unique_ptr<MapObject>>(), 0, 0), 0u);
    EXPECT_EQ(framework->SetViewToObject(nullptr, 0, 0), 0u);
    EXPECT_EQ(framework->GetViewState(), before);
    EXPECT_EQ(recorder->heard, "");

    // Zeros do not become limits of 0: the scale range afterwards is 100 to 1e9.
    ASSERT_EQ(framework->SetViewLimits(0, 0), 0u);
    EXPECT_EQ(framework->Map()->MinScaleDenominator(), 100);
    EXPECT_EQ(framework->Map()->MaxScaleDenominator(), 1e9);
    EXPECT_EQ(recorder->heard, "");
}

TEST_F(FrameworkTest, FittingARectangleCentresIt) {
    // The rectangle is 0.1 degrees wide and 0.2 high in a square view, so the height decides the
    // scale. The 10 is a margin in pixels, which is why latitude 0.3 ends up at y = 10 further
    // down.
    ASSERT_EQ(framework->SetViewToRect(0.1, 0.1, 0.2, 0.3, CoordinateType::Degrees, 10, 0), 0u);
    double x = 0.15, y = 0.2;
    ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::Degrees, CoordinateType::DisplayPixels), 0u);
    EXPECT_NEAR(x, 128, 1);
    EXPECT_NEAR(y, 128, 1);
    // The conversion takes both coordinates by reference, so an x has to be supplied although only
    // y is of interest.
    double top = 0.3, dummy = 0.15;
    ASSERT_EQ(framework->ConvertCoords(dummy, top, CoordinateType::Degrees, CoordinateType::DisplayPixels), 0u);
    EXPECT_NEAR(top, 10, 1);
    EXPECT_EQ(recorder->heard, "v");
}

TEST_F(FrameworkTest, ZoomAboutTheCentreEqualsZoomAboutItsPoint) {
    const ViewState start = framework->GetViewState();
    ASSERT_EQ(framework->Zoom(2), 0u);
    const ViewState a = framework->GetViewState();
    // A factor of 2 halves the scale denominator, that is, the map is shown twice as large.
    EXPECT_NEAR(a.scaleDenominator, start.scaleDenominator / 2, 1e-6 * start.scaleDenominator);
    ASSERT_EQ(framework->SetViewState(start), 0u);
    ASSERT_EQ(framework->Zoom(2, 128, 128, CoordinateType::DisplayPixels), 0u);
    const ViewState b = framework->GetViewState();
    // The centre is compared exactly, so zooming about a given point may not let the centre drift
    // by rounding when that point is the centre itself.
    EXPECT_EQ(b.centerLongitude, a.centerLongitude);
    EXPECT_EQ(b.centerLatitude, a.centerLatitude);
    EXPECT_NEAR(b.scaleDenominator, a.scaleDenominator, 1e-9 * a.scaleDenominator);

    ASSERT_EQ(framework->SetRotation(45), 0u);
    EXPECT_NEAR(framework->Rotation(), 45, 1e-9);
    // SetRotation takes an absolute angle and Rotate adds to it: 45 - 15 = 30.
    ASSERT_EQ(framework->Rotate(-15), 0u);
    EXPECT_NEAR(framework->Rotation(), 30, 1e-9);
    // The pivot is taken while the view stands at 30 degrees. Turning back to 0 about display
    // point (40, 60) must leave the same map point there, which a rotation about the centre would
    // not.
    const Point2<double> pivot = MapPointAt(*framework, {40, 60});
    ASSERT_EQ(framework->SetRotationAbout(0, 40, 60, CoordinateType::DisplayPixels), 0u);
    const Point2<double> shown = Shown(*framework, pivot);
    EXPECT_NEAR(shown.x, 40, 1e-6);
    EXPECT_NEAR(shown.y, 60, 1e-6);
    EXPECT_EQ(framework->Zoom(NAN), 15u);
}

TEST_F(FrameworkTest, LabelUpAngleSizeAndResolution) {
    EXPECT_EQ(framework->SetLabelUpAngle(0), 0);
    EXPECT_EQ(framework->Map()->LabelUpVector(), Point2<double>(0, 1));
    // The angle is set twice, so the result compared comes from a call made with 30 already in
    // force. The check therefore holds whether the call returns the former angle or the new one.
    framework->SetLabelUpAngle(30);
    EXPECT_NEAR(framework->SetLabelUpAngle(30), 30, 1e-9);

    recorder->heard.clear();
    // Asking for the present size succeeds but is no change, so no observer hears of it.
    EXPECT_EQ(framework->Resize(256, 256), 0u);
    EXPECT_EQ(recorder->heard, "");
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{40000, 10}, std::pair{10, 32768}})
        EXPECT_EQ(framework->Resize(w, h), 15u);
    // The sizes refused above include 0, a negative one and 32768, one more than a signed 16-bit
    // number holds. None of them left a trace in the width.
    EXPECT_EQ(framework->Map()->Width(), 256);
    ASSERT_EQ(framework->Resize(320, 200), 0u);
    EXPECT_EQ(framework->Map()->Width(), 320);
    EXPECT_EQ(framework->GetViewState().height, 200);
    EXPECT_EQ(recorder->heard, "v");

    framework->SetResolutionDpi(144);
    EXPECT_DOUBLE_EQ(framework->ResolutionDpi(), 144);
    // The pixel size is 72 divided by the resolution: 72 / 144 = 0.5.
    EXPECT_EQ(framework->Map()->PixelSize(), 0.5);
    // A resolution of 0 would make the pixel infinitely large and 1e9 would make it vanish. Both
    // are held within 1/256 to 256, whereas NaN further down is ignored and keeps the last value.
    framework->SetResolutionDpi(0);
    EXPECT_EQ(framework->Map()->PixelSize(), 256);
    framework->SetResolutionDpi(1e9);
    EXPECT_EQ(framework->Map()->PixelSize(), 1.0 / 256);
    recorder->heard.clear();
    framework->SetResolutionDpi(NAN);
    EXPECT_EQ(framework->Map()->PixelSize(), 1.0 / 256);
    EXPECT_EQ(recorder->heard, "");
}

TEST_F(FrameworkTest, FollowModeAndRedrawNotifications) {
    // The mode 7 is accepted with code 0 but tells nobody.
    EXPECT_EQ(framework->SetFollowMode(7), 0u);
    EXPECT_EQ(recorder->heard, "");
    // Without a navigator only the tail runs.
    EXPECT_EQ(framework->SetFollowMode(1), 0u);
    EXPECT_EQ(recorder->heard, "v");
    EXPECT_EQ(framework->SetFollowMode(1), 0u);
    // Setting the mode that is already in force is no change, so there is still one notice.
    EXPECT_EQ(recorder->heard, "v");

    auto all = std::make_shared<TAllChanges>();
    framework->AddObserver(all);
    framework->ForceRedraw();
    framework->ForceRedrawAll();
    // ForceRedraw accounts for the first v and ForceRedrawAll for the rest, so the string also
    // fixes the order in which the notices are sent.
    EXPECT_EQ(all->heard, "vvmdsln");
}

TEST_F(FrameworkTest, ViewStatesRestoreTheView) {
    ASSERT_EQ(framework->Resize(300, 200), 0u);
    ASSERT_EQ(framework->SetRotation(20), 0u);
    ASSERT_EQ(framework->SetScaleDenominator(50000), 0u);
    PerspectiveParam param;
    param.declination = 60;
    framework->SetPerspective(param);
    framework->SetPerspective(true);
    // The saved state differs from a fresh view in size, rotation, scale and perspective, so each
    // of these has something to bring back.
    const ViewState saved = framework->GetViewState();

    // Every saved property is changed before the restore, the perspective parameters as well as
    // the switch. A property the restore forgot would keep its value from here and fail below.
    ASSERT_EQ(framework->Resize(100, 100), 0u);
    ASSERT_EQ(framework->SetRotation(0), 0u);
    ASSERT_EQ(framework->Zoom(3), 0u);
    framework->SetPerspective(false);
    framework->SetPerspective(PerspectiveParam());
    ASSERT_EQ(framework->SetViewState(saved), 0u);
    const ViewState now = framework->GetViewState();
    EXPECT_EQ(now.width, 300);
    EXPECT_EQ(now.height, 200);
    EXPECT_NEAR(now.rotation, 20, 1e-9);
    EXPECT_NEAR(now.scaleDenominator, saved.scaleDenominator, 1e-6 * saved.scaleDenominator);
    EXPECT_TRUE(now.perspectiveOn);
    EXPECT_EQ(now.perspectiveParam, saved.perspectiveParam);
    EXPECT_NEAR(now.centerLongitude, saved.centerLongitude, 1e-9);
    EXPECT_NEAR(now.centerLatitude, saved.centerLatitude, 1e-9);

    // Sizes out of range are refused before anything changes.
    for (const auto& [w, h] : {std::pair{0, 100}, std::pair{40000, 100}}) {
        // The rotation of 90 goes along with the bad size as a marker: the view still being at 20
        // degrees afterwards shows that the size is checked before any part of the state is
        // applied.
        ViewState bad = saved;
        bad.width = w;
        bad.height = h;
        bad.rotation = 90;
        EXPECT_EQ(framework->SetViewState(bad), 15u);
        EXPECT_EQ(framework->Map()->Width(), 300);
        EXPECT_NEAR(framework->Rotation(), 20, 1e-9);
    }
}

// A view centred at the east or west edge of an equirectangular world map (the date line,
// its map units rounded outwards) is kept as view-state XML and shown there again, not at
// the other edge; so is a view centred beside the date line on a Mercator map it runs
// through (central meridian 150), not moved across it.
TEST(FrameworkViewStates, ViewsAtTheDateLineComeBackOnTheirSide) {
    // Half the equator is 20037508.34 m, times 32 is 641200266.97, rounded up to ...267. The edge
    // thus lies a hair beyond 180 degrees, where a longitude folded back into range would come out
    // at the other edge of the map.
    constexpr int32_t kEdge = 641200267;  // 180 degrees at 32 map units to the metre
    struct Case {
        const char* definition;
        std::array<int32_t, 4> extent;
        std::vector<PointFP> centres;  // degrees, rounded to map units
    };
    // On the Mercator map the date line is 30 degrees east of the centre, inside the extent. The
    // two centres lie 29.95 and 30.05 degrees east, so the pair tests both sides of the line at
    // close range.
    const Case cases[] = {
        {"+proj=eqc +datum=WGS84", {-kEdge, -100000000, kEdge, 100000000}, {{180, 0.0003}, {-180, 0.0003}}},
        {"+proj=merc +lon_0=150 +datum=WGS84",
         {-320000000, -320000000, 320000000, 320000000},
         {{179.95, -16.5}, {-179.95, -16.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        Ovm1TestMap map;
        map.projection = Ovm1Projection::Proj(c.definition);
        map.info.extent = c.extent;
        map.layers.push_back({"place", {Ovm1Object::Point(0, 0)}});
        std::vector<Point> centres;
        // The expected centres come from a projection built here from the same definition,
        // independent of the framework under test.
        const Projection projection(TProjectionUnits{0, 5}, String(c.definition));
        for (const PointFP& degrees : c.centres) {
            PointFP p;
            projection.DegreesToMapUnits(degrees, p);
            // Centres are whole map units, so that the edge at 180 degrees is hit in its rounded
            // form. The checks at the end allow one unit for it.
            centres.emplace_back(int32_t(std::lround(p.x)), int32_t(std::lround(p.y)));
        }
        const TempFile file(map.Build());
        uint32_t code = 0;
        const std::unique_ptr<Framework> framework = Framework::New(code, TestParam(file));
        ASSERT_EQ(code, 0u);
        for (const Point centre : centres) {
            ASSERT_EQ(framework->SetViewCenter(centre.x, centre.y, CoordinateType::MapUnits), 0u);
            // The state goes through text and back, so the digits written into the XML must
            // suffice to find the centre again to one map unit.
            const std::string xml = framework->GetViewState().ToXml();
            // The view is taken to the origin in between. Without this a restore that did nothing
            // would pass.
            ASSERT_EQ(framework->SetViewCenter(0, 0, CoordinateType::MapUnits), 0u);
            ASSERT_EQ(framework->SetViewState(ViewState(xml.c_str())), 0u);
            // Dividing by 2.0 keeps the half pixel of an odd size, so the point asked for is the
            // true middle of the display.
            const Point2<double> shown =
                MapPointAt(*framework, {framework->Map()->Width() / 2.0, framework->Map()->Height() / 2.0});
            EXPECT_NEAR(shown.x, centre.x, 1) << xml;
            EXPECT_NEAR(shown.y, centre.y, 1) << xml;
        }
    }
}

TEST_F(FrameworkTest, PerspectiveSwitchesAndMovesTheViewOnce) {
    framework->SetPerspective(false);
    EXPECT_EQ(recorder->heard, "");
    framework->SetPerspective(true);
    framework->SetPerspective(true);
    // Two calls and one notice: switching on what is already on is not a change.
    EXPECT_EQ(recorder->heard, "v");
    framework->SetPerspective(false);
    EXPECT_EQ(recorder->heard, "vv");

    // An explicit position moves the view there, once, also while perspective is off.
    PerspectiveParam param;
    param.autoPosition = false;
    param.positionLongitude = 0.3;
    param.positionLatitude = 0.2;
    param.autoAzimuth = false;
    param.azimuth = 10;
    // Perspective was switched off just above, so this shows that storing parameters is enough to
    // move and turn the view.
    framework->SetPerspective(param);
    const ViewState state = framework->GetViewState();
    EXPECT_NEAR(state.centerLongitude, 0.3, 1e-9);
    EXPECT_NEAR(state.centerLatitude, 0.2, 1e-9);
    EXPECT_NEAR(state.rotation, 10, 1e-9);
    // The position and azimuth are used once and then let go: both automatic flags read back as
    // true, so a later pan or rotation is not tied to the values given here.
    EXPECT_TRUE(state.perspectiveParam.autoPosition);
    EXPECT_TRUE(state.perspectiveParam.autoAzimuth);
    EXPECT_FALSE(framework->ExtrudedObjectsEnabled());
}

// Parameters that make no camera are refused with 15 before they are stored, so that the
// size, the view state, copies and perspective itself go on working.
TEST_F(FrameworkTest, PerspectiveParametersTheCameraRefusesAreNotKept) {
    PerspectiveParam good;
    good.declination = 45;
    // The good parameters are stored first, with a declination that is not the default, so that
    // keeping them can be told apart from falling back to defaults.
    ASSERT_EQ(framework->SetPerspective(good), 0u);
    // Builds default parameters with one field changed, so each refused case has a single cause.
    const auto with = [](auto change) {
        PerspectiveParam p;
        change(p);
        return p;
    };
    const PerspectiveParam refused[] = {
        with([](PerspectiveParam& p) { p.fieldOfView = NAN; }),
        with([](PerspectiveParam& p) { p.declination = NAN; }),
        with([](PerspectiveParam& p) { p.rotation = INFINITY; }),
        with([](PerspectiveParam& p) { p.height = INFINITY; }),
    };
    // The width grows by 10 each round, since resizing to the present size does nothing and would
    // prove nothing about the camera.
    int32_t width = 300;
    for (const PerspectiveParam& bad : refused) {
        recorder->heard.clear();
        EXPECT_EQ(framework->SetPerspective(bad), 15u);
        EXPECT_EQ(recorder->heard, "");
        EXPECT_EQ(framework->GetViewState().perspectiveParam, good);
        EXPECT_EQ(framework->Resize(width, 200), 0u);
        width += 10;
        // Feeding the framework its own state must work. With refused parameters stored, this
        // would be turned down with 15 as well.
        EXPECT_EQ(framework->SetViewState(framework->GetViewState()), 0u);
        uint32_t code = 0;
        EXPECT_NE(framework->Copy(code, false), nullptr);
        EXPECT_EQ(code, 0u);
        // Switched on to see that a camera can be made from the kept parameters, then off again so
        // that the next round starts from the same state.
        framework->SetPerspective(true);
        EXPECT_TRUE(framework->GetViewState().perspectiveOn);
        framework->SetPerspective(false);
    }

    // The same from a view state read from its text: refused before the view changes.
    ViewState state = framework->GetViewState();
    state.width = 123;
    std::string text = state.ToXml();
    const std::string field = "field_of_view_degrees='22.5'";
    // The assertion guards the replacement below: with the field missing, find would return npos
    // and replace would throw instead of giving a clear failure.
    ASSERT_NE(text.find(field), std::string::npos);
    text.replace(text.find(field), field.size(), "field_of_view_degrees='nan'");
    // Reading accepts the nan and returns 0. The refusal must therefore come from SetViewState,
    // and the width of 123 shows whether it came before the size was applied.
    ASSERT_EQ(state.ReadFromXml(text.c_str()), 0u);
    ASSERT_TRUE(std::isnan(state.perspectiveParam.fieldOfView));
    EXPECT_EQ(framework->SetViewState(state), 15u);
    EXPECT_NE(framework->Map()->Width(), 123);
    EXPECT_EQ(framework->GetViewState().perspectiveParam, good);
}

TEST_F(FrameworkTest, MapToDisplayMatrixAgreesWithConversionAndACameraBuiltHere) {
    // The points are taken while the view is flat, and as map points they stay the same when
    // perspective is switched on. One is the centre, where the camera looks, and the others lie
    // off both axes.
    const std::vector<Point2<double>> mapPoints = {MapPointAt(*framework, {128, 128}), MapPointAt(*framework, {10, 20}),
                                                   MapPointAt(*framework, {250, 90})};
    // The matrix is fetched at each call, not kept, because it changes when perspective is
    // switched. The height is 0, the plane of the map.
    auto viaMatrix = [&](const Point2<double>& p) {
        double x = p.x, y = p.y, z = 0;
        framework->MapToDisplayMatrix().Transform(x, y, z);
        return Point2<double>(x, y);
    };
    for (const Point2<double>& p : mapPoints) {
        const Point2<double> shown = Shown(*framework, p), matrix = viaMatrix(p);
        EXPECT_NEAR(matrix.x, shown.x, 1e-6);
        EXPECT_NEAR(matrix.y, shown.y, 1e-6);
    }

    // A pinhole camera below the display centre, looking up the display at the declination,
    // its field of view filling a square of 2e pixels (100 mm) about the centre.
    framework->SetPerspective(true);
    const double w = 256, h = 256, pi = std::acos(-1.0);
    const double delta = 30 * pi / 180, halfField = 11.25 * pi / 180;
    // 100 mm are 283.46 points of 1/72 inch, and dividing by the pixel size gives pixels. With a
    // pixel size of 1, e is 141.7 pixels, half the side of the square.
    const double e = 283.46456692913387 / framework->Map()->PixelSize() * 0.5;
    // The distance at which half the field of view, 11.25 degrees, spans e: 141.7 / 0.1989 is
    // about 712.5 pixels for a pixel size of 1.
    const double d = e / std::tan(halfField);
    // With the same numbers the camera stands at y = 128 + 0.866 * 712.5, about 745, and 356 above
    // the map. Display y grows downwards, so it is below the centre.
    const double camera[3] = {w / 2, h / 2 + std::cos(delta) * d, std::sin(delta) * d};
    // Both vectors have length 1 and are at right angles, and forward runs from the camera to the
    // display centre. The products with them below are therefore true distances along and across
    // the line of sight.
    const double forward[3] = {0, -std::cos(delta), -std::sin(delta)};
    const double down[3] = {0, std::sin(delta), -std::cos(delta)};
    for (const Point2<double>& p : mapPoints) {
        // The flat view of the point, before the perspective.
        double fx = p.x, fy = p.y;
        // Perspective is off just long enough to learn where the point lies on the flat display,
        // which is the plane the camera looks at. It must be on again before the matrix and Shown
        // are asked.
        framework->SetPerspective(false);
        ASSERT_EQ(framework->ConvertCoords(fx, fy, CoordinateType::MapUnits, CoordinateType::DisplayPixels), 0u);
        framework->SetPerspective(true);
        const double v[3] = {fx - camera[0], fy - camera[1], -camera[2]};
        const double depth = v[0] * forward[0] + v[1] * forward[1] + v[2] * forward[2];
        // Dividing by the depth shrinks what is far away. The display centre has a depth of d and
        // no sideways part, so it is projected onto itself.
        const double sx = w / 2 + v[0] / depth * e / std::tan(halfField);
        const double sy = h / 2 + (v[0] * down[0] + v[1] * down[1] + v[2] * down[2]) / depth * e / std::tan(halfField);
        const Point2<double> matrix = viaMatrix(p), shown = Shown(*framework, p);
        EXPECT_NEAR(matrix.x, sx, 1e-6);
        EXPECT_NEAR(matrix.y, sy, 1e-6);
        EXPECT_NEAR(shown.x, sx, 1e-6);
        EXPECT_NEAR(shown.y, sy, 1e-6);
    }
}

TEST_F(FrameworkTest, ViewAndCoordinateOperationsTurnFaultsIntoCodes) {
    double x = 1, y = 2, pairs[4] = {0, 0, 1, 1};
    RectFP rect;
    std::array<Point2<double>, 4> corners;
    TContourSet set(RectFP(0, 0, 10, 10), CoordinateType::DisplayPixels);
    const ViewState state = framework->GetViewState();
    // The arguments are ordinary ones, so a code that comes back is due to the fault raised and
    // not to a refusal. The state is taken beforehand and serves as an argument too.
    const std::vector<std::function<uint32_t()>> operations = {
        [&] { return framework->ConvertCoords(WritableCoordSet{&x, &y, 16, 1}, 0, 2); },
        [&] { return framework->ConvertCoords(pairs, 4, 0, 2); },
        [&] { return framework->ConvertCoords(x, y, 0, 2); },
        [&] { return framework->ConvertGeometryCoords(set, 2); },
        [&] { return framework->GetViewBounds(rect, 0); },
        [&] { return framework->GetViewCorners(corners, 0); },
        [&] { return framework->GetMapExtent(rect, 0); },
        [&] { return framework->Pan(1, 1); },
        [&] { return framework->RotateAndZoom(1, 2, 0, 0, 1); },
        [&] { return framework->SetRotation(3); },
        [&] { return framework->SetRotationAbout(3, 0, 0, 1); },
        [&] { return framework->SetScaleDenominator(5000); },
        [&] { return framework->SetScaleDenominatorInView(5000); },
        [&] { return framework->SetFollowMode(3); },
        [&] { return framework->SetViewToRect(0, 0, 10, 10, 1, 0, 0); },
        [&] { return framework->SetViewToGeometry(set, 0, 0); },
        [&] { return framework->SetViewLimits(0, 0); },
        [&] { return framework->SetViewLimits(0, 0, set); },
        [&] { return framework->SetViewToLimits(); },
        [&] { return framework->Resize(100, 100); },
        [&] { return framework->SetViewState(state); },
    };
    struct Fault {
        TBoundaryFault raise;
        uint32_t code;
    };
    // A thrown Result keeps its own code, a failed allocation becomes 2 and another standard
    // exception becomes 1.
    for (const Fault& fault : {Fault{[] { throw Result(21); }, 21}, Fault{[] { throw std::bad_alloc(); }, 2},
                               Fault{[] { throw std::runtime_error("injected"); }, 1}}) {
        // The fault stays set for the whole list of operations. It must be taken away again
        // afterwards, or the view state read at the end and later tests would run with it.
        SetBoundaryFault(fault.raise);
        for (size_t i = 0; i < operations.size(); ++i) EXPECT_EQ(operations[i](), fault.code) << i;
        SetBoundaryFault(nullptr);
    }
    // Pan, Resize and the rest would have changed the view had they run. Silence and an equal
    // state show that the fault strikes before any change is made.
    EXPECT_EQ(recorder->heard, "");
    EXPECT_EQ(framework->GetViewState(), state);
}
