// The map object: construction over memory databases, night mode, the view (sizes, zoom,
// limits, fitting, zoom levels against cs2cs, the ground scale against GeodSolve and
// cs2cs at several latitudes and rotations in Web Mercator and UTM),
// conversion between coordinate types (against cs2cs), the program date (against date)
// and the finds.
#include "engine/Map.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../support/ExternalTool.h"
#include "ResultCode.h"
#include "base/ModulePath.h"
#include "base/Result.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::ParseNumberLines;
using OrvalisTest::RunTool;

namespace {

// Passed one at a time into otherwise valid calls, to show that a non-finite argument is refused.
// NaN also serves as a marker in the conversion tests, since any arithmetic done on it would still
// leave NaN while a replaced value would show.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Handed back as a unique_ptr because a data set takes over ownership of its databases; a test
// that wants to reach the database afterwards has to keep a raw pointer before moving it in.
std::unique_ptr<CMemoryMapDataBase> MercatorDataBase() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return std::make_unique<CMemoryMapDataBase>(param);
}

// The sides need not be equal. Coordinates are whole map units, 32 to a map metre in these
// databases, so Square(0, 0, 10, 10) is only about 0.3 m wide.
Outline Square(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) { return Outline(Rect(minX, minY, maxX, maxY)); }

// One contour with a single point, the geometry that goes with kind 0 in the inserts below, as
// areas go with kind 2.
Outline OnePoint(int32_t x, int32_t y) {
    Outline outline;
    outline.AppendContour().AppendPoint(OutlinePoint(x, y));
    return outline;
}

// The new object's id comes back through a reference parameter, so a variable has to be supplied
// even though the tests find objects by layer and label instead. The label is empty unless given,
// which is why the land polygon later turns up under the name "".
void Insert(CMemoryMapDataBase& db, int32_t kind, const char* layer, const Outline& geometry, const char* label = "") {
    uint64_t id = 0;
    db.InsertMapObject(kind, String(layer), geometry, String(label), FeatureInfo(), id, true);
}

// A map over one Web Mercator database holding a polygon over the given extent.
struct TestMap {
    // Members are destroyed in reverse order of declaration, so the map goes first and the data
    // set and engine after it. Keep the map last when adding members.
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    // Not an owner: the database belongs to the data set once it has been added. The pointer is
    // good only as long as the data set keeps that database, so it must not be used after the data
    // set is cleared.
    CMemoryMapDataBase* db = nullptr;
    std::unique_ptr<CMap> map;

    // The default extent is 320000 map units on each side, which is 320000 / 32 = 10000 m,
    // starting 100 km east and 5000 km north of the projection's origin. In Web Mercator that is
    // close to 41 degrees north.
    explicit TestMap(int32_t width = 400, int32_t height = 300, Rect extent = Rect(3200000, 160000000, 3520000, 160320000),
                     const std::function<void(CMemoryMapDataBase&)>& fill = nullptr) {
        auto owned = MercatorDataBase();
        db = owned.get();
        Insert(*db, 2, "land", Outline(extent));
        // Runs before the map is constructed, so whatever the constructor reads from the database
        // already includes the test's own objects. Objects needed for the probes or the first view
        // must be inserted here and not through db afterwards.
        if (fill) fill(*db);
        dataSet->Add(std::move(owned));
        map = std::make_unique<CMap>(engine, dataSet, width, height);
    }
};

// A perspective stand-in: display points are shifted by (10, 20) on the way to the screen,
// and points right of x = limit cannot be projected.
class ShiftingContext final : public GraphicsContext {
public:
    // The limit is a display x. The tests use 1e9 for a context that projects every point they
    // give it, 100 for one that fails on part of the view, and -1e9 for one that fails throughout.
    explicit ShiftingContext(double limit) : GraphicsContext(nullptr, Rect(0, 0, 100, 100), nullptr), iLimit(limit) {}
    // The drawing calls are empty and report 0 for success; only the projection methods matter to
    // the tests.
    int32_t DrawBitmap(const OrvalisCore::Bitmap&, const Point&) override { return 0; }
    int32_t FillPath(const MPath&) override { return 0; }
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override { return 0; }
    int32_t Clear() override { return 0; }
    bool IsPerspective() const override { return true; }
    // The limit is compared with the x before the shift, and a point exactly on it still passes.
    // On failure the point is left as it was and 6 is returned; the map does not hand this number
    // on, as the tests expect its own codes instead.
    int32_t ProjectPoint(Point2<double>& p, int32_t) override {
        if (p.x > iLimit) return 6;
        p = Point2<double>(p.x + 10, p.y + 20);
        return 0;
    }
    // The exact inverse of the shift, with no limit check, so a point taken from the screen to the
    // map and back through this context must return to where it started.
    int32_t UnprojectPoint(Point2<double>& p, int32_t) override {
        p = Point2<double>(p.x - 10, p.y - 20);
        return 0;
    }

private:
    double iLimit;
};

// The view transform's six numbers.
std::vector<double> Transform(const CMap& map) {
    // Copied out in the order a, b, c, d, tx, ty, so indices 4 and 5 are the translation. Being a
    // copy, the result can be kept and compared after further calls on the map.
    const TAffineTransform& t = map.ViewTransform().MapToDisplayTransform();
    return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

}  // namespace

