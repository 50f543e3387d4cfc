// Drawing a map and finding what it draws around a display point: the view's bounds in map
// units, notices drawn with the map, the search circle of the hit test, dashes that stay
// where they are on the map as the view pans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "FreeTypeEngine.h"
#include "Ovm1Samples.h"
#include "ResultCode.h"
#include "TileWorld.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/NoticeManager.h"
#include "engine/StyleSheetData.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// A map over one memory database holding a square.
struct TestMap {
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;

    TestMap(int32_t width, int32_t height) {
        auto db = std::make_unique<CMemoryMapDataBase>();
        uint64_t id = 0;
        db->InsertMapObject(2, String("land"), Outline(Rect(0, 0, 64000, 64000)), String(""), FeatureInfo(), id, true);
        dataSet->Add(std::move(db));
        map = std::make_unique<CMap>(engine, dataSet, width, height);
    }
};

// The box of the pixels of the bitmap whose alpha is not 0.
Rect Covered(const Bitmap& bitmap) {
    Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (uint32_t y = 0; y < bitmap.Height(); ++y)
        for (uint32_t x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Row(y)[x * 4] != 0)
                r = Rect(std::min(r.minX, int32_t(x)), std::min(r.minY, int32_t(y)), std::max(r.maxX, int32_t(x) + 1),
                         std::max(r.maxY, int32_t(y) + 1));
    return r;
}

// A notice of a fixed bitmap at a fixed place, counting its drawings.
class TFixedNotice : public CNotice {
public:
    TFixedNotice(uint32_t w, uint32_t h, Point position, int* calls) : iCalls(calls) {
        iBitmap.first = std::make_unique<Bitmap>(Bitmap::kArgb, w, h, w * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) iBitmap.first->Row(y)[x * 4] = 0xFF;
        iBitmap.second = position;
    }
    const TBitmapAndPosition& GetBitmap(const CMap&) override {
        ++*iCalls;
        return iBitmap;
    }

private:
    int* iCalls;
};

}  // namespace

TEST(MapDraw, ViewBoundsAreTheConvertedCorners) {
    TestMap t(40, 30);
    t.map->SetRotation(30);
    const RectFP bounds = t.map->ViewBoundsInMapUnits(nullptr);
    RectFP expected(1e300, 1e300, -1e300, -1e300);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {40.0, 30.0}, {0.0, 30.0}}) {
        double mx = x, my = y;
        t.map->ConvertPoint(mx, my, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
        expected = RectFP(std::min(expected.minX, mx), std::min(expected.minY, my), std::max(expected.maxX, mx),
                          std::max(expected.maxY, my));
    }
    EXPECT_NEAR(bounds.minX, expected.minX, 1e-6);
    EXPECT_NEAR(bounds.minY, expected.minY, 1e-6);
    EXPECT_NEAR(bounds.maxX, expected.maxX, 1e-6);
    EXPECT_NEAR(bounds.maxY, expected.maxY, 1e-6);
}

TEST(MapDraw, NoticesDrawnWithTheMapOnly) {
    TestMap t(32, 32);
    EXPECT_FALSE(t.map->HasNotices());
    int withMap = 0, apart = 0, disabled = 0;
    auto drawn = std::make_unique<TFixedNotice>(4, 3, Point(10, 20), &withMap);
    drawn->SetDrawnWithMap(true);
    auto off = std::make_unique<TFixedNotice>(4, 3, Point(0, 0), &disabled);
    off->SetDrawnWithMap(true);
    off->SetEnabled(false);
    t.map->NoticeManager()->SetNotice(1, std::make_unique<TFixedNotice>(4, 3, Point(0, 0), &apart));
    t.map->NoticeManager()->SetNotice(2, std::move(drawn));
    t.map->NoticeManager()->SetNotice(3, std::move(off));
    EXPECT_TRUE(t.map->HasNotices());

    C32BitColorBitmapGraphicsContext target(t.engine, 32, 32);
    CMapDrawParam param;
    param.drawObjects = false;
    param.drawLabels = false;
    t.map->Draw(target, param, 0);
    EXPECT_EQ(withMap, 1);
    EXPECT_EQ(apart + disabled, 0);
    EXPECT_EQ(Covered(*target.Bitmap()), Rect(10, 20, 14, 23));

    t.map->NoticeManager()->SetNotice(1, nullptr);
    t.map->NoticeManager()->SetNotice(2, nullptr);
    t.map->NoticeManager()->SetNotice(3, nullptr);
    EXPECT_FALSE(t.map->HasNotices());
}

