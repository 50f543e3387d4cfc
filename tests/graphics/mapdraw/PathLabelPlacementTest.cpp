// Labels along paths and inside areas: the offsets tried along a path (centred, then by
// the label's width plus one pixel to alternate sides, at most ten), main and extra labels
// at the path's ends, text laid from the far end of a line running right to left, paths
// too short for their text, "once" areas and areas closed to later labels. Where a label
// lands along a line is checked against GDAL's ST_Line_Interpolate_Point.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/FreeTypeEngine.h"
#include "GdalLineReference.h"
#include "MapDrawFixture.h"
#include "PixelPolyline.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PerspectiveCamera.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "graphics/mapdraw/LabelDrawer.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/PathLabelPlaces.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "mapdata/MapObject.h"
#include "style/Icon.h"
#include "style/LabelStyle.h"
#include "style/LineStyle.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

// The placement steps of the label pass, for these tests.
class MapDrawerLabelProbe {
public:
    static void PlaceOnContour(MapDrawer& d, LabelDrawer& l, const MPath& path, bool* placed) {
        d.PlaceOnContour(l, path, true, placed);
    }
    static void DrawLineLabel(MapDrawer& d, LabelDrawer& l, const MapObject& line) {
        d.DrawLineLabel(l, line, line.GetFeatureInfo());
    }
    static void DrawAreaLabel(MapDrawer& d, LabelDrawer& l, const MPath& area, const Point* reference) {
        d.DrawAreaLabel(l, area, reference);
    }
};

}  // namespace OrvalisCore

using namespace OrvalisCore;
using OrvalisTest::PixelPolyline;

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kWidth = 640, kHeight = 240;

// Counts the shapes the label test context is asked to test: a label tried against a
// layer that is taken everywhere stops at its first glyph, so that is one per place.
class CountingTestContext final : public TTestLabelGraphicsContext {
public:
    using TTestLabelGraphicsContext::TTestLabelGraphicsContext;
    int32_t DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) override {
        ++shapes;
        return TTestLabelGraphicsContext::DrawBitmap(bitmap, topLeft);
    }
    int32_t FillPath(const MPath& path) override {
        ++shapes;
        return TTestLabelGraphicsContext::FillPath(path);
    }
    int32_t shapes = 0;
};

// One drawing's contexts and a drawer for one label text in DejaVu Sans of 32 pixels (an
// em of 2048 units makes every advance a whole number of 64ths).
struct TScene {
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({kDejaVuSans});
    OrvalisTest::TDrawTestMap map{kWidth, kHeight};
    C32BitColorBitmapGraphicsContext target{nullptr, kWidth, kHeight};
    C32BitColorBitmapGraphicsContext labels{nullptr, kWidth, kHeight};
    CountingTestContext test{nullptr, kWidth, kHeight, &labels};
    TTestZGraphicsContext z{nullptr, kWidth, kHeight, &labels};
    std::unique_ptr<CPerspectiveGraphicsContext> perspective;
    std::unique_ptr<MapDrawer> drawer;
    TObjectStyle objectStyle;
    TLabelStyle style;
    TLineStyle line;
    std::unique_ptr<CBasicMapObject> object;
    LabelDrawer label;

    explicit TScene(const std::u16string& text, int32_t part = 0) {
        map.textEngine = engine.get();
        map.drawingResources = engine;
        drawer = std::make_unique<MapDrawer>(map, target, nullptr, &labels, &test, &z);
        style.font.familyName = String("DejaVu Sans");
        style.font.size.size = 32;
        style.textCase = TextCase::None;
        style.labelFormat = String("name");
        style.shaping = false;
        style.baseline = 0;  // alphabetic
        style.flags = 0;     // one layout
        Prepare(text, part);
    }
    // Draws through a camera from now on.
    void UseCamera(const TPerspectiveCamera& camera) {
        perspective = std::make_unique<CPerspectiveGraphicsContext>(target, camera);
        drawer = std::make_unique<MapDrawer>(map, *perspective, nullptr, &labels, &test, &z);
    }
    void Prepare(const std::u16string& text, int32_t part) {
        const std::u16string attributes = std::u16string(1, u'\0') + u"name=" + text;
        object = std::make_unique<CBasicMapObject>(Point(0, 0), nullptr, nullptr, 0, 0);
        object->SetStringAttributes(Text(attributes.data(), attributes.size()));
        label.Prepare(map, objectStyle, &style, line, *object);
        label.SetLabelPart(part);
    }
    bool PlaceOn(const MPath& path) {
        bool placed = false;
        MapDrawerLabelProbe::PlaceOnContour(*drawer, label, path, &placed);
        return placed;
    }
    // The pixels drawn into the label layer (alpha above 0), as a rectangle; empty when none.
    Rect Drawn() const {
        const Bitmap& b = *const_cast<C32BitColorBitmapGraphicsContext&>(labels).Bitmap();
        Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (b.Row(uint32_t(y))[x * 4] != 0) r.Combine(Point(x, y));
        return r;
    }
    std::vector<uint8_t> Pixels() const {
        const Bitmap& b = *const_cast<C32BitColorBitmapGraphicsContext&>(labels).Bitmap();
        return std::vector<uint8_t>(b.Data(), b.Data() + size_t(b.RowBytes()) * b.Height());
    }
};