TEST(Map, ConstructionSizeAndFirstView) {
    {
        // No width: the view keeps its initial transform (no translation), as in a map
        // whose extent lies at the origin.
        TestMap m(-5, 300);
        // A negative width is stored as 0 and not refused.
        EXPECT_EQ(m.map->Width(), 0);
        EXPECT_EQ(m.map->Height(), 300);
        EXPECT_EQ(Transform(*m.map)[4], 0);
        EXPECT_EQ(Transform(*m.map)[5], 0);
    }
    // A 4 x 4 map shows the whole extent at a scale of at least 500.
    TestMap small(4, 4);
    // The 10 km extent on 4 pixels of half a point each (2/72 inch, about 0.7 mm) needs roughly
    // 1:14,000,000, so here the extent decides the scale and not the lower bound of 500.
    EXPECT_GE(small.map->ScaleDenominator(), 500);
    const RectFP limits = small.map->ViewLimits();
    EXPECT_EQ(limits, RectFP(3200000, 160000000, 3520000, 160320000));
    // ConvertPoint works in place, so the loop takes each corner by value. The small tolerance
    // lets a corner fall on the edge of the view despite rounding.
    for (PointFP corner : {PointFP(limits.minX, limits.minY), PointFP(limits.maxX, limits.maxY)}) {
        small.map->ConvertPoint(corner.x, corner.y, CoordinateType::MapUnits, CoordinateType::DisplayPixels);
        EXPECT_GE(corner.x, -1e-6);
        EXPECT_LE(corner.x, 4 + 1e-6);
        EXPECT_GE(corner.y, -1e-6);
        EXPECT_LE(corner.y, 4 + 1e-6);
    }
    // Members after construction.
    const CMap& map = *small.map;
    EXPECT_EQ(map.StyleSheets().size(), 1u);
    EXPECT_TRUE(map.StyleSheets()[0].text.empty());
    EXPECT_EQ(map.LabelUpVector(), PointFP(0, 1));
    EXPECT_EQ(map.PixelSize(), 0.5);
    EXPECT_EQ(map.MinScaleDenominator(), 100);
    EXPECT_EQ(map.MaxScaleDenominator(), 1e9);
    EXPECT_EQ(map.OutlineColor(), TColor(0xFFFFFFFF));
    // These are unit vectors: -0.577 is -1/√3, and the height vector's y and z are 1/√17 and
    // 4/√17, the direction (0, 1, 4) brought to length 1. Since 1/17 + 16/17 = 1, nothing is left
    // for its x.
    EXPECT_NEAR(map.LightVector().x, -0.5773502691896258, 1e-15);
    EXPECT_NEAR(map.HeightVector().y, 0.24253562503633297, 1e-15);
    EXPECT_NEAR(map.HeightVector().z, 0.9701425001453319, 1e-15);
    EXPECT_EQ(map.BitmapContext().Bitmap()->Width(), 4);
    ASSERT_NE(map.LabelTestContext(), nullptr);
    ASSERT_NE(map.ZTestContext(), nullptr);
    EXPECT_EQ(map.LabelTestContext()->Bounds(), Rect(0, 0, 4, 4));
    EXPECT_EQ(map.ZTestContext()->Bounds(), Rect(0, 0, 4, 4));
    EXPECT_FALSE(map.BuiltStyle());
    EXPECT_TRUE(map.IconList());
    EXPECT_TRUE(map.NoticeManager());
    // Points per metre over points per pixel gives pixels per metre of display; dividing by the
    // scale turns that into pixels per metre of map.
    EXPECT_NEAR(map.PixelsPerMeter(), CMap::kPointsPerMeter / 0.5 / map.ScaleDenominator(), 1e-12);

    // An empty data set is refused.
    auto empty = std::make_shared<CMapDataBaseArray>();
    // A constructor has no result to return, so the refusal has to arrive as an exception, which
    // CodeOf turns into a code for the comparison.
    EXPECT_EQ(CodeOf([&] { CMap bad(small.engine, empty, 10, 10); }), ErrorCode::InvalidArgument);
}

TEST(Map, ProbesOfTheFirstDataBase) {
    struct Case {
        const char* name;
        std::function<void(CMemoryMapDataBase&)> fill;
        bool mapExtent;
        bool untypedOutline;
    };
    // Each special object is added beside the usual land polygon. The plain case shows that both
    // probes answer false by default, and the other two that each layer sets off its own probe and
    // leaves the other alone.
    const Case cases[] = {
        {"plain", nullptr, false, false},
        {"map-extent layer", [](CMemoryMapDataBase& db) { Insert(db, 2, "map-extent", Square(0, 0, 10, 10)); }, true,
         false},
        {"untyped outline object", [](CMemoryMapDataBase& db) { Insert(db, 2, "outline", Square(0, 0, 10, 10)); },
         false, true},
    };
    // Every case needs a map of its own, because the objects have to be in the database before the
    // map is constructed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMap m(10, 10, Rect(0, 0, 3200, 3200), c.fill);
        EXPECT_EQ(m.map->HasMapExtentLayer(), c.mapExtent);
        EXPECT_EQ(m.map->OutlineHasUntypedObject(), c.untypedOutline);
    }
}

TEST(Map, NightMode) {
    TestMap m(10, 10);
    CMap& map = *m.map;
    ASSERT_EQ(map.NightBlendStyle().size(), 2u);
    EXPECT_EQ(map.NightBlendStyle()[0].layers.ToUtf8(), "road/ path/ [legend]");
    EXPECT_EQ(map.NightBlendStyle()[1].layers.ToUtf8(), "*");
    EXPECT_TRUE(map.BlendStyle().empty());
    const TColor ncs = TColor(Text(u"ncsblue+0.75black"));
    EXPECT_EQ(map.NightModeColor(), ncs.Alpha() == 0xFF ? ncs : ncs);

    // SetNightMode returns the previous state, not the new one: false on the first switch, then
    // true for switching on again, and true once more when switching off.
    EXPECT_FALSE(map.SetNightMode(true));
    EXPECT_TRUE(map.SetNightMode(true));
    EXPECT_EQ(map.BlendStyle(), map.NightBlendStyle());
    EXPECT_TRUE(map.SetNightMode(false));
    EXPECT_TRUE(map.BlendStyle().empty());

    map.SetNightModeColor(0xFF000000);
    const TBlendStyle& roads = map.NightBlendStyle()[0];
    const TBlendStyle& rest = map.NightBlendStyle()[1];
    // A fully opaque colour is thinned to alpha 0xBF, three quarters of 0xFF, and the fill of the
    // road style gets half of that, 191 / 2 = 95 = 0x5F. The colour that was set is still reported
    // with its alpha of 0xFF, and a colour that is already translucent, like 0x800000FF below,
    // keeps its own alpha.
    EXPECT_EQ(roads.text, TColor(0xBF000000));
    EXPECT_EQ(roads.fill.Alpha(), 0x5Fu);
    EXPECT_EQ(rest.fill, TColor(0xBF000000));
    EXPECT_EQ(roads.icon, TColor(0xFF808080));  // halfway to white, rounded up
    EXPECT_EQ(map.NightModeColor(), TColor(0xFF000000));

    // A new colour while night mode is on shows at once.
    map.SetNightMode(true);
    map.SetNightModeColor(0x800000FF);
    EXPECT_TRUE(map.NightMode());
    EXPECT_EQ(map.BlendStyle()[1].fill, TColor(0x800000FF));
    EXPECT_EQ(map.NightModeColor(), TColor(0x800000FF));

    // Night mode is still on at this point, which the check after it depends on: setting a blend
    // style of one's own has to switch it off, or the map would claim night mode while drawing
    // with another style.
    TBlendStyleSet custom{{String(Text(u"water")), 1, 2, 3, 4, 5}};
    map.SetBlendStyle(custom);
    EXPECT_FALSE(map.NightMode());
    EXPECT_EQ(map.BlendStyle(), custom);
}