TEST(MapDraw, SearchCircleOfTheHitTest) {
    // The circle stays in the map's bitmap context: radius 0 and below test one pixel's
    // circle, 100000 one of 32767 pixels.
    struct Case {
        int32_t radius;
        Rect covered;
    };
    const Case cases[] = {
        {0, Rect(19, 9, 21, 11)}, {-7, Rect(19, 9, 21, 11)}, {3, Rect(17, 7, 23, 13)}, {100000, Rect(0, 0, 40, 30)}};
    TestMap t(40, 30);
    for (const Case& c : cases) {
        t.map->FindInDisplay(Point(20, 10), c.radius, 10);
        EXPECT_EQ(Covered(*t.map->BitmapContext().Bitmap()), c.covered) << c.radius;
    }
    // A point whose 1/64-pixel position leaves int32.
    EXPECT_EQ(CodeOf([&] { t.map->FindInDisplay(Point(1 << 25, 0), 1, 10); }), 15u);
    EXPECT_EQ(CodeOf([&] { t.map->FindInDisplay(Point(0, -(1 << 25) - 1), 1, 10); }), 15u);
    EXPECT_EQ(CodeOf([&] { t.map->FindInDisplay(Point((1 << 25) - 100, 0), 1, 10); }), 0u);

    TestMap empty(0, 30);
    EXPECT_TRUE(empty.map->FindInDisplay(Point(1 << 30, 0), 1, 10).empty());
}