// Counts the places it is drawn at along a path.
class CountingIcon final : public CIcon {
public:
    int32_t Draw(GraphicsContext&, const Point&, TColor) override { return 0; }
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(-2, -2, 2, 2); }
    int32_t DrawTransformed(const TIconDrawParam& param, const TAffineTransform&) override {
        ++drawn;
        testsLabels = param.testLabels;
        return 0;
    }
    double PathStartOffset() override { return 0; }
    int32_t drawn = 0;
    bool testsLabels = false;
};

}  // namespace

TEST(PathLabelOffsets, CentredThenAlternatingByWidthPlusOne) {
    struct Case {
        double length, width;
        int32_t part;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {100, 20, 0, {40, 61, 19}},                                         // single: end side first, then start side
        {100, 30, 0, {35, 66, 4}},                                          //
        {100, 20, 1, {0, 21, 42, 63}},                                      // first of two: from the start, onwards
        {100, 20, 2, {80, 59, 38, 17}},                                     // second: ends at the end, backwards
        {1000, 10, 0, {495, 506, 484, 517, 473, 528, 462, 539, 451, 550}},  // ten at most
        {50, 50, 0, {}},                                                    // exactly as long: no place
        {50, 50, 1, {}},                                                    //
        {50, 60, 0, {}},                                                    // longer
        {0, 30, 0, {0}},                                                    // a point: its one place
    };
    for (const Case& c : cases) {
        int32_t budget = 10;
        TPathLabelOffsets offsets(c.length, c.width, c.part, budget);
        std::vector<double> got;
        for (double u = 0; offsets.Next(u);) got.push_back(u);
        EXPECT_EQ(got, c.expected) << c.length << " " << c.width << " " << c.part;
        EXPECT_EQ(budget, 10 - int32_t(c.expected.size()));
    }
}

TEST(PathLabelOffsets, BudgetIsSharedBetweenVariants) {
    int32_t budget = 10;
    TPathLabelOffsets first(100, 20, 0, budget);
    for (double u = 0; first.Next(u);) {
    }
    EXPECT_EQ(budget, 7);
    TPathLabelOffsets second(1000, 10, 1, budget);
    std::vector<double> got;
    for (double u = 0; second.Next(u);) got.push_back(u);
    EXPECT_EQ(got, (std::vector<double>{0, 11, 22, 33, 44, 55, 66}));
    EXPECT_EQ(budget, 0);
}

TEST(PathLabelOffsets, UpsideDownAgainstTheUpVector) {
    struct Case {
        std::vector<Point> line;
        Point2<double> up;
        bool expected;
    };
    const Case cases[] = {
        {{{0, 0}, {100, 0}}, {0, 1}, false},                     // left to right
        {{{100, 0}, {0, 0}}, {0, 1}, true},                      // right to left
        {{{0, 0}, {0, 100}}, {0, 1}, false},                     // straight down the screen: not flipped
        {{{0, 100}, {0, 0}}, {1, 0}, true},                      // turned view: up the screen runs against it
        {{{0, 0}, {0, 100}}, {1, 0}, false},                     //
        {{{0, 0}, {50, 0}, {50, 100}, {0, 100}}, {0, 1}, true},  // over the stretch 60..190
    };
    for (const Case& c : cases) {
        TFlatPath path(PixelPolyline(c.line), 6, 1, nullptr);
        const double u = c.line.size() > 2 ? 60 : 10, w = c.line.size() > 2 ? 130 : 50;
        EXPECT_EQ(ReadsUpsideDown(path, u, w, c.up), c.expected) << c.line.size() << " " << c.up.x;
    }
}