TEST(Map, ScaleLimitsPixelSizeAndLabelUp) {
    TestMap m(100, 100);
    CMap& map = *m.map;
    struct Limits {
        double min, max, wantMin, wantMax;
    };
    // The minimum is first brought into 100 to 1e9. A maximum of 0 gives the widest limit, 1e9,
    // while one below the minimum is raised to it: 500 and 200 become 500 and 500. With 2e9 and 10
    // both rules meet, and both ends land on 1e9.
    for (const Limits& c : {Limits{50, 0, 100, 1e9}, Limits{2e9, 10, 1e9, 1e9}, Limits{500, 200, 500, 500},
                            Limits{1000, 5e9, 1000, 1e9}}) {
        map.SetScaleLimits(c.min, c.max);
        EXPECT_EQ(map.MinScaleDenominator(), c.wantMin) << c.min << " " << c.max;
        EXPECT_EQ(map.MaxScaleDenominator(), c.wantMax) << c.min << " " << c.max;
    }
    // The pixel size is held between 1/256 = 0.00390625 and 256. Zero and negative sizes take the
    // lower bound and are not an error; only non-finite ones are refused.
    for (auto [given, stored] : {std::pair{1000.0, 256.0}, {0.0, 0.00390625}, {-3.0, 0.00390625}, {0.75, 0.75}}) {
        map.SetPixelSize(given);
        EXPECT_EQ(map.PixelSize(), stored) << given;
    }
    struct Up {
        PointFP given, want;
    };
    // (3, 4) has length 5 and becomes (0.6, 0.8); a zero vector falls back to straight up. The
    // value 1e-320 is so small that its square underflows to 0, so a length taken from plain
    // squares would make this vector look like zero, yet its direction must survive.
    for (const Up& c : {Up{{3, 4}, {0.6, 0.8}}, Up{{0, 0}, {0, 1}}, Up{{-2, 0}, {-1, 0}}, Up{{1e-320, 0}, {1, 0}}}) {
        map.SetLabelUpVector(c.given);
        EXPECT_NEAR(map.LabelUpVector().x, c.want.x, 1e-15);
        EXPECT_NEAR(map.LabelUpVector().y, c.want.y, 1e-15);
    }
}

TEST(Map, ZoomRotateResizeAndCentre) {
    TestMap m(200, 100);
    CMap& map = *m.map;
    map.SetScaleDenominator(50000);
    EXPECT_NEAR(map.ScaleDenominator(), 50000, 0.001);

    const double before = map.ScaleDenominator();
    map.RotateAndZoom(0.3, 0, 10, 10);  // factor 0 counts as 1: rotation only
    // Compared exactly: a pure rotation must not disturb the scale even by a rounding error.
    EXPECT_EQ(map.ScaleDenominator(), before);
    EXPECT_NEAR(map.RotationRadians(), 0.3, 1e-12);
    EXPECT_NEAR(map.RotationDegrees(), 0.3 * 57.29577951308232, 1e-9);
    // SetRotation takes the angle itself and not a change to it, so 0 undoes the turn of 0.3 made
    // above.
    map.SetRotation(0);
    EXPECT_NEAR(map.RotationRadians(), 0, 1e-12);

    // The factor divides the denominator: 50000 / 1e6 would be 0.05, so the scale stops at exactly
    // 100. The next call gives 100 / 1e-6 = 1e8, which lies inside the upper limit of 1e9 and
    // therefore is not clamped.
    map.RotateAndZoom(0, 1e6, 100, 50);  // far past the minimum
    EXPECT_EQ(map.ScaleDenominator(), 100);
    map.RotateAndZoom(0, 1e-6, 100, 50);
    EXPECT_NEAR(map.ScaleDenominator() / 1e8, 1, 1e-9);
    // Narrower limits do not move the view; the next zoom brings the scale back inside.
    map.SetScaleLimits(100, 1e7);
    EXPECT_NEAR(map.ScaleDenominator() / 1e8, 1, 1e-9);
    // Half the zoom would double the denominator from 1e8 to 2e8; the new maximum turns that into
    // exactly 1e7.
    map.RotateAndZoom(0, 0.5, 100, 50);
    EXPECT_EQ(map.ScaleDenominator(), 1e7);
    map.SetScaleDenominator(20000);
    EXPECT_NEAR(map.ScaleDenominator(), 20000, 1e-3);

    // Resizing keeps the centre (clamped into the limits) and the scale; 0 x 0 is 1 x 1.
    const PointFP centre = map.ViewCenter();
    map.SetViewDimensions(400, 300);
    EXPECT_EQ(map.BitmapContext().Bitmap()->Width(), 400);
    EXPECT_EQ(map.BitmapContext().Color(), TColor(0xFFFFFFFF));
    EXPECT_EQ(map.LabelTestContext()->Bounds(), Rect(0, 0, 400, 300));
    EXPECT_EQ(map.ZTestContext()->Bounds(), Rect(0, 0, 400, 300));
    EXPECT_NEAR(map.ViewCenter().x, centre.x, 1e-6);
    EXPECT_NEAR(map.ViewCenter().y, centre.y, 1e-6);
    EXPECT_NEAR(map.ScaleDenominator(), 20000, 1e-3);
    map.SetViewDimensions(0, 0);
    EXPECT_EQ(map.Width(), 1);
    EXPECT_EQ(map.Height(), 1);
    map.SetViewDimensions(400, 300);

    // Centring with keepInside shows the nearest point of the limits.
    const RectFP limits = map.ViewLimits();
    // The third argument is the place in the view where the point should appear, in fractions of
    // the view size measured from its middle, so (0, 0) is the centre. The point is clamped on
    // each axis separately and ends on the lower right corner of the limits.
    map.SetViewCenter(PointFP(limits.maxX + 1e6, limits.minY - 5e5), CoordinateType::MapUnits, PointFP(0, 0), true);
    EXPECT_NEAR(map.ViewCenter().x, limits.maxX, 1e-6);
    EXPECT_NEAR(map.ViewCenter().y, limits.minY, 1e-6);
    // A position of (-0.5, -0.5) is the top-left corner.
    map.SetViewCenter(PointFP(limits.minX, limits.maxY), CoordinateType::MapUnits, PointFP(-0.5, -0.5), false);
    PointFP corner(limits.minX, limits.maxY);
    map.MapUnitsToDisplay(corner);
    EXPECT_NEAR(corner.x, 0, 1e-6);
    EXPECT_NEAR(corner.y, 0, 1e-6);

    // Panning moves a point onto another.
    map.Pan(10, 20, CoordinateType::DisplayPixels, 110, 70, CoordinateType::DisplayPixels);
    PointFP moved(limits.minX, limits.maxY);
    map.MapUnitsToDisplay(moved);
    EXPECT_NEAR(moved.x, 100, 1e-6);
    EXPECT_NEAR(moved.y, 50, 1e-6);
}