// The routing sample in the standard style at 1:4000, without labels, centred on Church Path
// (a footway dashed 3 and 2.25 pixels, 300 m from south to north), and the same view panned
// along the path: the pixels both views show are the same. The drawing's store cuts lines to
// the view grown by the style's margin, and the dasher started the pattern again where the
// cut fell, so dashes crawled along the path as the view moved (panned by 50, 113 and 200
// pixels, 392, 272 and 56 pixels differed; panned by 21, four periods, none).
TEST(MapDraw, DashesStayPutAsTheViewPans) {
    const std::string folder = ORVALIS_SOURCE_DIR "/data/";
    auto engine = std::make_shared<CEngine>();
    engine->AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    dataSet->Add(engine->OpenMapDataBase(String((folder + "routing-sample.ovm1").c_str()), nullptr));
    constexpr int32_t kSide = 256;
    CMap map(engine, dataSet, kSide, kSide);
    std::ifstream file(folder + "styles/standard.xml", std::ios::binary);
    const std::string sheet((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(sheet.data(), sheet.size())};
    map.SetStyleSheets(&sheets, nullptr, nullptr);
    map.SetScaleDenominator(4000);
    const OrvalisTest::Ovm1Point middle = OrvalisTest::Ovm1RoutingSamplePoint(600, 550);
    auto draw = [&](int32_t pan) {
        map.SetViewCenter(Point2<double>(middle.x, middle.y), CoordinateType::MapUnits, Point2<double>(0, 0), false);
        map.Pan(0, 0, CoordinateType::DisplayPixels, 0, pan, CoordinateType::DisplayPixels);
        C32BitColorBitmapGraphicsContext target(engine, kSide, kSide);
        CMapDrawParam param;
        param.drawLabels = false;
        map.Draw(target, param, 0);
        return std::make_unique<Bitmap>(*target.Bitmap());
    };
    const auto still = draw(0);
    // The path's dashes (salmon, green 0x80, on land of green 0xef) down the middle.
    int32_t dashed = 0;
    for (int32_t y = 0; y < kSide; ++y) dashed += still->Row(uint32_t(y))[(kSide / 2) * 4 + 2] < 0xb0;
    EXPECT_GT(dashed, 100);
    EXPECT_LT(dashed, 200);
    for (const int32_t pan : {50, 113, 200, 21}) {
        const auto panned = draw(pan);
        int32_t differing = 0;
        for (int32_t y = pan; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                differing += std::memcmp(panned->Row(uint32_t(y)) + x * 4, still->Row(uint32_t(y - pan)) + x * 4, 4) != 0;
        EXPECT_EQ(differing, 0) << "panned by " << pan;
    }
}

// Symbols repeated along the roads of the routing sample (an arrow every 24 pixels) at 1:4000,
// without labels, in a view panned by 37, 50 and 113 pixels: the pixels both views show are
// the same, the symbols lying where they fall along each whole road. They were placed from
// where the view's edge cut each road, so they crawled along the roads as the view moved
// (panned by 37 pixels, 2,044 pixels differed, by up to 255).
TEST(MapDraw, SymbolsAlongLinesStayPutAsTheViewPans) {
    const std::string folder = ORVALIS_SOURCE_DIR "/data/";
    auto engine = std::make_shared<CEngine>();
    engine->AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    dataSet->Add(engine->OpenMapDataBase(String((folder + "routing-sample.ovm1").c_str()), nullptr));
    constexpr int32_t kSide = 256;
    CMap map(engine, dataSet, kSide, kSide);
    const char sheet[] = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="road"><line width="5" fill="#ffffff"/>
    <repeatedSymbol path="M -512 -400 L 512 0 L -512 400 Z" width="8" fill="#c00000" gap="3072" maxScale="1000000000"/></layer>
</OrvalisStyleSheet>
)";
    const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(sheet, sizeof sheet - 1)};
    map.SetStyleSheets(&sheets, nullptr, nullptr);
    map.SetScaleDenominator(4000);
    const OrvalisTest::Ovm1Point middle = OrvalisTest::Ovm1RoutingSamplePoint(600, 550);
    auto draw = [&](int32_t pan) {
        map.SetViewCenter(Point2<double>(middle.x, middle.y), CoordinateType::MapUnits, Point2<double>(0, 0), false);
        map.Pan(0, 0, CoordinateType::DisplayPixels, 0, pan, CoordinateType::DisplayPixels);
        C32BitColorBitmapGraphicsContext target(engine, kSide, kSide);
        CMapDrawParam param;
        param.drawLabels = false;
        map.Draw(target, param, 0);
        return std::make_unique<Bitmap>(*target.Bitmap());
    };
    const auto still = draw(0);
    // Arrows (red, green 0 where the road is white and the land 0xea) show.
    int32_t arrows = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) arrows += still->Row(uint32_t(y))[x * 4 + 2] < 0x40;
    EXPECT_GT(arrows, 200);
    for (const int32_t pan : {37, 50, 113}) {
        const auto panned = draw(pan);
        int32_t differing = 0;
        for (int32_t y = pan; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                differing +=
                    std::memcmp(panned->Row(uint32_t(y)) + x * 4, still->Row(uint32_t(y - pan)) + x * 4, 4) != 0;
        EXPECT_EQ(differing, 0) << "panned by " << pan;
    }
}