TEST(PathLabelPlacement, CentredThenWidthPlusOneToAlternateSides) {
    // A line of 740 pixels whose first 600 run straight along y = 60: every place tried
    // lies there. Places already taken are reserved in the label layer.
    const std::vector<Point> points = {{20, 60}, {620, 60}, {620, 200}};
    const double length = 740;
    const double w = TScene(u"Elbe").label.Width();
    ASSERT_GT(w, 50);
    const double u0 = (length - w) / 2;
    const std::vector<double> order = {u0, u0 + w + 1, u0 - w - 1, u0 + 2 * (w + 1), u0 - 2 * (w + 1)};
    std::vector<double> distances;
    for (double u : order) distances.insert(distances.end(), {u, u + w});
    const std::vector<PointFP> gdal = OrvalisTest::GdalPointsAlong(points, distances);
    ASSERT_EQ(gdal.size(), distances.size());

    struct Case {
        std::vector<int32_t> taken;  // the places reserved, as indexes into the order tried
        int32_t expected;            // the place taken
    };
    const Case cases[] = {{{}, 0}, {{0}, 1}, {{0, 1}, 2}, {{0, 1, 2}, 3}, {{0, 1, 2, 3}, 4}, {{1}, 0}};
    for (const Case& c : cases) {
        TScene scene(u"Elbe");
        for (int32_t k : c.taken)
            scene.labels.WriteRectPriority(Rect(int32_t(gdal[2 * k].x) + 3, 40, int32_t(gdal[2 * k + 1].x) - 3, 70), 1);
        ASSERT_TRUE(scene.PlaceOn(PixelPolyline(points)));
        const Rect drawn = scene.Drawn();
        // The glyphs' side bearings keep the ink within a few pixels of the place's ends.
        EXPECT_NEAR(drawn.minX, gdal[2 * c.expected].x, 4) << c.expected;
        EXPECT_NEAR(drawn.maxX, gdal[2 * c.expected + 1].x, 4) << c.expected;
        // Upright on the line: capitals reach 23 pixels above it.
        EXPECT_NEAR(drawn.minY, 37, 2);
        EXPECT_LE(drawn.maxY, 61);
    }
}

TEST(PathLabelPlacement, AtMostTenPlaces) {
    TScene scene(u"Ab");
    scene.labels.WriteRectPriority(Rect(0, 0, kWidth - 1, kHeight - 1), 1);
    EXPECT_FALSE(scene.PlaceOn(PixelPolyline({{20, 60}, {620, 60}})));
    EXPECT_EQ(scene.test.shapes, 10);
    EXPECT_TRUE(scene.Drawn().IsEmpty());
}

TEST(PathLabelPlacement, MainAtTheStartExtraAtTheEnd) {
    const std::vector<Point> points = {{20, 100}, {300, 100}, {420, 40}};
    const double length = 280 + std::hypot(120.0, 60.0);
    for (int32_t part : {1, 2}) {
        TScene scene(u"Elbe", part);
        const double w = scene.label.Width();
        const std::vector<PointFP> gdal = OrvalisTest::GdalPointsAlong(
            points, part == 1 ? std::vector<double>{0, w} : std::vector<double>{length - w, length});
        ASSERT_EQ(gdal.size(), 2u);
        ASSERT_TRUE(scene.PlaceOn(PixelPolyline(points)));
        const Rect drawn = scene.Drawn();
        if (part == 1) {
            EXPECT_NEAR(drawn.minX, gdal[0].x, 4);
            EXPECT_NEAR(drawn.maxX, gdal[1].x, 4);
        } else {
            // The second label ends at the end of the slanted last segment.
            EXPECT_NEAR(drawn.maxX, gdal[1].x, 6);
            EXPECT_GT(drawn.minX, 300);
            EXPECT_LT(drawn.minY, 60);
        }
    }
}