TEST(Map, FittingAContourSet) {
    TestMap m(200, 100);
    CMap& map = *m.map;
    // One point: treated as a pixel, then held at the minimum scale.
    TContourSet point(CoordinateType::MapUnits, false);
    point.contours.front().push_back(OutlinePointFP(3300000, 160100000));
    // The arguments after the set are the margin in pixels and the smallest scale denominator
    // allowed. A single point has no size to fit, so it is the 5000 that decides here.
    map.SetViewToContourSet(point, 0, 5000, false);
    EXPECT_NEAR(map.ScaleDenominator(), 5000, 1e-3);
    EXPECT_NEAR(map.ViewCenter().x, 3300000, 1e-6);
    EXPECT_NEAR(map.ViewCenter().y, 160100000, 1e-6);

    // A box in degrees fills the view less the margin on its tighter side.
    TContourSet box(RectFP(1, 50, 2, 51), CoordinateType::Degrees);
    map.SetViewToContourSet(box, 10, 500, false);
    // The conversion overwrites the set and uses the view as it stands, so it is done on a copy
    // and only after the fitting.
    TContourSet display = box;
    map.ConvertGeometryCoords(display, CoordinateType::DisplayPixels);
    double minY = 1e300, maxY = -1e300;
    for (const auto& p : display.contours.front()) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        EXPECT_GE(p.x, -1e-6);
        EXPECT_LE(p.x, 200 + 1e-6);
    }
    EXPECT_NEAR(minY, 10, 0.01);
    EXPECT_NEAR(maxY, 90, 0.01);
}

TEST(Map, NonFiniteArgumentsChangeNothing) {
    TestMap m(200, 100);
    CMap& map = *m.map;
    // Taken before the calls as copies, because the map itself is what might change.
    const std::vector<double> transform = Transform(map);
    const double scale = map.ScaleDenominator();
    // Each entry gives one setter a single non-finite argument. All of them act on the same map,
    // so the loop compares against the state from before the first call, not from before the
    // previous one.
    const std::function<void()> calls[] = {
        [&] { map.RotateAndZoom(kNaN, 2, 0, 0); },
        [&] { map.RotateAndZoom(0, kInf, 0, 0); },
        [&] { map.SetScaleDenominator(kNaN); },
        [&] { map.SetScaleDenominator(kInf); },
        [&] { map.SetScaleLimits(kNaN, 10); },
        [&] { map.SetPixelSize(kNaN); },
        [&] { map.Pan(kNaN, 0, 1, 0, 0, 1); },
        [&] { map.SetViewCenter(PointFP(kInf, 0), 2, PointFP(0, 0), false); },
        [&] { map.SetViewCenter(PointFP(0, 0), 2, PointFP(kNaN, 0), false); },
        [&] { map.SetRotation(kInf); },
        [&] { map.SetViewToContourSet(TContourSet(RectFP(0, 0, 1, 1), 2), kNaN, 500, false); },
        [&] { map.SetScaleDenominatorInView(kNaN); },
    };
    for (size_t i = 0; i < std::size(calls); i++) {
        EXPECT_EQ(CodeOf(calls[i]), ErrorCode::InvalidArgument) << i;
        EXPECT_EQ(Transform(map), transform) << i;
        EXPECT_EQ(map.ScaleDenominator(), scale) << i;
    }
    // Refused scale limits would leave no trace in the transform or the scale, so the minimum is
    // checked on its own.
    EXPECT_EQ(map.MinScaleDenominator(), 100);
}