// A quadratic curve that cuts the corner of a view of 512 x 512 pixels, from (-60, 420) by
// (-60, -60) to (420, -60) in its pixels, through (60, 60): none of its points lies in the view,
// nor does any line between them. Dashed, or with an arrow every 20 pixels along it, alone,
// after a straight line across the view or before it (the other contour of the same object),
// it shows around its middle what the whole curve shows there: the same curve drawn at the
// same scale in a view of 1024 x 1024 pixels around the first, which holds all of it, each
// channel within 8 of 255. The drawing's store, walking the object's last contour, took the
// lines between the curve's points for the curve and kept nothing of it: no dash and no arrow
// showed where the curve came last.
TEST(MapDraw, CurvesThroughTheViewsCornerKeepTheirDashesAndSymbols) {
    const char* const styles[] = {
        R"(<line width="3" fill="#802020" dashArray="6,4"/>)",
        R"(<repeatedSymbol path="M -512 -400 L 512 0 L -512 400 Z" width="8" fill="#c00000" gap="2560" maxScale="1000000000"/>)",
    };
    enum Order { Alone, AfterLine, BeforeLine };
    for (const char* style : styles) {
        for (const Order order : {Alone, AfterLine, BeforeLine}) {
            SCOPED_TRACE(::testing::Message() << style << " order " << int(order));
            OrvalisTest::TileWorld world(kWebMercatorDefinition, 0);
            const std::string sheet = std::string(R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8"><layer name="road">)") +
                                      style + "</layer></OrvalisStyleSheet>";
            const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(sheet.data(), sheet.size())};
            const Point2<double> centre(1.6e6, 1.6e6);
            CMap view(world.engine, world.dataSet, 512, 512), around(world.engine, world.dataSet, 1024, 1024);
            for (CMap* map : {&view, &around}) {
                map->SetStyleSheets(&sheets, nullptr, nullptr);
                map->SetScaleDenominator(10000);
                map->SetViewCenter(centre, CoordinateType::MapUnits, Point2<double>(0, 0), false);
            }
            auto mapPoint = [&](double x, double y, int32_t type = PointType::OnCurve) {
                view.ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
                return OutlinePoint(Round(x), Round(y), type);
            };
            Outline line;
            auto addStraight = [&] {
                Contour& c = line.AppendContour();
                c.AppendPoint(mapPoint(-100, 450));
                c.AppendPoint(mapPoint(612, 470));
            };
            if (order == AfterLine) addStraight();
            Contour& curve = line.AppendContour();
            curve.AppendPoint(mapPoint(-60, 420));
            curve.AppendPoint(mapPoint(-60, -60, PointType::Quadratic));
            curve.AppendPoint(mapPoint(420, -60));
            if (order == BeforeLine) addStraight();
            uint64_t id = 0;
            world.db->InsertMapObject(1, String("road"), line, String(""), FeatureInfo(), id, false);

            auto draw = [&](CMap& map, int32_t side) {
                C32BitColorBitmapGraphicsContext target(world.engine, side, side);
                CMapDrawParam param;
                param.drawLabels = false;
                map.Draw(target, param, 0);
                return std::make_unique<Bitmap>(*target.Bitmap());
            };
            const auto cut = draw(view, 512), whole = draw(around, 1024);
            // Pixels 10 to 110 across and down, around the curve's middle.
            int32_t inked = 0, wholeInked = 0, largest = 0;
            for (uint32_t y = 10; y < 110; ++y) {
                for (uint32_t x = 10; x < 110; ++x) {
                    const uint8_t* p = cut->Row(y) + x * 4;
                    const uint8_t* q = whole->Row(y + 256) + (x + 256) * 4;
                    inked += p[1] != 0xd8;  // blue, the background's being 0xd8
                    wholeInked += q[1] != 0xd8;
                    for (int k = 0; k < 4; ++k) largest = std::max(largest, std::abs(p[k] - q[k]));
                }
            }
            EXPECT_GT(wholeInked, 200);
            EXPECT_LE(largest, 8) << inked << " pixels inked, where the whole curve inks " << wholeInked;
        }
    }
}

namespace {

// A curved line given in the pixels of a view of 512 x 512 pixels: its ends are on the curve,
// the points between them control points of the given type, unless the type of each point is
// given.
struct TPixelCurve {
    const char* name;
    std::vector<std::pair<double, double>> points;
    int32_t controlType;
    std::vector<int32_t> types = {};
};

// Through the top-left corner, out of the top edge and back, and far beyond the view, with
// none of their points in it; each is also taken turned about the view's centre.
const TPixelCurve kCurvesAcrossTheEdges[] = {
    {"quadratic at a corner", {{-60, 420}, {-60, -60}, {420, -60}}, PointType::Quadratic},
    {"cubic at a corner", {{-60, 420}, {-60, 100}, {100, -60}, {420, -60}}, PointType::Cubic},
    {"quadratic out of an edge", {{100, 150}, {256, -250}, {412, 150}}, PointType::Quadratic},
    {"cubic out of an edge", {{80, 150}, {150, -300}, {360, -300}, {430, 150}}, PointType::Cubic},
    {"wide quadratic", {{-20000, 20000}, {256, -19488}, {20512, 20000}}, PointType::Quadratic},
    {"wide cubic", {{-29744, 300}, {-9744, -400}, {10256, 800}, {30256, 100}}, PointType::Cubic},
    // Beyond what display units can hold (2^31 / 64 pixels).
    {"far quadratic", {{-5e7, 300}, {256, 200}, {5e7 + 512, 300}}, PointType::Quadratic},
};

// A view of 512 x 512 pixels and one of 2048 x 2048 pixels around it, at one place, scale and
// rotation, over a map of one road layer.
struct TCurveViews {
    OrvalisTest::TileWorld world{kWebMercatorDefinition, 0};
    CMap view{world.engine, world.dataSet, 512, 512};
    CMap around{world.engine, world.dataSet, 2048, 2048};