TEST(PathLabelPlacement, RightToLeftLineReadsLeftToRight) {
    // The same label on a line and on its reverse covers the same pixels: on the reverse
    // it is laid from the far end. Laid from the start it would stand on its head, below
    // the line.
    TScene forward(u"Hamburg"), backward(u"Hamburg");
    ASSERT_TRUE(forward.PlaceOn(PixelPolyline({{20, 60}, {620, 60}})));
    ASSERT_TRUE(backward.PlaceOn(PixelPolyline({{620, 60}, {20, 60}})));
    const std::vector<uint8_t> a = forward.Pixels(), b = backward.Pixels();
    ASSERT_EQ(a.size(), b.size());
    int32_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += std::abs(int32_t(a[i]) - int32_t(b[i])) > 8;
    EXPECT_EQ(differing, 0);
    // Upright: the capital reaches 23 pixels above the line, the descender 7 below.
    EXPECT_NEAR(backward.Drawn().minY, 37, 2);
}

TEST(PathLabelPlacement, PathsTooShortForTheirText) {
    // Lengths relative to the text's width w (a whole number of 64ths at this size).
    struct Case {
        double extra;   // 64ths beyond (or short of) the length
        double factor;  // times w
        bool placed;
        int32_t tried;  // places tried
    };
    const Case cases[] = {
        {-64, 1.0 / 3, false, 0},  // the text longer than three times the path: not tried
        {0, 0.5, false, 0},        // longer than the path
        {0, 1, false, 0},          // exactly as long: no place
        {64, 1, true, 1},          // a pixel longer
    };
    for (const Case& c : cases) {
        TScene scene(u"Hamburg");
        const double w64 = scene.label.Width() * 64;
        ASSERT_EQ(w64, std::floor(w64));
        Outline path;
        Contour& contour = path.AppendContour();
        contour.AppendPoint(OutlinePoint(20 * 64, 60 * 64));
        contour.AppendPoint(OutlinePoint(20 * 64 + int32_t(std::floor(w64 * c.factor + c.extra)), 60 * 64));
        EXPECT_EQ(scene.PlaceOn(path), c.placed) << c.factor << " " << c.extra;
        EXPECT_EQ(scene.test.shapes > 0, c.tried > 0);
        EXPECT_EQ(!scene.Drawn().IsEmpty(), c.placed);
    }
}

TEST(AreaLabelPlacement, OnceDrawsWhileTheReferenceIsVisible) {
    // A square of 200 pixels reaching 100 pixels beyond the view's right edge (640 + 1).
    const Outline area = PixelPolyline({{541, 20}, {741, 20}, {741, 220}, {541, 220}}, true);
    struct Case {
        int32_t once;
        bool hasReference;
        Point reference;  // pixels
        bool drawn;
    };
    const Case cases[] = {
        {0, false, {}, true},
        {INT32_MAX, true, {600, 120}, true},   // "yes", the point in view
        {INT32_MAX, true, {700, 120}, false},  // "yes", the point beyond the view
        {50, true, {541, 20}, true},           // the visible part crosses the 50-pixel grid
        {500, true, {541, 20}, false},         // lies within one cell of the 500-pixel grid
    };
    for (const Case& c : cases) {
        TScene scene(u"Park");
        scene.style.once = c.once;
        const Point reference(c.reference.x * 64, c.reference.y * 64);
        MapDrawerLabelProbe::DrawAreaLabel(*scene.drawer, scene.label, area, c.hasReference ? &reference : nullptr);
        const Rect drawn = scene.Drawn();
        EXPECT_EQ(!drawn.IsEmpty(), c.drawn) << c.once << " " << c.reference.x;
        if (!drawn.IsEmpty()) {
            EXPECT_GE(drawn.minX, 541);
        }
    }
}

TEST(AreaLabelPlacement, DrawerThatAllowsNoOtherLabelsClosesTheArea) {
    const Outline area = PixelPolyline({{100, 20}, {400, 20}, {400, 220}, {100, 220}}, true);
    for (bool allowOthers : {true, false}) {
        TScene scene(u"Park");
        scene.style.allowOtherLabels = allowOthers;
        scene.Prepare(u"Park", 0);
        MapDrawerLabelProbe::DrawAreaLabel(*scene.drawer, scene.label, area, nullptr);
        ASSERT_FALSE(scene.Drawn().IsEmpty());
        // Another label on a line in a free corner of the area, and one outside it.
        scene.style.allowOtherLabels = true;
        scene.Prepare(u"Ab", 0);
        EXPECT_EQ(scene.PlaceOn(PixelPolyline({{110, 200}, {200, 200}})), allowOthers);
        EXPECT_TRUE(scene.PlaceOn(PixelPolyline({{450, 200}, {600, 200}})));
    }
}