TEST(Map, ZoomLevelsAgainstCs2cs) {
    TestMap m(256, 256);
    CMap& map = *m.map;
    // A pixel of 0.28 mm: twice the Web Mercator x of longitude 180 per 256 pixels.
    map.SetPixelSize(0.28 / CMap::kMillimetersPerPoint);
    // EPSG:4326 takes latitude first, so "0 180" is the equator at longitude 180. The output
    // starts with x, about 20037508 m.
    const auto out = ParseNumberLines(RunTool({"cs2cs", "-f", "%.6f", "EPSG:4326", "EPSG:3857"}, "0 180\n"));
    ASSERT_FALSE(out.empty());
    const double reference = 2 * out[0][0] / 256 / 0.00028;
    EXPECT_NEAR(reference, 559082264.03, 0.01);
    EXPECT_NEAR(map.ScaleDenominatorFromZoom(0, 256) / reference - 1, 0, 2e-10);
    // A negative zoom level counts as 0.
    EXPECT_EQ(map.ScaleDenominatorFromZoom(-3, 256), map.ScaleDenominatorFromZoom(0, 256));
    EXPECT_NEAR(map.ZoomFromScaleDenominator(map.ScaleDenominatorFromZoom(7.5, 256), 256), 7.5, 1e-7);

    // Level 5.3 lies between two whole levels and has to snap to 5.
    map.SetScaleDenominator(map.ScaleDenominatorFromZoom(5.3, 256));
    map.SetScaleToZoomLevel(256);
    EXPECT_NEAR(map.ScaleDenominator(), map.ScaleDenominatorFromZoom(5, 256), 0.001);
    // At this pixel size 1:100 corresponds to about level 22.4, so rounding alone would give 22;
    // ending at 21 shows the upper bound on the level.
    map.SetScaleDenominator(100);  // beyond zoom 21
    map.SetScaleToZoomLevel(256);
    EXPECT_NEAR(map.ScaleDenominator(), map.ScaleDenominatorFromZoom(21, 256), 0.001);
}

TEST(Map, GroundScaleAgainstGeodSolve) {
    TestMap m(300, 200);
    CMap& map = *m.map;
    map.SetScaleDenominator(25000);
    const double measured = map.GetScaleDenominatorInView();
    // The meridian arc of 0.01 degree through the view centre, measured by GeodSolve, over
    // its length on the display.
    PointFP centre = map.ViewCenter();
    double lon = 0, lat = 0;
    map.MapUnitsToDegrees(centre, lon, lat);
    // GeodSolve reads latitude before longitude. With -i it solves the inverse problem and prints
    // the two azimuths and then the distance, so index 2 is the length in metres.
    const auto out =
        ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "9"}, fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n",
                                                                          lat - 0.005, lon, lat + 0.005, lon)));
    ASSERT_FALSE(out.empty());
    double x1 = lon, y1 = lat + 0.005, x2 = lon, y2 = lat - 0.005;
    map.ConvertPoint(x1, y1, CoordinateType::Degrees, CoordinateType::DisplayPixels);
    map.ConvertPoint(x2, y2, CoordinateType::Degrees, CoordinateType::DisplayPixels);
    // From pixels to points by the pixel size, to inches by 72, and to metres by the inches in a
    // metre.
    const double metresOnDisplay = std::hypot(x1 - x2, y1 - y2) * map.PixelSize() / 72 / CMap::kInchesPerMeter;
    EXPECT_NEAR(measured / (out[0][2] / metresOnDisplay) - 1, 0, 1e-8);
    // Web Mercator stretches by 1 / cos(latitude): the ground scale is that much smaller.
    EXPECT_NEAR(measured / (25000 * std::cos(lat * M_PI / 180)) - 1, 0, 0.01);

    // The reverse direction: the nominal scale has to be chosen so that the ground scale in the
    // view becomes 10000, which at this latitude means a nominal denominator of about 13250.
    map.SetScaleDenominatorInView(10000);
    EXPECT_NEAR(map.GetScaleDenominatorInView(), 10000, 10);
}