    TCurveViews(const Point2<double>& centre, double scale, double rotation) {
        SetRoadStyle(R"(<line width="5" fill="#802020"/>)");
        for (CMap* map : {&view, &around}) {
            map->SetScaleDenominator(scale);
            map->SetRotation(rotation);
            map->SetViewCenter(centre, CoordinateType::MapUnits, Point2<double>(0, 0), false);
        }
    }

    void SetRoadStyle(const std::string& style) {
        const std::string sheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8"><layer name="road">)" +
                                  style + "</layer></OrvalisStyleSheet>";
        const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(sheet.data(), sheet.size())};
        for (CMap* map : {&view, &around}) map->SetStyleSheets(&sheets, nullptr, nullptr);
    }

    // The curve turned by quarter turns about the small view's centre, as a road.
    void Add(const TPixelCurve& curve, int quarterTurns) {
        Outline line;
        Contour& c = line.AppendContour();
        for (size_t i = 0; i < curve.points.size(); ++i) {
            double x = curve.points[i].first, y = curve.points[i].second;
            for (int k = 0; k < quarterTurns; ++k) {
                const double t = x;
                x = 512 - y;
                y = t;
            }
            view.ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
            const bool end = i == 0 || i + 1 == curve.points.size();
            const int32_t type = !curve.types.empty() ? curve.types[i] : end ? PointType::OnCurve : curve.controlType;
            c.AppendPoint(OutlinePoint(Round(x), Round(y), type));
        }
        uint64_t id = 0;
        world.db->InsertMapObject(1, String("road"), line, String(""), FeatureInfo(), id, false);
    }

    static std::unique_ptr<Bitmap> Draw(CMap& map) {
        C32BitColorBitmapGraphicsContext target(map.Engine(), map.Width(), map.Height());
        CMapDrawParam param;
        param.drawLabels = false;
        map.Draw(target, param, 0);
        return std::make_unique<Bitmap>(*target.Bitmap());
    }
};

// How far a pixel (bytes alpha, blue, green, red) lies from the background #f0ead8.
int InkFromBackground(const uint8_t* p) {
    return std::max({std::abs(p[1] - 0xd8), std::abs(p[2] - 0xea), std::abs(p[3] - 0xf0)});
}

// A view of 512 x 512 pixels against the middle of the view of 2048 x 2048 pixels around it:
// the pixels inked in each, the largest difference of a channel, and the pixels differing by
// more than 8.
struct TMiddleDifference {
    int32_t inked = 0, wholeInked = 0, largest = 0, differing = 0;

    TMiddleDifference(const Bitmap& cut, const Bitmap& whole) {
        for (uint32_t y = 0; y < 512; ++y) {
            for (uint32_t x = 0; x < 512; ++x) {
                const uint8_t* p = cut.Row(y) + x * 4;
                const uint8_t* q = whole.Row(y + 768) + (x + 768) * 4;
                inked += InkFromBackground(p) != 0;
                wholeInked += InkFromBackground(q) != 0;
                int worst = 0;
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(p[k] - q[k]));
                largest = std::max(largest, worst);
                differing += worst > 8;
            }
        }
    }
};

constexpr double kDegreeInRadians = 3.14159265358979323846 / 180;

}  // namespace