TEST(LineLabelPlacement, TruncatedLineAndLabelledLineClosed) {
    // A line along y = 120 from x = 20 to 620, 8 pixels wide; another label's text on a
    // path just below it would cover it.
    struct Case {
        double truncateStart;
        bool allowOthers;
    };
    const Case cases[] = {{0, true}, {0, false}, {200, true}};
    for (const Case& c : cases) {
        TScene scene(u"Elbe");
        scene.line.width = 8;
        scene.line.truncateStart = c.truncateStart;
        scene.style.allowOtherLabels = c.allowOthers;
        scene.Prepare(u"Elbe", 0);
        CBasicMapObject line(nullptr, MapObjectType::Line);
        line.TakeContours(PixelPolyline({{20, 120}, {620, 120}}));
        MapDrawerLabelProbe::DrawLineLabel(*scene.drawer, scene.label, line);
        const Rect drawn = scene.Drawn();
        ASSERT_FALSE(drawn.IsEmpty());
        // Centred on the part of the line left after truncation.
        EXPECT_NEAR((drawn.minX + drawn.maxX) / 2.0, (20 + c.truncateStart + 620) / 2, 3) << c.truncateStart;

        scene.style.allowOtherLabels = true;
        scene.Prepare(u"Ab", 0);
        EXPECT_EQ(scene.PlaceOn(PixelPolyline({{60, 130}, {160, 130}})), c.allowOthers) << c.allowOthers;
    }
}

TEST(LineLabelPlacement, SymbolsThatCountAsLabels) {
    // The label pass draws a line's repeated symbol only when it counts as a label, and
    // then tests it against the labels; the object pass draws the others.
    for (int32_t flags : {0, LineSymbol::CountsAsLabel}) {
        TScene scene(u"");
        auto icon = std::make_shared<CountingIcon>();
        scene.line.symbol = icon;
        scene.line.symbolGap = 100;
        scene.line.symbolFlags = flags;
        scene.Prepare(u"", 0);
        CBasicMapObject line(nullptr, MapObjectType::Line);
        line.TakeContours(PixelPolyline({{20, 120}, {620, 120}}));
        MapDrawerLabelProbe::DrawLineLabel(*scene.drawer, scene.label, line);
        EXPECT_EQ(icon->drawn, flags ? 6 : 0);
        EXPECT_EQ(icon->testsLabels, flags != 0);
    }
}

namespace {

// A camera 150 units up, south of the middle of the view, looking north and 30 degrees down.
TPerspectiveCamera CameraSouthLookingDown() {
    TPerspectiveCamera camera;
    camera.x = 320;
    camera.y = 400;
    camera.z = 150;
    camera.declination = 30;
    camera.fieldOfView = 60;
    camera.viewport = RectFP(0, 0, kWidth, kHeight);
    return camera;
}

}  // namespace

TEST(LineLabelPlacement, InPerspectiveAlongTheProjectedLine) {
    // A line across the view of a camera south of it, looking north and down: it stays
    // horizontal on the screen, at the height the camera gives it, and the label is
    // centred on it there.
    const TPerspectiveCamera camera = CameraSouthLookingDown();
    const TPerspectiveTransform projection(camera);
    double ax = 120, ay = 150, az = 0, bx = 520, by = 150, bz = 0;
    ASSERT_EQ(projection.Project(ax, ay, az), 0);
    ASSERT_EQ(projection.Project(bx, by, bz), 0);
    ASSERT_NEAR(ay, by, 1e-6);
    ASSERT_GT(std::fabs(ay - 150), 20);

    TScene scene(u"Elbe");
    scene.UseCamera(camera);
    CBasicMapObject line(nullptr, MapObjectType::Line);
    line.TakeContours(PixelPolyline({{120, 150}, {520, 150}}));
    MapDrawerLabelProbe::DrawLineLabel(*scene.drawer, scene.label, line);
    const Rect drawn = scene.Drawn();
    ASSERT_FALSE(drawn.IsEmpty());
    EXPECT_NEAR((drawn.minX + drawn.maxX) / 2.0, (ax + bx) / 2, 3);
    EXPECT_NEAR(drawn.maxY, ay, 2);
    EXPECT_NEAR(drawn.minY, ay - 23, 3);
}