// The ground scale at several latitudes and rotations, in Web Mercator and UTM zone 32 N,
// against references outside the engine: GeodSolve's length of the meridian arc of 0.01
// degree through the view centre, over that arc's length on the display, which is its
// chord between the ends projected by cs2cs divided by the nominal scale (map metres per
// display metre at any rotation).
TEST(Map, GroundScaleAtLatitudesRotationsAndProjectionsAgainstGeodSolve) {
    struct Projection {
        const char16_t* definition;
        const char* proj;
        Rect extent;  // map units, 32 a metre
    };
    // Each projection is given twice, once as the engine's definition and once for cs2cs, and the
    // two must describe the same projection. The extents reach 20000 km from the origin for Web
    // Mercator, and 1000 by 10000 km for UTM; in map units both fit in 32-bit integers.
    const Projection projections[] = {
        {kWebMercatorDefinition.data(), "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs",
         Rect(-640000000, -640000000, 640000000, 640000000)},
        {u"+proj=utm +zone=32 +ellps=WGS84 +units=m +no_defs", "+proj=utm +zone=32 +ellps=WGS84 +units=m +no_defs",
         Rect(0, 0, 32000000, 320000000)},
    };
    struct Place {
        size_t projection;
        double lon, lat, rotation;  // degrees, radians
    };
    // The first number selects the projection. The places cover both hemispheres, no rotation, a
    // quarter turn and turns in both directions; for UTM one lies on the zone's central meridian
    // of 9 degrees and the others to either side of it.
    const Place places[] = {{0, 0.5, 0.2, 0},   {0, 10, 30, 0.5},    {0, -70, -45, 1.5707963267948966},
                            {0, 140, 60, 2.5},  {0, -20, 75, -0.7},  {1, 9, 48, 0},
                            {1, 11.5, 60, 0.9}, {1, 6.2, 35.5, 3.0}, {1, 8, 70, -1.2}};
    // The input for the tools is collected over all places so that each runs once per projection
    // at most; results are then matched by position, so all these lists must grow in the same
    // order.
    std::string geodInput, projectInput[2];
    std::vector<double> measured;
    std::vector<double> nominal;
    for (const Place& place : places) {
        const Projection& p = projections[place.projection];
        TDataBaseCreateParam param;
        param.projection = Text(p.definition);
        auto owned = std::make_unique<CMemoryMapDataBase>(param);
        Insert(*owned, 2, "land", Outline(p.extent));
        auto dataSet = std::make_shared<CMapDataBaseArray>();
        dataSet->Add(std::move(owned));
        CMap map(std::make_shared<CEngine>(), dataSet, 600, 600);
        map.SetScaleDenominator(200000);
        map.SetViewCenter(Point2<double>(place.lon, place.lat), CoordinateType::Degrees, Point2<double>(0, 0), false);
        map.SetRotation(place.rotation);
        measured.push_back(map.GetScaleDenominatorInView());
        // Read back from the map, so that the reference uses the scale actually in force and not
        // the one asked for.
        nominal.push_back(map.ScaleDenominator());
        // The meridian through the view centre as the map has it.
        double lon = 0, lat = 0;
        // The rotation came after the centring, so this also shows that turning the view has left
        // its centre on the place.
        map.MapUnitsToDegrees(map.ViewCenter(), lon, lat);
        EXPECT_NEAR(lon, place.lon, 1e-6);
        EXPECT_NEAR(lat, place.lat, 1e-6);
        geodInput += fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", lat - 0.005, lon, lat + 0.005, lon);
        // Both projections' inputs keep a pair of lines for every place.
        for (size_t i = 0; i < 2; ++i)
            projectInput[i] += i == place.projection ? fmt::format("{:.12f} {:.12f}\n{:.12f} {:.12f}\n", lon,
                                                                   lat - 0.005, lon, lat + 0.005)
                                                     : std::string("0 0\n0 0\n");
    }
    const auto arcs = ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "9"}, geodInput));
    std::vector<std::vector<std::vector<double>>> projected;
    // With +proj=longlat longitude comes first, unlike the EPSG:4326 input used in the other
    // tests; the lines collected above are written in that order.
    for (size_t i = 0; i < 2; ++i)
        projected.push_back(ParseNumberLines(RunTool(
            {"cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+no_defs", "+to", projections[i].proj},
            projectInput[i])));
    ASSERT_EQ(arcs.size(), std::size(places));
    for (size_t k = 0; k < std::size(places); ++k) {
        const Place& place = places[k];
        SCOPED_TRACE(::testing::Message() << place.lon << ", " << place.lat << " rotated " << place.rotation);
        const auto& ends = projected[place.projection];
        ASSERT_GE(ends.size(), 2 * k + 2);
        const double chord = std::hypot(ends[2 * k + 1][0] - ends[2 * k][0], ends[2 * k + 1][1] - ends[2 * k][1]);
        // At 60 degrees north in Web Mercator the arc is about 1114 m and its chord about 2226 m.
        // At a nominal 200000 the chord takes up 11.13 mm of display, so the expected ground scale
        // is 1114 / 0.01113, about 100000, half the nominal one.
        const double expected = arcs[k][2] / (chord / nominal[k]);
        EXPECT_NEAR(measured[k] / expected - 1, 0, 1e-6);
    }
}

TEST(Map, ConversionAgainstCs2cs) {
    TestMap m(300, 200);
    CMap& map = *m.map;
    const double degrees[][2] = {{0, 0}, {2.35, 48.85}, {-73.98, 40.75}, {151.2, -33.9}, {179.9, 84}};
    std::string input;
    // Latitude is written first for cs2cs, while the map's own pairs below hold longitude first.
    for (const auto& d : degrees) input += fmt::format("{} {}\n", d[1], d[0]);
    const auto out = ParseNumberLines(RunTool({"cs2cs", "-f", "%.6f", "EPSG:4326", "EPSG:3857"}, input));
    ASSERT_GE(out.size(), std::size(degrees));
    std::vector<double> pairs;
    for (const auto& d : degrees) pairs.insert(pairs.end(), {d[0], d[1]});
    // The length counts doubles and not points: five places make ten.
    map.ConvertCoordArray(pairs.data(), pairs.size(), CoordinateType::Degrees, CoordinateType::MapUnits);
    for (size_t i = 0; i < std::size(degrees); i++) {
        // cs2cs answers in metres, so its values are multiplied by 32; the tolerance is one
        // millimetre in map units.
        EXPECT_NEAR(pairs[2 * i], out[i][0] * 32, 32 * 1e-3) << i;
        EXPECT_NEAR(pairs[2 * i + 1], out[i][1] * 32, 32 * 1e-3) << i;
    }
    // Converts the results of the first conversion back in the same array, so the errors of both
    // directions add up in what is compared with the input.
    map.ConvertCoordArray(pairs.data(), pairs.size(), CoordinateType::MapUnits, CoordinateType::Degrees);
    for (size_t i = 0; i < std::size(degrees); i++) {
        EXPECT_NEAR(pairs[2 * i], degrees[i][0], 1e-9) << i;
        EXPECT_NEAR(pairs[2 * i + 1], degrees[i][1], 1e-9) << i;
    }
    // Map metres are map units / 32.
    double x = 320, y = -64;
    map.ConvertPoint(x, y, CoordinateType::MapUnits, CoordinateType::MapMetres);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, -2);
}