// Curved lines through a view of 512 x 512 pixels, drawn solid: the view shows what the same
// curves show in the middle of a view of 2048 x 2048 pixels around it at the same scale and
// rotation, each channel within 8 of 255. The curves pass through the view's corners and out
// of its edges and back, and some reach far beyond it, each drawn with its copies turned
// about the view's centre; the views lie at positive and negative map coordinates, at 1:2,000
// (18 map units a pixel) and 1:100 (under one), turned by 0 and 30 degrees. The store cut each
// curve to its region in whole map units, halving it until its pieces were monotone and
// rounding every new point, so the piece drawn strayed from the curve by up to a pixel.
TEST(MapDraw, CurvesCutAtTheViewsEdgesAreDrawnWhereTheWholeCurveRuns) {
    int32_t compared = 0;
    for (const Point2<double> centre : {Point2<double>(1.6e6, 1.6e6), Point2<double>(-1.6e6, -2.4e6)}) {
        for (const double scale : {2000.0, 100.0}) {
            for (const int degrees : {0, 30}) {
                for (const TPixelCurve& curve : kCurvesAcrossTheEdges) {
                    SCOPED_TRACE(::testing::Message() << curve.name << " at (" << centre.x << ", " << centre.y
                                                      << ") 1:" << scale << " rotated " << degrees);
                    TCurveViews views(centre, scale, degrees * kDegreeInRadians);
                    for (int turn = 0; turn < 4; ++turn) views.Add(curve, turn);
                    const TMiddleDifference d(*TCurveViews::Draw(views.view), *TCurveViews::Draw(views.around));
                    ++compared;
                    EXPECT_GT(d.wholeInked, 1200);
                    EXPECT_LE(d.largest, 8) << d.differing << " pixels differ by more than 8; " << d.inked
                                            << " pixels inked, where the whole curves ink " << d.wholeInked;
                }
            }
        }
    }
    EXPECT_EQ(compared, 2 * 2 * 2 * 7);
}

// Lines of straight segments, and of straight segments and curves, through a view of 512 x 512
// pixels, drawn solid: the view shows what the middle of a view of 2048 x 2048 pixels around
// it shows, each channel within 8 of 255, at 1:100, 1:2,000 and 1:10^6, turned by 0 and 30
// degrees, each line with its copies turned about the view's centre. The lines cross the
// region of the view's store, turning near or outside it; one reaches beyond display units. The
// store cut the straight segments at its region in whole map units (up to 1.2 pixels at 1:100),
// turning them, and left out a line before a curve, which changed how the curve was joined.
TEST(MapDraw, LinesWithStraightSegmentsCutAtTheViewsEdgesAreDrawnWhereTheWholeLineRuns) {
    constexpr int32_t O = PointType::OnCurve, Q = PointType::Quadratic, C = PointType::Cubic;
    const TPixelCurve lines[] = {
        {"straight then quadratic", {{200, 300}, {-60, 420}, {-60, -60}, {420, -60}}, 0, {O, O, Q, O}},
        {"straight then cubic", {{200, 300}, {-60, 420}, {-60, 100}, {100, -60}, {420, -60}}, 0, {O, O, C, C, O}},
        {"line outside then cubic", {{-300, 700}, {-60, 420}, {-60, 100}, {100, -60}, {420, -60}}, 0, {O, O, C, C, O}},
        {"straight", {{-400, 700}, {60, 250}, {700, -313}}, O},
        {"long straight turning in the view", {{-1e5, 7e4}, {60, 250}, {7e4, -99997}}, O},
        {"straight turning outside", {{-3000, 2400}, {-100, 350}, {700, -50}}, O},
        {"far straight", {{-5e6, 300}, {256, 200}, {5e6, 310}}, O},
    };
    int32_t compared = 0;
    for (const double scale : {100.0, 2000.0, 1e6}) {
        for (const int degrees : {0, 30}) {
            for (const TPixelCurve& line : lines) {
                // 10^8 pixels at 1:10^6 lie beyond the map's coordinates.
                if (scale == 1e6 && line.points[0].first < -1e6) continue;
                SCOPED_TRACE(::testing::Message() << line.name << " 1:" << scale << " rotated " << degrees);
                TCurveViews views(Point2<double>(1.6e6, -2.4e6), scale, degrees * kDegreeInRadians);
                for (int turn = 0; turn < 4; ++turn) views.Add(line, turn);
                const TMiddleDifference d(*TCurveViews::Draw(views.view), *TCurveViews::Draw(views.around));
                ++compared;
                EXPECT_GT(d.wholeInked, 2000);
                EXPECT_LE(d.largest, 8) << d.differing << " pixels differ by more than 8; " << d.inked
                                        << " pixels inked, where the whole lines ink " << d.wholeInked;
            }
        }
    }
    EXPECT_EQ(compared, 3 * 2 * 7 - 2);
}