namespace {

// A layer of black roads 4 pixels wide labelled with their names in DejaVu Sans of 20
// pixels, drawn with the engine's fonts; its label style.
TLabelStyle& AddNamedRoadLayer(OrvalisTest::TDrawTestMap& map, const std::shared_ptr<CEngine>& engine) {
    map.textEngine = engine.get();
    map.drawingResources = engine;
    TObjectStyle& road = map.AddLayer(u"road", 0);
    road.line.width = 4;
    road.line.fill = TPaint{0xFF000000, nullptr};
    road.hasLabel = true;
    TLabelStyle& label = road.label;
    label.enabled = true;
    label.font.familyName = String("DejaVu Sans");
    label.font.size.size = 20;
    label.textCase = TextCase::None;
    label.labelFormat = String("name");
    label.shaping = false;
    label.baseline = 0;
    label.flags = 0;
    return label;
}

}  // namespace

TEST(LineLabelPlacement, MainAndExtraLabelsThroughTheLabelPass) {
    // A road with a name and a reference: the label pass places the name from the road's
    // start and the reference so that it ends at the road's end, along the line, both
    // handed to the observer.
    class TRects : public MBitmapObserver {
    public:
        void BitmapDrawn(const OrvalisCore::Bitmap&, const Rect& rect, const Point&) override { rects.push_back(rect); }
        std::vector<Rect> rects;
    };
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({kDejaVuSans});
    OrvalisTest::TDrawTestMap map(kWidth, kHeight);
    TLabelStyle& label = AddNamedRoadLayer(map, engine);
    label.extra = std::make_shared<TLabelStyle>(label);
    label.extra->labelFormat = String("ref");
    map.Add(MapObjectType::Line, u"road", {{40, 120}, {600, 120}}, u"name=Elbe|ref=B4");

    C32BitColorBitmapGraphicsContext target(nullptr, kWidth, kHeight);
    C32BitColorBitmapGraphicsContext labels(engine, kWidth, kHeight);
    TRects observer;
    labels.SetBitmapObserver(&observer);
    CMapDrawParam param;
    map.SetLabelContext(labels);
    map.Draw(target, &param);
    ASSERT_EQ(observer.rects.size(), 2u);
    const Rect& main = observer.rects[0].minX < observer.rects[1].minX ? observer.rects[0] : observer.rects[1];
    const Rect& extra = &main == &observer.rects[0] ? observer.rects[1] : observer.rects[0];
    EXPECT_NEAR(main.minX, 40, 3);
    EXPECT_LT(main.maxX, 120);
    EXPECT_NEAR(extra.maxX, 600, 3);
    EXPECT_GT(extra.minX, 520);
    for (const Rect& r : observer.rects) EXPECT_NEAR(r.maxY, 120, 2);
}

TEST(LineLabelPlacement, InPerspectiveForARoadRunningBehindTheCamera) {
    // A named road across the ground a camera looks at, turning towards the camera and on
    // behind it: its label is placed along what of it the drawing's region holds, as that of
    // the road cut short before the turn is. The store keeps the segment that leaves the
    // region whole, and its end behind the camera projects nowhere: the label was left out.
    const TPerspectiveCamera camera = CameraSouthLookingDown();
    auto labelsDrawn = [&](std::initializer_list<Point> points) {
        class TCount : public MBitmapObserver {
        public:
            void BitmapDrawn(const OrvalisCore::Bitmap&, const Rect&, const Point&) override { ++count; }
            int32_t count = 0;
        };
        std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({kDejaVuSans});
        OrvalisTest::TDrawTestMap map(kWidth, kHeight);
        AddNamedRoadLayer(map, engine);
        map.Add(MapObjectType::Line, u"road", points, u"name=Elbe");
        C32BitColorBitmapGraphicsContext target(nullptr, kWidth, kHeight);
        CPerspectiveGraphicsContext flat(target, camera);
        C32BitColorBitmapGraphicsContext labels(engine, kWidth, kHeight);
        TCount observer;
        labels.SetBitmapObserver(&observer);
        CMapDrawParam param;
        map.SetLabelContext(labels);
        map.Draw(flat, &param);
        return observer.count;
    };
    EXPECT_EQ(labelsDrawn({{120, 150}, {520, 150}}), 1);
    EXPECT_EQ(labelsDrawn({{120, 150}, {520, 150}, {560, 2000}}), 1);
}