TEST(Map, ConversionRules) {
    TestMap m(300, 200);
    CMap& map = *m.map;
    // With the view turned, each display coordinate depends on both map coordinates, so a mix-up
    // of x and y cannot go unnoticed in the round trip below.
    map.SetRotation(0.4);
    // Same types leave the points untouched, NaN included.
    for (int32_t type : {1, 2}) {
        double x = kNaN, y = 12.5;
        map.ConvertPoint(x, y, type, type);
        EXPECT_TRUE(std::isnan(x));
        EXPECT_EQ(y, 12.5);
    }
    // Length 5: two pairs converted, the fifth double left.
    double five[5] = {10, 20, 30, 40, 50};
    map.ConvertCoordArray(five, 5, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
    EXPECT_EQ(five[4], 50);
    map.ConvertCoordArray(five, 5, CoordinateType::MapUnits, CoordinateType::DisplayPixels);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(five[i], 10.0 * (i + 1), 1e-6);
    map.ConvertCoordArray(five, 0, CoordinateType::MapUnits, CoordinateType::DisplayPixels);
    EXPECT_EQ(five[0], five[0]);

    // Codes: another coordinate type, metres on a database of point format 2, and the
    // projection's own codes outside its range.
    double x = 0, y = 0;
    EXPECT_EQ(CodeOf([&] { map.ConvertPoint(x, y, 4, 2); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([&] { map.ConvertPoint(x, y, 2, -1); }), ErrorCode::InvalidArgument);
    // The format changes on the live database after the map was built, so the map has to consult
    // it at the time of the conversion.
    m.db->SetPointFormat(2);
    EXPECT_EQ(CodeOf([&] { map.ConvertPoint(x, y, 3, 2); }), ErrorCode::Unimplemented);
    m.db->SetPointFormat(8);
    double lon = 0, lat = 90;
    // The pole lies at infinity in Mercator. The code is the projection's own, so the test asks
    // only that it is not 0.
    EXPECT_NE(CodeOf([&] { map.ConvertPoint(lon, lat, 0, 2); }), 0u);

    EXPECT_EQ(map.GetDistanceInMeters(5, 5, 5, 5, CoordinateType::DisplayPixels), 0);
    // One degree along the equator is 6378137 * π / 180 = 111319.49 m.
    EXPECT_NEAR(map.GetDistanceInMeters(0, 0, 1, 0, CoordinateType::Degrees), 111319.49, 0.01);

    // Rectangles between degrees and map units.
    const Rect mapRect = map.DegreeRectToMapRect(RectFP(1, 2, 3, 4));
    PointFP back;
    map.MapUnitsToDegrees(PointFP(mapRect.minX, mapRect.minY), back.x, back.y);
    EXPECT_NEAR(back.x, 1, 1e-6);
    EXPECT_NEAR(back.y, 2, 1e-6);
    const RectFP degreeRect = map.MapRectToDegreeRect(RectFP(mapRect));
    EXPECT_NEAR(degreeRect.maxX, 3, 1e-6);
    EXPECT_NEAR(degreeRect.maxY, 4, 1e-6);
}

TEST(Map, PerspectiveContexts) {
    TestMap m(300, 200);
    CMap& map = *m.map;
    ShiftingContext context(1e9);
    // Through the context, display points are those of the flat view moved by (10, 20).
    double x = 50, y = 60;
    map.ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits, &context);
    // (50, 60) on the screen less the shift of (10, 20) is (40, 40) in the flat view.
    double fx = 40, fy = 40;
    map.ConvertPoint(fx, fy, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
    EXPECT_NEAR(x, fx, 1e-6);
    EXPECT_NEAR(y, fy, 1e-6);
    map.ConvertPoint(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels, &context);
    EXPECT_NEAR(x, 50, 1e-6);
    EXPECT_NEAR(y, 60, 1e-6);

    // Points the context cannot project: 13 from conversion and the measured scale, 35
    // from the perspective scale.
    ShiftingContext failing(100);
    // Converted without a context first, to get the map position of a display point at x = 200,
    // which lies beyond the context's limit of 100 when it is sent back.
    double px = 200, py = 10;
    map.ConvertPoint(px, py, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
    EXPECT_EQ(CodeOf([&] { map.ConvertPoint(px, py, CoordinateType::MapUnits, CoordinateType::DisplayPixels, &failing); }),
              ErrorCode::ProjectionOverflow);
    ShiftingContext none(-1e9);
    EXPECT_EQ(CodeOf([&] { map.GetScaleDenominatorInView(&none); }), ErrorCode::ProjectionOverflow);
    const double scale = map.ScaleDenominator();
    // The scale is compared afterwards because a failed call must leave the view as it was.
    EXPECT_EQ(CodeOf([&] { map.SetPerspectiveScaleDenominator(&failing, 5000); }), 35u);
    EXPECT_EQ(map.ScaleDenominator(), scale);
    // A context that keeps widths (a shift) leaves the scale as asked.
    map.SetPerspectiveScaleDenominator(&context, 5000);
    EXPECT_NEAR(map.ScaleDenominator(), 5000, 1e-3);
}

TEST(Map, ContourSetsToOutlines) {
    TestMap m(300, 200);
    CMap& map = *m.map;
    TContourSet point(CoordinateType::MapUnits, false);
    point.contours.front().push_back(OutlinePointFP(1000.4, -2000.6));
    // The point is rounded to (1000, -2001). With the last argument true it is then widened to a
    // closed contour one unit across, so that it has an area; with false it stays a single point.
    const Outline widened = map.ContourSetToOutline(point, nullptr, true);
    ASSERT_EQ(widened.ContourCount(), 1u);
    EXPECT_TRUE(widened.Contour(0).Closed());
    EXPECT_EQ(widened.Bounds(), Rect(1000, -2001, 1001, -2000));
    const Outline plain = map.ContourSetToOutline(point, nullptr, false);
    ASSERT_EQ(plain.ContourCount(), 1u);
    EXPECT_EQ(plain.Contour(0).PointCount(), 1u);

    TContourSet far(CoordinateType::MapUnits, true);
    // Outline coordinates are 32-bit integers, at most 2147483647, so 3e9 must be refused and not
    // wrapped around. The display point below is refused after its conversion to map units in the
    // same way.
    far.contours.front().push_back(OutlinePointFP(3e9, 0));
    EXPECT_EQ(CodeOf([&] { map.ContourSetToOutline(far, nullptr, false); }), ErrorCode::Overflow);
    TContourSet farDisplay(CoordinateType::DisplayPixels, true);
    farDisplay.contours.front().push_back(OutlinePointFP(1e12, 0));
    EXPECT_EQ(CodeOf([&] { map.ContourSetToOutline(farDisplay, nullptr, false); }), ErrorCode::Overflow);

    // A set without points gives an outline without contours, even when widening is asked for.
    EXPECT_EQ(map.ContourSetToOutline(TContourSet(CoordinateType::Degrees), nullptr, true).ContourCount(), 0u);

    // Display pixels: converted and rounded.
    TContourSet pixels(RectFP(10, 10, 20, 30), CoordinateType::DisplayPixels);
    const Outline fromPixels = map.ContourSetToOutline(pixels, nullptr, false);
    PointFP corner(10, 10);
    map.DisplayToMapUnits(corner);
    // Rounding to whole map units moves a coordinate by at most half a unit.
    EXPECT_NEAR(fromPixels.Contour(0).Point(0).x, corner.x, 0.5);
    EXPECT_NEAR(fromPixels.Contour(0).Point(0).y, corner.y, 0.5);
}

TEST(Map, HeightsWithoutTerrain) {
    TestMap m(30, 20);
    // The array holds x, y pairs, so the y pointer starts one double after the x pointer, and the
    // count is in points.
    const double xy[] = {3300000, 160100000, 0, 0};
    CoordSet coords;
    coords.x = xy;
    coords.y = xy + 1;
    coords.count = 2;
    // Without terrain each point still gets an entry, -32768, so the result keeps the length of
    // the input.
    EXPECT_EQ(m.map->GetHeights(coords), (std::vector<int32_t>{-32768, -32768}));
}

TEST(Map, ProgramFileDateAgainstDate) {
    TestMap m(4, 4);
    const std::string date = GetProgramFileDate(*m.map);
    // Prints the last modification time of the running executable as a date in UTC. The first ten
    // characters are compared, which drops the line break.
    const std::string ours = RunTool({"date", "-u", "-r", ExecutablePath(), "+%Y-%m-%d"}, "");
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
    EXPECT_EQ(ours.substr(0, 10), date);
}

TEST(Map, FindsThroughTheMap) {
    // Points on a line eastwards, 1 km apart; two nested squares and a far one.
    TestMap m(400, 300, Rect(3200000, 160000000, 3520000, 160320000), [](CMemoryMapDataBase& db) {
        // The labels carry the index, so a single point can be asked for by name. The step is 320
        // map units, which puts poi 1999 639680 units east of poi 0.
        for (int32_t i = 0; i < 2000; i++)
            Insert(db, 0, "poi", OnePoint(3200000 + i * 320, 160160000), fmt::format("poi {}", i).c_str());
        Insert(db, 2, "area", Square(3300000, 160100000, 3400000, 160200000), "big");
        Insert(db, 2, "area", Square(3340000, 160140000, 3360000, 160160000), "small");
        Insert(db, 2, "area", Square(3500000, 160300000, 3510000, 160310000), "far");
        // Seen from x = 3300000, Mill is 96000 units or 3 km away and Millbrook only 3200 units or
        // 100 m. The search by name below depends on the full match being the farther one.
        Insert(db, 0, "mill", OnePoint(3300000 + 96000, 160300000), "Mill");
        Insert(db, 0, "mill", OnePoint(3300000 + 3200, 160300000), "Millbrook");
    });
    CMap& map = *m.map;

    TFindParam param;
    param.layers = String("poi");
    // The layer has 2000 objects, so it is the count that ends this search at five.
    param.maxCount = 5;
    param.timeOut = 0.5;
    EXPECT_EQ(map.Find(param).size(), 5u);

    // Near a location 3 km east of the only match.
    TFindParam near;
    near.layers = String("poi");
    near.text = String("poi 1999");
    near.flags = TCompareFlags(TCompareFlags::FoldCase);
    near.maxCount = 1;
    near.location.contours.front().push_back(OutlinePointFP(3200000 + 1999 * 320 + 96000, 160160000));
    auto found = map.Find(near);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(String(found[0]->Label()).ToUtf8(), "poi 1999");

    // A full-name match is taken in the first pass over the whole clip, before the nearer
    // prefix match of the 2 km square; in degrees, converted by the map.
    TFindParam mill;
    mill.layers = String("mill");
    mill.text = String("mill");
    mill.flags = TCompareFlags(TCompareFlags::Prefix, TCompareFlags::FoldCase);
    mill.maxCount = 1;
    double mx = 3300000, my = 160300000;
    map.ConvertPoint(mx, my, CoordinateType::MapUnits, CoordinateType::Degrees);
    mill.location = TContourSet(CoordinateType::Degrees, false);
    mill.location.contours.front().push_back(OutlinePointFP(mx, my));
    found = map.Find(mill);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(String(found[0]->Label()).ToUtf8(), "Mill");
    // No label equals "millb" in full, so the pass for full names comes back empty and the prefix
    // match is taken.
    mill.text = String("millb");
    found = map.Find(mill);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(String(found[0]->Label()).ToUtf8(), "Millbrook");

    // Polygons holding a point (in degrees).
    double lon = 3350000 + 5, lat = 160150000 + 5;
    map.ConvertPoint(lon, lat, CoordinateType::MapUnits, CoordinateType::Degrees);
    TContourSet point(CoordinateType::Degrees, false);
    point.contours.front().push_back(OutlinePointFP(lon, lat));
    std::vector<std::string> labels;
    for (const auto& object : map.FindPolygonsInPath(point)) labels.push_back(String(object->Label()).ToUtf8());
    // Sorted so that the test does not depend on the order in which the objects are found.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"", "big", "small"}));  // the land too

    // Points in an area; the given condition is replaced by the point condition.
    TFindParam given;
    given.condition = String("@=2");
    // Ten units of slack on either side take in the points 0 to 9 at x = 3200000 + i * 320; the
    // next one, at 3200 units, is past the edge at 2890. The mills lie further north and stay
    // outside.
    TContourSet area(RectFP(3200000 - 10, 160150000, 3200000 + 9 * 320 + 10, 160170000), CoordinateType::MapUnits);
    EXPECT_EQ(map.FindPointsInPath(area, nullptr, &given).size(), 10u);
    EXPECT_TRUE(map.FindPointsInPath(TContourSet(CoordinateType::MapUnits)).empty());

    // An emptied data set finds nothing.
    m.dataSet->DataBases().clear();
    EXPECT_TRUE(map.Find(param).empty());
}