// The dashes of curves through the view's corners lie on the same curves drawn solid as they
// do where the curves are whole: how far the dashes' ink exceeds the solid line's in each
// pixel of the view is what it is in the middle of a view of 2048 x 2048 pixels around it,
// within 8 of 255. (Where the curves are whole the two differ too: the stroker offsets a
// cubic's legs as they are while they turn by less than a right angle each, and the dasher
// strokes it flattened, up to about 60 of 255 apart.) The dashes follow the whole curve, while
// the solid line was drawn from the piece cut in whole map units, up to a pixel away.
TEST(MapDraw, DashesOfCurvesCutAtTheViewsEdgesLieOnTheirSolidLine) {
    for (const double scale : {2000.0, 100.0}) {
        for (size_t i = 0; i < 2; ++i) {
            const TPixelCurve& curve = kCurvesAcrossTheEdges[i];
            SCOPED_TRACE(::testing::Message() << curve.name << " 1:" << scale);
            TCurveViews views(Point2<double>(1.6e6, 1.6e6), scale, 0);
            for (int turn = 0; turn < 4; ++turn) views.Add(curve, turn);
            const auto solid = TCurveViews::Draw(views.view), wholeSolid = TCurveViews::Draw(views.around);
            views.SetRoadStyle(R"(<line width="5" fill="#802020" dashArray="3,2"/>)");
            const auto dashed = TCurveViews::Draw(views.view), wholeDashed = TCurveViews::Draw(views.around);
            int32_t dashInk = 0, largest = 0, differing = 0;
            for (uint32_t y = 0; y < 512; ++y) {
                for (uint32_t x = 0; x < 512; ++x) {
                    const int d = InkFromBackground(dashed->Row(y) + x * 4),
                              s = InkFromBackground(solid->Row(y) + x * 4);
                    const int wd = InkFromBackground(wholeDashed->Row(y + 768) + (x + 768) * 4);
                    const int ws = InkFromBackground(wholeSolid->Row(y + 768) + (x + 768) * 4);
                    dashInk += d != 0;
                    const int off = std::abs(std::max(d - s, 0) - std::max(wd - ws, 0));
                    largest = std::max(largest, off);
                    differing += off > 8;
                }
            }
            EXPECT_GT(dashInk, 1000);
            EXPECT_LE(largest, 8) << differing << " pixels of the dashes lie off the solid line otherwise";
        }
    }
}

// A label along a curve that passes through the view and runs on for thousands of pixels
// beyond it is laid along the part near the view, as it is along the pieces of other lines:
// the store keeps the curve whole, and the middle of the whole curve lies far outside.
TEST(MapDraw, LabelsOfCurvesKeptWholeLieInTheView) {
    auto engine = OrvalisTest::FreeTypeEngine({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    OrvalisTest::TileWorld world(kWebMercatorDefinition, 0);
    CMap map(engine, world.dataSet, 512, 512);
    const std::string sheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8"><layer name="road"><line width="5" fill="#802020"/>
<label font-size="16" case="none" color="#000000" labelFormat=";"/></layer></OrvalisStyleSheet>)";
    const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(sheet.data(), sheet.size())};
    map.SetStyleSheets(&sheets, nullptr, nullptr);
    map.SetScaleDenominator(2000);
    map.SetViewCenter(Point2<double>(1.6e6, 1.6e6), CoordinateType::MapUnits, Point2<double>(0, 0), false);
    // In from below the view near its left edge, out at its right edge, and on for 30,000
    // pixels.
    Outline line;
    Contour& c = line.AppendContour();
    for (const auto& [x0, y0, type] :
         {std::tuple(-60.0, 600.0, PointType::OnCurve), std::tuple(-60.0, -60.0, PointType::Quadratic),
          std::tuple(30000.0, -60.0, PointType::OnCurve)}) {
        double x = x0, y = y0;
        map.ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
        c.AppendPoint(OutlinePoint(Round(x), Round(y), type));
    }
    uint64_t id = 0;
    world.db->InsertMapObject(1, String("road"), line, String("Curved Road"), FeatureInfo(), id, false);
    C32BitColorBitmapGraphicsContext target(engine, 512, 512);
    CMapDrawParam param;
    map.Draw(target, param, 0);
    int32_t text = 0;
    const Bitmap& drawn = *target.Bitmap();
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            const uint8_t* p = drawn.Row(y) + x * 4;
            text += p[1] < 64 && p[2] < 64 && p[3] < 64;
        }
    EXPECT_GT(text, 20);
}
