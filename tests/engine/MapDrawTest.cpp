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
#include <utility>
#include <vector>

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
